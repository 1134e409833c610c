# Sourced by build.sh, run.sh and test.sh: the one place that decides how their build folders are
# configured, so a folder is the same whichever script made it.
# - The build (build/): Ninja, RelWithDebInfo with line tables only (-O2 -g1 -DNDEBUG): exact file
#   and line in every backtrace at a third less build time than full debug information. Configure a
#   Debug build in a folder of your own to inspect variables in a debugger.
# - The sanitizer build (build-asan/, test.sh's second pass): Debug at -O1 with line tables only and
#   KESTRIN_SANITIZE=ON: fast enough to build and run, still exact stack traces.
# KESTRIN_WARNINGS_AS_ERRORS=1 (CI sets it) makes every compiler warning an error; without it a
# build keeps warnings as warnings.
# A folder whose cache holds other choices (another script's, an older one's, or set by hand:
# build type, flags, warning mode, sanitizers, the stand-in's port) is configured again with these
# before it builds. Other cache variables set by hand are left as they are.
kestrin_werror=OFF
if [ "${KESTRIN_WARNINGS_AS_ERRORS:-0}" = "1" ]; then kestrin_werror=ON; fi

# kestrin_cache_value BUILD NAME: the value of NAME in BUILD's CMake cache, empty without one.
kestrin_cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

# kestrin_configure SOURCE BUILD TYPE FLAGS [NAME=VALUE...]: configures BUILD with build type TYPE,
# FLAGS as that type's compiler flags, the warning mode and each NAME=VALUE as a cache variable,
# unless its cache holds all of them already. KESTRIN_STANDIN_PORT, when set in the environment,
# is one of them (the stand-in's port; the addresses that point at the stand-in follow it).
kestrin_configure() {
  local source=$1 build=$2 type=$3 flags=$4
  shift 4
  local settings=("CMAKE_BUILD_TYPE=$type" "CMAKE_CXX_FLAGS_${type^^}=$flags"
    "CMAKE_COMPILE_WARNING_AS_ERROR=$kestrin_werror" "$@")
  if [ -n "${KESTRIN_STANDIN_PORT:-}" ]; then settings+=("KESTRIN_STANDIN_PORT=$KESTRIN_STANDIN_PORT"); fi
  local choices=() differs=0 setting
  for setting in "${settings[@]}"; do
    choices+=("-D$setting")
    [ "$(kestrin_cache_value "$build" "${setting%%=*}")" = "${setting#*=}" ] || differs=1
  done
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$source" -B "$build" -G Ninja "${choices[@]}"
  elif [ "$differs" = 1 ]; then
    cmake -S "$source" -B "$build" "${choices[@]}" >/dev/null
  fi
}

# kestrin_configure_build SOURCE BUILD: the build of build.sh and run.sh.
kestrin_configure_build() {
  kestrin_configure "$1" "$2" RelWithDebInfo "-O2 -g1 -DNDEBUG" KESTRIN_SANITIZE=OFF
}

# kestrin_configure_sanitized SOURCE BUILD: the sanitizer build of test.sh.
kestrin_configure_sanitized() {
  kestrin_configure "$1" "$2" Debug "-O1 -g1" KESTRIN_SANITIZE=ON
}
