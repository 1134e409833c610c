#!/usr/bin/env bash
# Configures and builds Kestrin into build/ (Ninja, RelWithDebInfo with line tables only: exact
# file and line in every backtrace at a third less build time than full debug information; configure
# a Debug build of your own to inspect variables in a debugger). KESTRIN_WARNINGS_AS_ERRORS=1 turns
# compiler warnings into errors (CI; see warning-mode.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_BUILD_DIR:-$root/build}"
source "$root/scripts/warning-mode.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "$kestrin_warning_flag"
else
  kestrin_apply_warning_mode "$root" "$build"
fi
cmake --build "$build" --parallel "$(nproc)"
