#!/usr/bin/env bash
# What scripts/configure.sh does with a build folder configured before, checked on a real
# configure of the project (no build): a folder whose cache holds other choices (set by hand) is
# configured again with the scripts' own, and a new stand-in port moves the addresses that point at
# the stand-in while an address set to anything else stays.
#   configure_choices.sh SOURCE
set -uo pipefail
source_dir="${1:?source folder}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "configure: $1: expected '$2', found '$3'"; fail=1; fi
}
setting() { sed -n "s/^  \"$2\": \"\(.*\)\",\{0,1\}$/\1/p" "$1/bin/kestrin-settings.json"; }
unset KESTRIN_STANDIN_PORT
source "$source_dir/scripts/configure.sh"
build="$work/build"

# A folder made by hand with the sanitizers on, another port and a help page of its own.
cmake -S "$source_dir" -B "$build" -G Ninja -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_SANITIZE=ON \
  -DKESTRIN_HELP_PAGE_URL=https://help.example/ >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
check "the hand-set folder" "ON" "$(kestrin_cache_value "$build" KESTRIN_SANITIZE)"

# The build script's configure: the sanitizers go off; KESTRIN_STANDIN_PORT moves the addresses.
KESTRIN_STANDIN_PORT=9555 kestrin_configure_build "$source_dir" "$build" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
check "KESTRIN_SANITIZE after the build's configure" "OFF" "$(kestrin_cache_value "$build" KESTRIN_SANITIZE)"
check "base_url on the new port" "https://127.0.0.1:9555" "$(setting "$build" base_url)"
check "shop_base_url on the new port" "https://127.0.0.1:9555/shop" "$(setting "$build" shop_base_url)"
check "download_page_url on the new port" "https://127.0.0.1:9555/shop/download/" "$(setting "$build" download_page_url)"
check "the help page set by hand" "https://help.example/" "$(setting "$build" help_page_url)"

# The sanitizer pass's configure of the same folder turns them on again.
kestrin_configure_sanitized "$source_dir" "$build" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
check "KESTRIN_SANITIZE after the sanitizer pass's configure" "ON" "$(kestrin_cache_value "$build" KESTRIN_SANITIZE)"
check "the port kept without the variable" "https://127.0.0.1:9555" "$(setting "$build" base_url)"

if [ $fail -eq 0 ]; then echo "configure: every choice holds"; fi
exit $fail
