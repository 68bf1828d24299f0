#!/bin/bash
# The peak memory and the time of kavo --check on the worst sources found for
# the verifier's bounds: repeats that place the same addresses again and again,
# repeats of many lines, files of 64 MiB full of names, encodings, statements
# or data, files up to the bound of memory, and the refused ones (a device, a
# FIFO, a file too large, a cycle). Peak resident memory comes from the
# kernel's count for the child (GNU time's %M, getrusage). Target: every run
# ends with exit code 5 and stays under 512 MiB. Run by hand:
#   bench/verify_bounds_bench.sh <kavo binary> <source dir>
set -eu

if [ ! -x /usr/bin/time ]; then
  echo "verify_bounds_bench: /usr/bin/time missing: install the Debian package time" >&2
  exit 1
fi
kavo=$(realpath "${1:?kavo binary}")
source_dir=$(realpath "${2:?source dir}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
cp "$source_dir"/examples/demo.{prg,ct,sym} .
failed=0

# write SYNTAX: kavo's source of the demo in the syntax, kept as orig-SYNTAX.a.
write() {
  "$kavo" "--syntax=$1" -ydemo.sym demo.prg >/dev/null 2>&1
  cp demo.a "orig-$1.a"
}
# include_file SYNTAX NAME: the source with its include of demo.lb made an include of NAME.
include_file() {
  sed -e "s|include demo.lb|include $2|" -e "s|\.include \"demo.lb\"|.include \"$2\"|" \
      -e "s|!source \"demo.lb\"|!source \"$2\"|" "orig-$1.a" >demo.a
}
# after_origin SYNTAX TEXT: the ca65 source with lines after its origin.
after_origin() {
  awk -v text="$2" '{print} /\.org \$c000/ && !done {print text; done = 1}' "orig-$1.a" >demo.a
}
# measure NAME SYNTAX: one --check run, its exit code, time, peak memory and last message.
measure() {
  local code seconds kilobytes message
  set +e
  /usr/bin/time -o time.txt -f '%x %e %M' "$kavo" "--syntax=$2" --check -ydemo.sym demo.prg 2>err.txt
  set -e
  read -r code seconds kilobytes < <(tail -1 time.txt)
  message=$(grep -v '^Verify: \|^Pass\|^Program\|^$' err.txt | tail -1 | cut -c1-90)
  printf '%-34s exit %s %7.2f s %6d MiB  %s\n' "$1" "$code" "$seconds" $((kilobytes / 1024)) "$message"
  if [ "$code" != 5 ] || [ "$kilobytes" -ge $((512 * 1024)) ]; then failed=1; fi
}

for syntax in kavo ca65 64tass acme; do write $syntax; done

include_file kavo /dev/zero; measure "include of /dev/zero" kavo
mkfifo pipe.lb; include_file kavo pipe.lb; measure "include of a FIFO" kavo
truncate -s 100M huge.lb; include_file kavo huge.lb; measure "include of 100 MB (one line)" kavo
include_file kavo demo.a; measure "include of itself" kavo

after_origin ca65 $'        .repeat 10000\n        .org $1000\n        .res $e000\n        .endrepeat'
measure "repeats placing 56 KiB again" ca65
after_origin ca65 $'        .repeat 65536\n        .repeat 240\n        nop\n        .endrepeat\n        .endrepeat'
measure "repeats of 15.7 million lines" ca65
after_origin ca65 $'        .repeat 65536\n        .repeat 65536\n        .repeat 65536\n        nop\n        .endrepeat\n        .endrepeat\n        .endrepeat'
measure "repeats of 2^48 lines" ca65

# Files of 64 MiB less a little, each line a new name, a new encoding, statements or data.
fill() { head -c $(( (64 << 20) - 4096 )) >"$1"; }
awk 'BEGIN { for (i = 0; ; i++) printf "n%07d = %d\n", i, i % 256 }' 2>/dev/null | fill names.lb
include_file kavo names.lb; measure "64 MiB of names" kavo
awk 'BEGIN { for (i = 0; ; i++) printf "  .enc \"e%07d\"\n", i }' 2>/dev/null | fill encodings.lb
include_file 64tass encodings.lb; measure "64 MiB of encodings" 64tass
awk 'BEGIN { for (;;) { line = ""; for (j = 0; j < 100; j++) line = line sprintf("l%d_%d:", NR, j); NR++; print line } }' \
    2>/dev/null | fill statements.lb
include_file acme statements.lb; measure "64 MiB of labelled statements" acme
awk 'BEGIN { for (;;) print "            db 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12" }' 2>/dev/null | fill data.lb
include_file kavo data.lb; measure "64 MiB of data lines" kavo
awk 'BEGIN { for (;;) print "; a comment line of some length, as people write them" }' 2>/dev/null | fill comments.lb
for i in 1 2 3 4 5; do cp comments.lb "c$i.lb"; done
printf '            include c%d.lb\n' 1 2 3 4 5 >five.lb
include_file kavo five.lb; measure "five files of 64 MiB" kavo

exit $failed
