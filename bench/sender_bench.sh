#!/bin/sh
# sender's throughput to the simulated remote over a pseudo-terminal: 256 KiB
# at 115200 bit/s and 32 KiB at 9600 bit/s, with the default pause after each
# byte and with --pause=0, as a share of the line rate and of the bound that
# the protocol and the pacing allow; the processor time sender takes for each
# (getrusage, through cpu_of), and while it waits for a remote that stays
# silent; and what one timed sleep costs on this host (wake_cost), the floor
# where a pause separates every byte.
# Targets, each printed beside its figure: the share of the line rate as
# before the pacing slept (98.4% at 115200 with --pause=0, 99.3% at 9600 with
# the default), the pacing's bound at 115200 with the default; at most 5% of a
# core at 115200 with --pause=0, 10% with the default, 2% at 9600 and 2% while
# waiting. The blocks take at least the time their bytes and pauses need on
# the line: the bench says so for each run.
# With "beside" as the fourth argument everything runs on cores 0 and 1
# (taskset -c 0,1) with two busy loops on the same cores, as other work would.
# Run by hand:
#   bench/sender_bench.sh <sender> <sim_remote> <cpu_of> [alone|beside [<wake_cost>]]
set -eu

sender=${1:?sender binary}
remote=${2:?sim_remote binary}
cpu_of=${3:?cpu_of binary}
mode=${4:-alone}
wake_cost=${5:-}
work=$(mktemp -d)
remote_pid=
load_pids=
cleanup() {
    if [ -n "$remote_pid" ]; then kill "$remote_pid" 2>/dev/null || true; fi
    for pid in $load_pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

pin=
if [ "$mode" = beside ]; then
    command -v taskset > /dev/null || { echo "taskset missing (package util-linux): two-core run left out"; exit 0; }
    pin="taskset -c 0,1"
    for core in 0 1; do
        taskset -c "$core" sh -c 'while :; do :; done' &
        load_pids="$load_pids $!"
    done
    echo "on cores 0 and 1, beside two busy loops on the same cores:"
fi
if [ -n "$wake_cost" ]; then
    $pin "$wake_cost" 100 20000 | sed 's/^/    /'
fi

# Pause after the whole block, in seconds.
block_pause=0.0009

# run SIZE OPTION BITRATE BYTE_PAUSE CPU_TARGET LINE_TARGET: one file through
# sender with the pause after each byte (in seconds) that --pause gave, figures
# on standard output; LINE_TARGET is a share of the line rate, or "bound" for
# the bound with pauses overlapping the line.
run() {
    size=$1 option=$2 bitrate=$3 byte_pause=$4 cpu_target=$5 line_target=$6
    pause_option=--pause=$(awk -v p="$byte_pause" 'BEGIN { printf "%d", p * 1000000 + 0.5 }')
    rm -rf "$work/src" "$work/out" "$work/remote.log"
    mkdir -p "$work/src" "$work/out"
    head -c "$size" /dev/urandom > "$work/src/BENCH.BIN"
    # A quick receiver, so that only the sender and the line set the pace.
    $pin "$remote" --quick --link "$work/line" --out "$work/out" --log "$work/remote.log" --timeout 600 \
        > "$work/remote.out" 2>&1 &
    remote_pid=$!
    while [ ! -e "$work/line" ]; do sleep 0.05; done
    $pin "$cpu_of" 0 "$sender" "-d$work/line" "$option" "$pause_option" "$work/src/BENCH.BIN" \
        > "$work/sender.out" 2> "$work/sender.err"
    wait "$remote_pid" || true
    remote_pid=
    cmp -s "$work/src/BENCH.BIN" "$work/out/BENCH.BIN" || { echo "received file differs" >&2; exit 1; }
    seconds=$(sed -n 's/^file 1: .* data \([0-9.]*\) s$/\1/p' "$work/remote.log")
    cpu=$(sed -n 's/^cpu .*: \([0-9.]*\)% of a core$/\1/p' "$work/sender.err")
    awk -v size="$size" -v seconds="$seconds" -v bitrate="$bitrate" -v cpu="$cpu" \
        -v cpu_target="$cpu_target" -v line_target="$line_target" \
        -v byte_pause="$byte_pause" -v block_pause="$block_pause" '
    function verdict(ok) { return ok ? "met" : "MISSED" }
    BEGIN {
        blocks = int((size + 1023) / 1024)
        char = 10 / bitrate
        rate = size / seconds
        line = bitrate / 10
        # Limit: 1030 line bytes per 1024 data bytes (the block and its ACK),
        # each of the 1029 block bytes followed by its pause, then the block pause.
        serial = 1030 * char + 1029 * byte_pause + block_pause
        # Bound when the pause runs while the UART shifts the byte out, as it
        # does on the 8250 with its holding register.
        overlap = 1029 * (char > byte_pause ? char : byte_pause) + block_pause + char
        block = seconds / blocks
        printf "%7d bytes at %6d bit/s, %d us after each byte: %6.3f s for %d blocks, %7.1f bytes/s\n", size, bitrate, byte_pause * 1000000 + 0.5, seconds, blocks, rate
        share = 100 * rate / line
        printf "    %5.1f%% of the line rate (%d bytes/s)", share, line
        if (line_target != "bound")
            printf "; target at least %s%%: %s", line_target, verdict(share >= line_target - 0.05)
        printf "\n"
        printf "    %5.1f%% of the protocol+pacing limit, bytes and pauses in series (%.1f ms a block)\n", 100 * rate / (1024 / serial), 1000 * serial
        bound = 100 * rate / (1024 / overlap)
        printf "    %5.1f%% of the bound with pauses overlapping the line (%.1f ms a block)", bound, 1000 * overlap
        if (line_target == "bound")
            printf "; target the bound: %s", verdict(bound >= 99)
        printf "\n"
        # Blocks faster than their bytes and pauses allow would have cut pauses
        # short; the remote starts its clock within the first block, so one
        # block less is the least the file may take.
        printf "    %.1f ms a block measured: the pauses and the rate %s on the line\n", 1000 * block, (seconds >= (blocks - 1) * overlap ? "hold" : "DO NOT HOLD")
        printf "    sender: %.1f%% of a core; target at most %s%%: %s\n", cpu, cpu_target, verdict(cpu <= cpu_target)
    }'
    sed -n 's/^cpu /        (cpu /p' "$work/sender.err" | sed 's/$/)/'
}

# wait_silent SECONDS: sender waiting for a remote that never answers, ended
# by SIGTERM after that time; its share of a core.
wait_silent() {
    rm -rf "$work/src" "$work/out" "$work/remote.log"
    mkdir -p "$work/src" "$work/out"
    head -c 100 /dev/urandom > "$work/src/BENCH.BIN"
    $pin "$remote" --mute --link "$work/line" --out "$work/out" --timeout 600 > "$work/remote.out" 2>&1 &
    remote_pid=$!
    while [ ! -e "$work/line" ]; do sleep 0.05; done
    $pin "$cpu_of" "$1" "$sender" "-d$work/line" "$work/src/BENCH.BIN" > "$work/sender.out" 2> "$work/sender.err" || true
    kill "$remote_pid" 2>/dev/null || true
    wait "$remote_pid" 2>/dev/null || true
    remote_pid=
    echo "waiting for a silent remote for $1 s (target at most 2% of a core):"
    sed -n 's/^cpu /    sender: cpu /p' "$work/sender.err"
}

run 262144 -b65535 115200 0.0001 10 bound
run 262144 -b65535 115200 0 5 98.4
run 32768 -b9600 9600 0.0001 2 99.3
run 32768 -b9600 9600 0 2 99.3
wait_silent 10
