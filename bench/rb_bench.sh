#!/bin/sh
# sender to lrzsz's rb --ymodem over a pseudo-terminal made by socat: the
# time a file costs in a batch of three small files, beside lrzsz's own sb
# sending the same files to rb over the same kind of line (the pace rb allows
# any sender), and a run of batches in a row that must all end with exit code
# 0 and every file intact. Run by hand:
#   bench/rb_bench.sh <sender binary> [batches]
# and on two cores: taskset -c 0,1 bench/rb_bench.sh <sender binary>
set -eu

sender=${1:?sender binary}
batches=${2:-50}
command -v rb > /dev/null || { echo "rb is missing: install the Debian package lrzsz" >&2; exit 1; }
command -v sb > /dev/null || { echo "sb is missing: install the Debian package lrzsz" >&2; exit 1; }
command -v socat > /dev/null || { echo "socat is missing: install the Debian package socat" >&2; exit 1; }
work=$(mktemp -d)
socat_pid=
cleanup() {
    if [ -n "$socat_pid" ]; then kill "$socat_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

now() { date +%s.%N; }

# batch FILES [sb]: one batch of FILES small files sent by sender, or by
# lrzsz's sb given "sb"; its seconds on standard output.
batch() {
    files=$1
    peer=${2:-}
    rm -rf "$work/src" "$work/rb" "$work/line"
    mkdir -p "$work/src" "$work/rb"
    i=1
    while [ "$i" -le "$files" ]; do
        head -c $((500 + i * 700)) /dev/urandom > "$work/src/FILE$i.BIN"
        i=$((i + 1))
    done
    # rb over a socket pair, the line kept open a second after it exits (see tests/sender/batch_run.h).
    # socat -v logs each transfer; the first is rb's first go-ahead, after which sender may come.
    (cd "$work/rb" && exec socat -v PTY,link="$work/line",rawer,echo=0 \
        'SYSTEM:rb --ymodem -b -u; status=$?; sleep 2; exit $status' 2> "$work/socat.err") &
    socat_pid=$!
    while ! grep -q 'length=' "$work/socat.err" 2> /dev/null || [ ! -e "$work/line" ]; do sleep 0.01; done
    start=$(now)
    code=0
    if [ "$peer" = sb ]; then
        sb --ymodem -b "$work"/src/* < "$work/line" > "$work/line" 2> "$work/sender.out" || code=$?
    else
        "$sender" "-d$work/line" -b65535 "$work/src/*" > "$work/sender.out" 2> "$work/sender.err" || code=$?
    fi
    end=$(now)
    wait "$socat_pid" || code=$((code + 100))
    socat_pid=
    [ "$code" -eq 0 ] || { echo "batch ended with $code" >&2; cat "$work/sender.out" >&2; return 1; }
    for f in "$work"/src/*; do
        cmp -s "$f" "$work/rb/$(basename "$f")" || { echo "$(basename "$f") differs" >&2; return 1; }
    done
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

seconds=$(batch 3)
echo "$seconds" | awk '{ printf "3 small files to rb: %.2f s, %.2f s a file (sender from start to end)\n", $1, $1 / 3 }'
seconds=$(batch 3 sb)
echo "$seconds" | awk '{ printf "3 small files to rb: %.2f s, %.2f s a file (lrzsz sb --ymodem, the same line)\n", $1, $1 / 3 }'

ok=0
total=0
n=1
while [ "$n" -le "$batches" ]; do
    if s=$(batch 2); then
        ok=$((ok + 1))
        total=$(echo "$total $s" | awk '{ print $1 + $2 }')
    fi
    n=$((n + 1))
done
echo "$ok of $batches batches of 2 files to rb ended with exit 0 and every file intact" \
    "($(echo "$total $ok" | awk '{ printf "%.2f", $2 ? $1 / $2 : 0 }') s a batch)"
[ "$ok" -eq "$batches" ]
