#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, widget, interoperability with the
# real peers, and the benchmarks in their short mode). Then builds the tests of the code that reads
# outside input (the platform layers, the shell's workbook, the Word export, passage intake with
# its downloads, the stand-in) once more with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them again, so memory errors there fail too. The window-heavy generation, editor and option
# tests run in the normal pass only: under the sanitizers they would double the time of CI.
# Tests start their own stand-in servers. Both builds are configured as scripts/configure.sh says.
#   KESTRIN_SANITIZE_PASS=0 skips the sanitizer pass (a quick local run).
#   KESTRIN_WARNINGS_AS_ERRORS=1 makes compiler warnings errors in both builds (CI sets it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_BUILD_DIR:-$root/build}"
stage_start=$SECONDS
stage() {  # prints how long the stage that just ended took, so slow steps show in the log
  echo "test.sh: $1 took $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
"$root/scripts/install-deps.sh"
stage "installing"
"$root/scripts/build.sh"
stage "building"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
stage "testing"

if [ "${KESTRIN_SANITIZE_PASS:-1}" != "0" ]; then
  asan="${KESTRIN_ASAN_BUILD_DIR:-$root/build-asan}"
  source "$root/scripts/configure.sh"
  kestrin_configure_sanitized "$root" "$asan"
  sanitized=(platform shell export intake standin)
  cmake --build "$asan" --parallel "$(nproc)" --target "${sanitized[@]/%/_tests}"
  stage "building with sanitizers"
  cd "$asan"
  # Leak reports from Qt's and fontconfig's process-lifetime caches are not ours; memory errors are.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_odr_violation=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  labels="$(IFS='|'; echo "^(${sanitized[*]})\$")"
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -L "$labels" "$@"
  stage "testing with sanitizers"
fi
