#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in their own folder and
# runs each for FUZZ_SECONDS (60 by default), starting from the committed
# seeds. New inputs go to BUILD_DIR/corpus, findings to BUILD_DIR/findings.
# Usage: scripts/fuzz.sh BUILD_DIR JOBS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
jobs=$2
shift 2
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(config_reader character_name hotkey_text log_filter debug_text shown_text)

# clang 16: the first Debian clang whose C++23 support takes g++ 12's
# standard library (std::expected). Installed only for fuzzing.
packages=(clang-16 libclang-rt-16-dev libfuzzer-16-dev)
bash scripts/install-packages.sh "${packages[@]}"

CC=clang-16 CXX=clang++-16 bash scripts/configure.sh "$build" -DTT_FUZZ=ON
cmake --build "$build" -j "$jobs" --target $(printf 'tt_fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
total=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "== $t: ${seconds} s"
  log="$build/fuzz-$t.log"
  status=0
  "$build/fuzz/tt_fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "   executions: ${runs:-?}, corpus: $(find "$corpus" -type f | wc -l) inputs, exit: $status"
  total=$((total + ${runs:-0}))
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    grep -E "ERROR|property failed|SUMMARY|Test unit written" "$log" | head -n 20 || true
  fi
done
echo "== total executions: $total"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/findings)"
  exit 1
fi
