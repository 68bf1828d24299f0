#!/bin/sh
# Disassembles the bundled example into out/: once with its control file and
# symbol file, once by analysis (-c) and once by following its flow (--trace),
# which also write a default control file each.
# Usage: examples/demo.sh <build directory>
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
kavo=$build/kavo/kavo
if [ ! -x "$kavo" ]; then
    echo "No kavo in $build: build it first (make build)." >&2
    exit 1
fi

out=$root/out
mkdir -p "$out/analysis" "$out/trace"
cp "$root/examples/demo.prg" "$root/examples/demo.ct" "$root/examples/demo.sym" "$out/"
cp "$root/examples/demo.prg" "$out/analysis/"
cp "$root/examples/demo.prg" "$out/trace/"

echo "== kavo -ydemo.sym demo.prg   (in $out)"
(cd "$out" && "$kavo" -ydemo.sym demo.prg >/dev/null)
echo
echo "== kavo -c demo.prg           (in $out/analysis)"
(cd "$out/analysis" && "$kavo" -c demo.prg >/dev/null)
echo
echo "== kavo --trace demo.prg      (in $out/trace)"
(cd "$out/trace" && "$kavo" --trace demo.prg >/dev/null)
echo
echo "Source:   $out/demo.a"
echo "Equates:  $out/demo.lb"
echo "Analysis: $out/analysis/demo.a, its equates demo.lb and the control file default.ct"
echo "Trace:    $out/trace/demo.a, its equates demo.lb and the control file default.ct"
echo
echo "The first lines of $out/demo.a:"
head -n 24 "$out/demo.a"
echo
echo "What --trace found, $out/trace/default.ct:"
cat "$out/trace/default.ct"
