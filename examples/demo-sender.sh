#!/bin/sh
# Sends a small batch to the simulated remote over a pseudo-terminal, so that
# a whole transfer can be watched without a serial cable or a 6502 machine.
#   examples/demo-sender.sh <build dir>
set -eu

build=${1:-build}
sender="$build/sender/sender"
remote="$build/tools/sim_remote"
for program in "$sender" "$remote"; do
    [ -x "$program" ] || { echo "missing $program: build first (make build)" >&2; exit 1; }
done

work=$(mktemp -d)
remote_pid=
cleanup() {
    if [ -n "$remote_pid" ]; then kill "$remote_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/send" "$work/received"
printf 'HELLO FROM THE PC\r\n' > "$work/send/HELLO.TXT"
head -c 3000 /dev/urandom > "$work/send/GAME.PRG"
head -c 1024 /dev/urandom > "$work/send/TABLE.BIN"
: > "$work/send/EMPTY.DAT"

echo "== the simulated remote listens on a pseudo-terminal"
"$remote" --link "$work/line" --out "$work/received" --log "$work/remote.log" --timeout 120 &
remote_pid=$!
while [ ! -e "$work/line" ]; do sleep 0.05; done

echo "== sender -d$work/line -b115200 '$work/send/*'"
status=0
"$sender" "-d$work/line" -b115200 "$work/send/*" || status=$?
wait "$remote_pid" || true
remote_pid=

echo
echo "== what the remote saw"
cat "$work/remote.log"
echo
echo "== received files"
ls -l "$work/received"
for file in "$work"/send/*; do
    name=$(basename "$file")
    if cmp -s "$file" "$work/received/$name"; then echo "$name: identical"; else echo "$name: DIFFERENT"; status=1; fi
done
exit "$status"
