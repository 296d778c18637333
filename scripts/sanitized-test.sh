#!/usr/bin/env bash
# Builds the project with a sanitizer in a folder of its own and runs the
# whole suite there, X11 tests included. A report from any process fails the
# run: the tests, the app and the fake clients they start all write their
# reports into one folder, which must stay empty.
# Usage: scripts/sanitized-test.sh address|thread BUILD_DIR JOBS
set -euo pipefail
cd "$(dirname "$0")/.."

kind=$1
build=$2
jobs=$3

bash scripts/configure.sh "$build" -DTT_SANITIZE="$kind"
cmake --build "$build" -j "$jobs" --target tt_unit_tests tt_x11_tests tt_fuzz_all

logs="$(realpath "$build")/sanitizer-logs"
supp="$(realpath tests/sanitizers)"
rm -rf "$logs"
mkdir -p "$logs"

run=()
case "$kind" in
  address)
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$logs/asan"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
    ;;
  thread)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$logs/tsan:suppressions=$supp/tsan.supp"
    # TSan's shadow memory needs a fixed layout; high mmap randomisation breaks it.
    run=(setarch "$(uname -m)" -R)
    ;;
  *)
    echo "unknown sanitizer: $kind" >&2
    exit 2
    ;;
esac

status=0
(cd "$build" && "${run[@]}" ctest --output-on-failure -j "$jobs" --timeout 900) || status=$?

reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
  echo "Sanitizer reports ($kind):"
  for f in $reports; do
    echo "==== $f"
    head -n 80 "$f"
  done
  exit 1
fi
exit "$status"
