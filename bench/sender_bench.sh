#!/bin/sh
# sender's throughput to the simulated remote over a pseudo-terminal: 256 KiB
# at 115200 bit/s and 32 KiB at 9600 bit/s, with the default pause after each
# byte and with --pause=0, as a share of the line rate and of the limit that
# the protocol and the pacing allow; the processor time sender takes for each
# (getrusage, through cpu_of), and while it waits for a remote that stays
# silent. Targets: with --pause=0 at least 97% of the line rate at 115200 and
# 99% at 9600; with the default at least 95% of the pacing's limit; at most 2%
# of a core while waiting and 25% during a transfer at 9600 with the default.
# Run by hand:
#   bench/sender_bench.sh <sender binary> <sim_remote binary> <cpu_of binary>
set -eu

sender=${1:?sender binary}
remote=${2:?sim_remote binary}
cpu_of=${3:?cpu_of binary}
work=$(mktemp -d)
remote_pid=
cleanup() {
    if [ -n "$remote_pid" ]; then kill "$remote_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Pause after the whole block, in seconds.
block_pause=0.0009

# run SIZE OPTION BITRATE BYTE_PAUSE: one file through sender with the pause
# after each byte (in seconds) that --pause gave, figures on standard output.
run() {
    size=$1 option=$2 bitrate=$3 byte_pause=$4
    pause_option=--pause=$(awk -v p="$byte_pause" 'BEGIN { printf "%d", p * 1000000 + 0.5 }')
    rm -rf "$work/src" "$work/out" "$work/remote.log"
    mkdir -p "$work/src" "$work/out"
    head -c "$size" /dev/urandom > "$work/src/BENCH.BIN"
    # A quick receiver, so that only the sender and the line set the pace.
    "$remote" --quick --link "$work/line" --out "$work/out" --log "$work/remote.log" --timeout 600 \
        > "$work/remote.out" 2>&1 &
    remote_pid=$!
    while [ ! -e "$work/line" ]; do sleep 0.05; done
    "$cpu_of" 0 "$sender" "-d$work/line" "$option" "$pause_option" "$work/src/BENCH.BIN" \
        > "$work/sender.out" 2> "$work/sender.err"
    wait "$remote_pid" || true
    remote_pid=
    cmp -s "$work/src/BENCH.BIN" "$work/out/BENCH.BIN" || { echo "received file differs" >&2; exit 1; }
    seconds=$(sed -n 's/^file 1: .* data \([0-9.]*\) s$/\1/p' "$work/remote.log")
    awk -v size="$size" -v seconds="$seconds" -v bitrate="$bitrate" \
        -v byte_pause="$byte_pause" -v block_pause="$block_pause" 'BEGIN {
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
        printf "%7d bytes at %6d bit/s, %d us after each byte: %6.3f s for %d blocks, %7.1f bytes/s\n", size, bitrate, byte_pause * 1000000 + 0.5, seconds, blocks, rate
        printf "    %5.1f%% of the line rate (%d bytes/s)\n", 100 * rate / line, line
        printf "    %5.1f%% of the protocol+pacing limit, bytes and pauses in series (%.1f ms a block)\n", 100 * rate / (1024 / serial), 1000 * serial
        printf "    %5.1f%% of the bound with pauses overlapping the line (%.1f ms a block)\n", 100 * rate / (1024 / overlap), 1000 * overlap
        printf "    %.1f ms a block measured\n", 1000 * seconds / blocks
    }'
    sed -n 's/^cpu /    sender: cpu /p' "$work/sender.err"
}

# wait_silent SECONDS: sender waiting for a remote that never answers, ended
# by SIGTERM after that time; its share of a core.
wait_silent() {
    rm -rf "$work/src" "$work/out" "$work/remote.log"
    mkdir -p "$work/src" "$work/out"
    head -c 100 /dev/urandom > "$work/src/BENCH.BIN"
    "$remote" --mute --link "$work/line" --out "$work/out" --timeout 600 > "$work/remote.out" 2>&1 &
    remote_pid=$!
    while [ ! -e "$work/line" ]; do sleep 0.05; done
    "$cpu_of" "$1" "$sender" "-d$work/line" "$work/src/BENCH.BIN" > "$work/sender.out" 2> "$work/sender.err" || true
    kill "$remote_pid" 2>/dev/null || true
    wait "$remote_pid" 2>/dev/null || true
    remote_pid=
    echo "waiting for a silent remote for $1 s:"
    sed -n 's/^cpu /    sender: cpu /p' "$work/sender.err"
}

run 262144 -b65535 115200 0.0001
run 262144 -b65535 115200 0
run 32768 -b9600 9600 0.0001
run 32768 -b9600 9600 0
wait_silent 10
