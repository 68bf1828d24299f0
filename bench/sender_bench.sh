#!/bin/sh
# sender's throughput to the simulated remote over a pseudo-terminal: 256 KiB
# at 115200 bit/s and 32 KiB at 9600 bit/s, as a share of the line rate and of
# the limit that the protocol and the pacing allow. Run by hand:
#   bench/sender_bench.sh <sender binary> <sim_remote binary>
set -eu

sender=${1:?sender binary}
remote=${2:?sim_remote binary}
work=$(mktemp -d)
remote_pid=
cleanup() {
    if [ -n "$remote_pid" ]; then kill "$remote_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Pause after each byte of a block and after the whole block, in seconds.
byte_pause=0.0001
block_pause=0.0009

# run SIZE OPTION BITRATE: one file through sender, figures on standard output.
run() {
    size=$1 option=$2 bitrate=$3
    rm -rf "$work/src" "$work/out" "$work/remote.log"
    mkdir -p "$work/src" "$work/out"
    head -c "$size" /dev/urandom > "$work/src/BENCH.BIN"
    # A quick receiver, so that only the sender and the line set the pace.
    "$remote" --quick --link "$work/line" --out "$work/out" --log "$work/remote.log" --timeout 600 \
        > "$work/remote.out" 2>&1 &
    remote_pid=$!
    while [ ! -e "$work/line" ]; do sleep 0.05; done
    "$sender" "-d$work/line" "$option" "$work/src/BENCH.BIN" > "$work/sender.out"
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
        printf "%7d bytes at %6d bit/s: %6.3f s for %d blocks, %7.1f bytes/s\n", size, bitrate, seconds, blocks, rate
        printf "    %5.1f%% of the line rate (%d bytes/s)\n", 100 * rate / line, line
        printf "    %5.1f%% of the protocol+pacing limit, bytes and pauses in series (%.1f ms a block)\n", 100 * rate / (1024 / serial), 1000 * serial
        printf "    %5.1f%% of the bound with pauses overlapping the line (%.1f ms a block)\n", 100 * rate / (1024 / overlap), 1000 * overlap
        printf "    %.1f ms a block measured\n", 1000 * seconds / blocks
    }'
}

run 262144 -b65535 115200
run 32768 -b9600 9600
