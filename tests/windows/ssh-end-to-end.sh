#!/bin/sh
# varnok.exe /Auto from the unzipped package, under wine, fetching twice over SSH from OpenSSH's
# sshd on 127.0.0.1:2222, whose test user's forced command is the test console (20 lines, then
# 22); each Kelmora.txt must equal what the Linux build makes from the same server. Run by
# scripts/test-windows inside its namespaces (tests/realservers/ssh-namespace) and wine session;
# $1 is the source tree, $2 a scratch folder.
set -e
ROOT=$1
E=$2/ssh-end-to-end
mkdir -p "$E/linux" "$E/linux-log" "$E/win-log" "$E/home" "$E/sshd"
unzip -q "$ROOT/build-windows/varnok-windows.zip" -d "$E"
cp "$ROOT/build/varnok" "$E/linux/varnok"
failed=0
check() { # description, then a command that must succeed
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

ssh-keygen -q -t ed25519 -N '' -f "$E/sshd/key"
printf '#!/bin/sh\nexec %s --no-login 1 --lines "$(cat %s/lines)"\n' \
    "$ROOT/build/tests/realservers/varnok_test_console" "$VARNOK_SSH_HOME" >"$VARNOK_SSH_HOME/console.sh"
chmod 755 "$VARNOK_SSH_HOME/console.sh"
cat >"$E/sshd/config" <<CONFIG
Port 2222
ListenAddress 127.0.0.1
HostKey $E/sshd/key
PidFile $E/sshd/pid
UsePAM yes
PubkeyAuthentication no
PasswordAuthentication yes
PermitRootLogin no
ForceCommand $VARNOK_SSH_HOME/console.sh
PrintMotd no
UseDNS no
CONFIG
"$VARNOK_SSH_SERVERS/usr/sbin/sshd" -D -f "$E/sshd/config" -E "$E/sshd/log" &
SSHD_PID=$!
trap 'kill $SSHD_PID 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q "Server listening" "$E/sshd/log" 2>/dev/null && break; sleep 0.1; done

INI="[Setup]\r\nIPAddress=ssh://$VARNOK_SSH_USER@127.0.0.1:2222\r\nSavePassword=1\r\nPassword=secret\r\nTimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n"
printf "$INI" >"$E/linux/varnok.ini"
printf "$INI" >"$E/varnok/varnok.ini"
# The host key as the user stored it at first contact, beside each settings file.
KNOWN="[127.0.0.1]:2222 $(cut -d' ' -f1,2 "$E/sshd/key.pub")"
echo "$KNOWN" >"$E/linux/known_hosts"
echo "$KNOWN" >"$E/varnok/known_hosts"

for run in 1 2; do
    echo $((18 + 2 * run)) >"$VARNOK_SSH_HOME/lines"
    (cd "$E/linux-log" && HOME="$E/home" XDG_CONFIG_HOME="$E/home/.config" \
        QT_QPA_PLATFORM=offscreen "$E/linux/varnok" /Auto 2>/dev/null)
    cp "$E/linux-log/Kelmora.txt" "$E/expected-$run.txt"
done
for run in 1 2; do
    echo $((18 + 2 * run)) >"$VARNOK_SSH_HOME/lines"
    status=0
    (cd "$E/win-log" && wine64 "$E/varnok/varnok.exe" /Auto 2>"$E/stderr-$run.txt") || status=$?
    check "ssh run $run exits with 0" [ "$status" = 0 ]
    check "ssh run $run: Kelmora.txt as the Linux build writes it" \
        cmp -s "$E/win-log/Kelmora.txt" "$E/expected-$run.txt"
    iconv -f CP932 -t UTF-8 "$E/stderr-$run.txt" >"$E/outcome-$run.txt"
    added=$([ "$run" = 1 ] && echo 23 || echo 2)
    check "ssh run $run: $added lines added" \
        grep -q "varnok: ログ書き出し終了 (Kelmora.txtに${added}行を追加しました)" "$E/outcome-$run.txt"
done
check "the stored host key is left as it was" [ "$(cat "$E/varnok/known_hosts")" = "$KNOWN" ]
[ "$failed" = 0 ] || { echo "what the runs printed:"; cat "$E"/outcome-*.txt; exit 1; }
echo "ssh end-to-end under wine: passed"
