#!/bin/sh
# The old-algorithm boundary under wine: varnok.exe /Auto against OpenSSH's sshd allowing one old
# algorithm of a kind at a time. Without SshAlgorithms the run is refused and its outcome names the
# setting that allows the router; with that setting it fetches. hmac-sha1 is in the defaults;
# hmac-md5 is said to be unsupported. Run by scripts/test-windows inside its namespaces and wine
# session, after ssh-end-to-end.sh; $1 is the source tree, $2 a scratch folder.
set -e
ROOT=$1
E=$2/ssh-old-algorithms
mkdir -p "$E/log" "$E/sshd"
unzip -q "$ROOT/build-windows/varnok-windows.zip" -d "$E"
failed=0
check() { # description, then a command that must succeed
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

ssh-keygen -q -t ed25519 -N '' -f "$E/sshd/key"
ssh-keygen -q -t rsa -b 2048 -N '' -f "$E/sshd/rsa"
printf '#!/bin/sh\nexec %s --no-login 1 --lines 20\n' \
    "$ROOT/build/tests/realservers/varnok_test_console" >"$VARNOK_SSH_HOME/console.sh"
chmod 755 "$VARNOK_SSH_HOME/console.sh"
SSHD_PID=""
trap '[ -n "$SSHD_PID" ] && kill $SSHD_PID 2>/dev/null || true' EXIT

sshd_with() { # more lines of sshd_config; HostKey is ed25519 unless they name one
    [ -n "$SSHD_PID" ] && { kill "$SSHD_PID"; wait "$SSHD_PID" 2>/dev/null || true; }
    key=$E/sshd/key
    case "$1" in *ssh-rsa*) key=$E/sshd/rsa ;; esac
    printf 'Port 2222\nListenAddress 127.0.0.1\nHostKey %s\nPidFile %s/sshd/pid\nUsePAM yes\nPubkeyAuthentication no\nPasswordAuthentication yes\nPermitRootLogin no\nForceCommand %s/console.sh\nPrintMotd no\nUseDNS no\nLogLevel DEBUG1\n%b\n' \
        "$key" "$E" "$VARNOK_SSH_HOME" "$1" >"$E/sshd/config"
    : >"$E/sshd/log"
    "$VARNOK_SSH_SERVERS/usr/sbin/sshd" -D -f "$E/sshd/config" -E "$E/sshd/log" &
    SSHD_PID=$!
    for _ in $(seq 100); do grep -q "Server listening" "$E/sshd/log" 2>/dev/null && break; sleep 0.1; done
    echo "[127.0.0.1]:2222 $(cut -d' ' -f1,2 "$key.pub")" >"$E/varnok/known_hosts"
}

# One unattended run with this SshAlgorithms (none when empty); a refused run stays open, as it
# does on Windows, and is ended once its outcome file is there. Its status is left in $status.
fetch_with() {
    more=""
    [ -n "$1" ] && more="SshAlgorithms=$1\r\n"
    printf "[Setup]\r\nIPAddress=ssh://$VARNOK_SSH_USER@127.0.0.1:2222\r\nSavePassword=1\r\nPassword=secret\r\nTimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n$more" \
        >"$E/varnok/varnok.ini"
    rm -f "$E/varnok/varnok-run.txt" "$E/log/Kelmora.txt"
    (cd "$E/log" && exec wine64 "$E/varnok/varnok.exe" /Auto 2>/dev/null) &
    run=$!
    for _ in $(seq 300); do
        [ -s "$E/varnok/varnok-run.txt" ] && break
        kill -0 "$run" 2>/dev/null || break
        sleep 0.1
    done
    kill "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
    status=$(sed -n 's/^Status=//p' "$E/varnok/varnok-run.txt" 2>/dev/null | tr -d '\r')
}

refused() { # the setting it needs
    echo "SSHサーバーと共通の方式がありません-設定ファイルの[Setup]にSshAlgorithms=$1 と書けば接続できます"
}

# sshd's lines, the setting that reaches it (none: the defaults do), what sshd logs as agreed.
while IFS='|' read -r sshd setting agreed; do
    [ -z "$sshd" ] && continue
    row=$(printf '%s' "$sshd" | sed 's/\\n/, /g')
    sshd_with "$sshd"
    if [ -n "$setting" ]; then
        fetch_with ""
        check "$row: refused without SshAlgorithms, the setting named" [ "$status" = "$(refused "$setting")" ]
        [ "$status" = "$(refused "$setting")" ] || echo "  it said: $status"
    fi
    fetch_with "$setting"
    check "$row: fetched with SshAlgorithms=$setting" [ "$status" = "ログ書き出し終了" ]
    [ "$status" = "ログ書き出し終了" ] || echo "  it said: $status"
    check "$row: the log is there" grep -q "> " "$E/log/Kelmora.txt"
    check "$row: sshd agreed to $agreed" grep -q "$agreed" "$E/sshd/log"
done <<'ROWS'
KexAlgorithms diffie-hellman-group14-sha1|KexAlgorithms=+diffie-hellman-group14-sha1|kex: algorithm: diffie-hellman-group14-sha1
KexAlgorithms diffie-hellman-group-exchange-sha1|KexAlgorithms=+diffie-hellman-group-exchange-sha1|kex: algorithm: diffie-hellman-group-exchange-sha1
KexAlgorithms diffie-hellman-group1-sha1|KexAlgorithms=+diffie-hellman-group1-sha1|kex: algorithm: diffie-hellman-group1-sha1
Ciphers aes128-cbc|Ciphers=+aes128-cbc|cipher: aes128-cbc MAC
Ciphers 3des-cbc|Ciphers=+3des-cbc|cipher: 3des-cbc MAC
Ciphers aes256-cbc|Ciphers=+aes256-cbc|cipher: aes256-cbc MAC
HostKeyAlgorithms ssh-rsa|HostKeyAlgorithms=+ssh-rsa|kex: host key algorithm: ssh-rsa
Ciphers aes128-ctr\nMACs hmac-sha1||MAC: hmac-sha1 compression
ROWS

sshd_with 'Ciphers aes128-ctr\nMACs hmac-md5'
fetch_with ""
check "hmac-md5 alone: not supported, said so" [ "$status" = "SSHサーバーの方式に対応していません: hmac-md5" ]
[ "$failed" = 0 ] || exit 1
echo "ssh old algorithms under wine: passed"
