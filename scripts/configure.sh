# Sourced by build.sh, run.sh and test.sh: the one place that decides how their build folders are
# configured, so a folder is the same whichever script made it.
# - The build (build/): Ninja, RelWithDebInfo with line tables only (-O2 -g1 -DNDEBUG): exact file
#   and line in every backtrace at a third less build time than full debug information. Configure a
#   Debug build in a folder of your own to inspect variables in a debugger.
# - The sanitizer build (build-asan/, test.sh's second pass): Debug at -O1 with line tables only and
#   KESTRIN_SANITIZE=ON: fast enough to build and run, still exact stack traces.
# KESTRIN_WARNINGS_AS_ERRORS=1 (CI sets it) makes every compiler warning an error; without it a
# build keeps warnings as warnings.
# A folder whose cache holds other choices (another script's, an older one's) is configured again
# with these before it builds.
kestrin_werror=OFF
if [ "${KESTRIN_WARNINGS_AS_ERRORS:-0}" = "1" ]; then kestrin_werror=ON; fi

# kestrin_cache_value BUILD NAME: the value of NAME in BUILD's CMake cache, empty without one.
kestrin_cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

# kestrin_configure SOURCE BUILD TYPE FLAGS [CMAKE ARGUMENTS...]: configures BUILD with build type
# TYPE, FLAGS as that type's compiler flags and the warning mode, unless it is configured so already.
kestrin_configure() {
  local source=$1 build=$2 type=$3 flags=$4
  shift 4
  local flags_name="CMAKE_CXX_FLAGS_${type^^}"
  local choices=(-DCMAKE_BUILD_TYPE="$type" "-D$flags_name=$flags" -DCMAKE_COMPILE_WARNING_AS_ERROR="$kestrin_werror" "$@")
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$source" -B "$build" -G Ninja "${choices[@]}"
  elif [ "$(kestrin_cache_value "$build" CMAKE_BUILD_TYPE)" != "$type" ] ||
    [ "$(kestrin_cache_value "$build" "$flags_name")" != "$flags" ] ||
    [ "$(kestrin_cache_value "$build" CMAKE_COMPILE_WARNING_AS_ERROR)" != "$kestrin_werror" ]; then
    cmake -S "$source" -B "$build" "${choices[@]}" >/dev/null
  fi
}

# kestrin_configure_build SOURCE BUILD: the build of build.sh and run.sh.
kestrin_configure_build() {
  kestrin_configure "$1" "$2" RelWithDebInfo "-O2 -g1 -DNDEBUG"
}

# kestrin_configure_sanitized SOURCE BUILD: the sanitizer build of test.sh.
kestrin_configure_sanitized() {
  kestrin_configure "$1" "$2" Debug "-O1 -g1" -DKESTRIN_SANITIZE=ON
}
