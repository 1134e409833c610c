#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, widget, interoperability with the
# real peers, and the benchmarks in their short mode). Tests start their own stand-in servers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
