#!/bin/sh
# varnok.exe /Auto from the unzipped package, under wine, against the router simulator on
# 127.0.0.1:23, twice; each Kelmora.txt must equal byte for byte what the Linux build makes
# against an identical simulator; then one task per router's folder from schedule-varnok.cmd,
# each run as the Task Scheduler would. Run by scripts/test-windows inside its network namespace and
# wine session; $1 is the source tree, $2 a scratch folder.
set -e
ROOT=$1
E=$2/end-to-end
SIM=$ROOT/build/varnok-router-sim
mkdir -p "$E/linux" "$E/linux-log" "$E/win-log" "$E/home"
unzip -q "$ROOT/build-windows/varnok-windows.zip" -d "$E"
cp "$ROOT/build/varnok" "$E/linux/varnok"
INI='[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=demo-pass\r\nTimeOut1=2000\r\nTimeOut2=300\r\nDebug=0\r\n'
printf "$INI" >"$E/linux/varnok.ini"
printf "$INI" >"$E/varnok/varnok.ini"
failed=0
check() { # description, then a command that must succeed
    what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

# A fresh simulator for two sessions: 20 lines, then 2 new ones after each session.
simulate() {
    "$SIM" --listen 127.0.0.1:23 --password demo-pass --generate 20 --add-per-session 2 \
        --sessions 2 --pause 20 --quiet >"$E/sim.out" 2>&1 &
    SIM_PID=$!
    for _ in $(seq 100); do [ -s "$E/sim.out" ] && return 0; sleep 0.1; done
    echo "the simulator did not start: $(cat "$E/sim.out")" >&2
    exit 1
}

simulate
for run in 1 2; do
    (cd "$E/linux-log" && HOME="$E/home" XDG_CONFIG_HOME="$E/home/.config" \
        QT_QPA_PLATFORM=offscreen "$E/linux/varnok" /Auto 2>/dev/null)
    cp "$E/linux-log/Kelmora.txt" "$E/expected-$run.txt"
done
wait "$SIM_PID"

simulate
for run in 1 2; do
    if [ "$run" = 2 ]; then
        # The log viewer open on the log must not keep the fetch from replacing it.
        (cd "$E/win-log" && exec wine64 "$E/varnok/varnok-view.exe" Kelmora.txt) >/dev/null 2>&1 &
        VIEW_PID=$!
        sleep 3
        check "varnok-view.exe starts on Kelmora.txt" kill -0 "$VIEW_PID"
    fi
    status=0
    (cd "$E/win-log" && wine64 "$E/varnok/varnok.exe" /Auto 2>"$E/stderr-$run.txt") || status=$?
    check "run $run exits with 0" [ "$status" = 0 ]
    check "run $run: Kelmora.txt as the Linux build writes it" \
        cmp -s "$E/win-log/Kelmora.txt" "$E/expected-$run.txt"
    # Written in the system's code page, as a redirected Windows program's output is.
    iconv -f CP932 -t UTF-8 "$E/stderr-$run.txt" >"$E/outcome-$run.txt"
    # In Japanese: the wine session's language is, and the zip carries the translation.
    check "run $run: the outcome line reaches the starter, in Japanese" \
        grep -q "varnok: ログ書き出し終了 (Kelmora.txtに.*行を追加しました)" "$E/outcome-$run.txt"
    cp "$E/win-log/Kelmora.txt" "$E/got-$run.txt"
done
wait "$SIM_PID"
check "varnok-view.exe still shows the log after the fetch" kill -0 "$VIEW_PID"
kill "$VIEW_PID" 2>/dev/null || true
wait "$VIEW_PID" 2>/dev/null || true

lines() { tr -cd '\n' <"$1" | wc -c; }
check "the second fetch adds only the two new lines" \
    [ "$(lines "$E/got-2.txt")" -eq "$(($(lines "$E/got-1.txt") + 2))" ]
check "the password is not in the settings file in clear" \
    sh -c "! grep -q demo-pass '$E/varnok/varnok.ini'"
sealed=$(sed 's/^Password=varnok-dpapi:v1:[A-Za-z0-9+\/=]*\r$/Password=SEALED\r/' "$E/varnok/varnok.ini")
check "all six keys in order, the password sealed by DPAPI" [ "$sealed" = "$(printf \
    '[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=SEALED\r\nTimeOut1=2000\r\nTimeOut2=300\r\nDebug=0\r')" ]
# Several routers: schedule-varnok.cmd makes one task per router's folder, and the task's own
# command, run as the Task Scheduler would (by the stand-in schtasks.exe), fetches into that
# folder with that folder's varnok.ini. Two routers on two loopback addresses, a folder name that
# cmd.exe must not split ("&", parentheses, a trailing backslash), and a folder not set up yet.
R=$E/routers
mkdir -p "$R/branch1" "$R/R&D (2)" "$R/new"
for n in 1 2; do
    "$SIM" --write-generated $((10 * n + 10)) "$E/router-$n.txt" >/dev/null
    { printf '\r\n'; cat "$E/router-$n.txt"; printf '\r\n> \r\n'; } >"$E/expected-router-$n.txt"
    "$SIM" --listen 127.0.0.$n:23 --password "pass-$n" --log "$E/router-$n.txt" --sessions 1 \
        --quiet >"$E/sim-$n.out" 2>&1 &
done
printf '[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=pass-1\r\n' >"$R/branch1/varnok.ini"
printf '[Setup]\r\nIPAddress=127.0.0.2\r\nSavePassword=1\r\nPassword=pass-2\r\n' >"$R/R&D (2)/varnok.ini"
for n in 1 2; do
    for _ in $(seq 100); do [ -s "$E/sim-$n.out" ] && break; sleep 0.1; done
done
beside=$(cat "$E/varnok/varnok.ini")
schedule() { # the folder, then the rest of the parameters
    folder=$1
    shift
    rm -f "$E/record.txt"
    (cd "$E" && WINEPATH="Z:$ROOT/build-windows/fake-schtasks" VARNOK_SCHTASKS_RUN=1 \
        VARNOK_SCHTASKS_RECORD="Z:$E/record.txt" \
        wine64 cmd /c "Z:$E/varnok/schedule-varnok.cmd" "Z:$folder" "$@" 2>/dev/null)
}
task_of() { sed -n '/^\/TN$/{n;p}' "$E/record.txt"; }
run_of() { sed -n 's/^exit=//p' "$E/record.txt"; }
schedule "$R/branch1"
check "a router's task is named after its folder" [ "$(task_of)" = "Varnok branch1" ]
check "its task fetches with that folder's settings" [ "$(run_of)" = 0 ]
check "router 1: Kelmora.txt in its folder" cmp -s "$R/branch1/Kelmora.txt" "$E/expected-router-1.txt"
schedule "$R/R&D (2)\\" second
check "a task of the given name" [ "$(task_of)" = "Varnok second" ]
check "its task fetches with that folder's settings" [ "$(run_of)" = 0 ]
check "router 2: Kelmora.txt in its folder" cmp -s "$R/R&D (2)/Kelmora.txt" "$E/expected-router-2.txt"
for n in 1 2; do
    folder=$R/branch1
    [ $n = 2 ] && folder="$R/R&D (2)"
    check "router $n: its own address and a sealed password in its own varnok.ini" \
        grep -q "^IPAddress=127.0.0.$n.$" "$folder/varnok.ini"
    check "router $n: no password in clear" sh -c "! grep -q pass-$n \"\$1\"" sh "$folder/varnok.ini"
    check "router $n: sealed" grep -q "^Password=varnok-dpapi:v1:" "$folder/varnok.ini"
done
check "the settings beside varnok.exe are untouched" [ "$(cat "$E/varnok/varnok.ini")" = "$beside" ]
schedule "$R/new"
check "a folder without varnok.ini: the run ends with 66" [ "$(run_of)" = 66 ]
check "a folder without varnok.ini: only the run's outcome is left there" \
    [ "$(ls -A "$R/new")" = "varnok-run.txt" ]
check "a folder without varnok.ini: the outcome says it failed" grep -q "^Result=failed" "$R/new/varnok-run.txt"
wait
[ "$failed" = 0 ] || { echo "what the runs printed:"; cat "$E"/outcome-*.txt "$E/record.txt"; exit 1; }
echo "end-to-end under wine: passed"
