#!/usr/bin/env bash
# Builds kavo's libFuzzer targets with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target at once for a bounded time
# over seeds made from the project's fixtures.
#
#   run_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS_PER_TARGET [TARGET...]
#
# The corpus of each target is kept in BUILD_DIR/corpus/<target>, so a later
# run goes on from what an earlier one found. Findings land in
# BUILD_DIR/artifacts; logs in BUILD_DIR/logs. A finding, once mended, goes
# into tests/fuzz/regressions/<target>/, which kavo_fuzz_replay_tests replays.
# Exit 0 when no target found anything, 1 on a finding or a failed build, 77
# when clang-14 or libFuzzer is missing.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 SOURCE_DIR BUILD_DIR SECONDS_PER_TARGET [TARGET...]" >&2
  exit 2
fi
# The tools: clang-14 with libFuzzer and the sanitizers.
if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "clang++-14 is missing (Debian package clang-14): fuzz targets not built"
  exit 77
fi
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
  > "$probe_dir/probe.cpp"
if ! clang++-14 -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" \
     >"$probe_dir/probe.log" 2>&1; then
  cat "$probe_dir/probe.log"
  echo "libFuzzer for clang-14 is missing (Debian packages libfuzzer-14-dev, libclang-rt-14-dev)"
  exit 77
fi

source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
build_dir=$(cd "$2" && pwd)
seconds=$3
shift 3
targets=("$@")
container_targets=(cbm_disk t64 pc64 crt ines atari_binary apple_single dos33_binary)
[ ${#targets[@]} -eq 0 ] && targets=(control_reader symbol_reader loader whole_run verifier "${container_targets[@]}")
fuzz_dir="$source_dir/tests/fuzz"

# The clang build, only the fuzz targets and what they link.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++-14 -DKIT_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; echo "configuring the fuzz build failed"; exit 1; }
fi
cmake --build "$build_dir" -j "$(nproc)" --target fuzz_targets \
  || { echo "building the fuzz targets failed"; exit 1; }

# Seeds: the committed ones and every fixture of tests/data and examples.
seeds="$build_dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{control_reader,symbol_reader,loader,whole_run,verifier}
# The container readers' seeds: real images and files (disk images as their
# used sectors), committed under seeds/<target>.
for target in "${container_targets[@]}"; do
  mkdir -p "$seeds/$target"
  cp "$fuzz_dir/seeds/$target"/* "$seeds/$target/" 2>/dev/null
done

# Writes one byte given as a number.
byte() { printf "\\x$(printf '%02x' "$1")"; }

# The name choice of the whole-run target for a program file (see fuzz_entries.cpp).
name_choice() {
  case "${1,,}" in
    *.o|*.obj) echo 1 ;;
    *) echo 0 ;;
  esac
}

count=0
while IFS= read -r file; do
  count=$((count + 1))
  case "$file" in
    *.ct) cp "$file" "$seeds/control_reader/$count.ct" ;;
    *.sym|*.lb) cp "$file" "$seeds/symbol_reader/$count.sym" ;;
  esac
  case "${file,,}" in
    *.prg|*.o|*.obj|*.bin)
      { printf '%s\n' "$(basename "$file")"; cat "$file"; } >"$seeds/loader/$count"
      # A whole run with the control file and symbol file beside the program,
      # or with the committed control seeds, once per way of running.
      folder=$(dirname "$file")
      stem=$(basename "$file"); stem=${stem%%.*}
      controls=$(ls "$folder/$stem.ct" 2>/dev/null || ls "$fuzz_dir"/seeds/control/*.ct)
      symbols=$(ls "$folder"/*.sym 2>/dev/null | head -1)
      [ -z "$symbols" ] && symbols="$fuzz_dir/seeds/symbols/kinds.sym"
      for control in $controls; do
        for flags in 0 1 2 5 6 8 16 17 32 96 129; do
          out="$seeds/whole_run/$count-$(basename "$control")-$flags"
          {
            byte "$flags"; byte 0x00; byte 0x10; byte "$(name_choice "$file")"
            cat "$file"; printf '\n=%%=\n'; cat "$control"; printf '\n=%%=\n'; cat "$symbols"
          } >"$out"
        done
      done
      ;;
  esac
done < <(find "$source_dir/tests/data" "$source_dir/examples" "$fuzz_dir/seeds" -type f 2>/dev/null | sort)

# The verifier's seeds: the committed ones, and, with KAVO naming kavo of an
# ordinary build (the static kavo does not build under the sanitizers), kavo's
# own source and equates file for every program, in every syntax and way of analysing.
cp "$fuzz_dir"/seeds/verifier/* "$seeds/verifier/" 2>/dev/null
kavo=${KAVO:-}
[ -x "$kavo" ] || kavo=/bin/false
kavo=$(cd "$(dirname "$kavo")" && pwd)/$(basename "$kavo") # the runs below work in another folder
work=$(mktemp -d)
count=0
while IFS= read -r file; do
  count=$((count + 1))
  object=0
  case "${file,,}" in *.o|*.obj) object=1 ;; esac
  program="$work/t.prg"
  [ "$object" -eq 1 ] && program="$work/t.o"
  cp "$file" "$program"
  origin_low=$(od -An -tu1 -N1 "$file" | tr -d ' ')
  origin_high=$(od -An -tu1 -j1 -N1 "$file" | tr -d ' ')
  [ "$object" -eq 1 ] && { origin_low=0; origin_high=0; }
  for syntax in 0 1 2 3 4 5; do
    name=$(echo kavo ca65 64tass acme dasm xa | cut -d' ' -f$((syntax + 1)))
    for mode in -c -d "-c -a"; do
      rm -f "$work/t.a" "$work/t.lb"
      (cd "$work" && "$kavo" "--syntax=$name" $mode "$(basename "$program")" >/dev/null 2>&1)
      [ -f "$work/t.a" ] || continue
      flags=$((syntax % 4 | object * 4 | syntax / 4 * 16))
      [ "$syntax" -eq 0 ] && [ "$mode" != "-c -a" ] && flags=$((flags | 8))
      {
        byte "$flags"; byte "${origin_low:-0}"; byte "${origin_high:-0}"
        cat "$work/t.a"; printf '\n=%%=\n'; cat "$work/t.lb" 2>/dev/null
      } >"$seeds/verifier/$count-$name${mode// /}"
    done
  done
done < <(find "$source_dir/tests/data" "$source_dir/examples" "$fuzz_dir/seeds" -type f \
           \( -iname '*.prg' -o -iname '*.o' -o -iname '*.obj' -o -iname '*.bin' \) 2>/dev/null | sort)
rm -rf "$work"

# The limits of each target: the longest input and its dictionary.
max_len() {
  case "$1" in
    control_reader|symbol_reader) echo 16384 ;;
    verifier) echo 131072 ;;
    cbm_disk) echo 32768 ;;
    *) echo 70000 ;;
  esac
}

# A time-out of a minute: "-c" on a 64 KiB program of alternating legal and
# illegal opcodes takes about 15 seconds under the sanitizers.
mkdir -p "$build_dir/artifacts" "$build_dir/logs"
declare -A pids
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  mkdir -p "$corpus"
  dict=()
  [ -f "$fuzz_dir/dict/$target.dict" ] && dict=(-dict="$fuzz_dir/dict/$target.dict")
  "$build_dir/tests/fuzz/fuzz_$target" "$corpus" "$seeds/$target" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 -max_len="$(max_len "$target")" \
      -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build_dir/artifacts/$target-" >"$build_dir/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  wait "${pids[$target]}"
  code=$?
  log="$build_dir/logs/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[^ ]+')
  echo "fuzz_$target: exit $code, ${runs:-?} runs, ${last:-no coverage line}"
  if [ "$code" -ne 0 ]; then
    status=1
    grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$log" | head -20
  fi
done
exit $status
