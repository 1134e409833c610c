#!/usr/bin/env bash
# Configures (scripts/configure.sh) and builds Kestrin into build/, or KESTRIN_BUILD_DIR.
# KESTRIN_WARNINGS_AS_ERRORS=1 turns compiler warnings into errors (CI).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_BUILD_DIR:-$root/build}"
source "$root/scripts/configure.sh"
kestrin_configure_build "$root" "$build"
cmake --build "$build" --parallel "$(nproc)"
