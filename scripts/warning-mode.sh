# Sourced by build.sh and test.sh. KESTRIN_WARNINGS_AS_ERRORS=1 (CI sets it) makes every compiler
# warning an error; without it a build keeps warnings as warnings. The choice is a CMake cache
# variable, so a build folder configured the other way is configured again before it builds.
kestrin_werror=OFF
if [ "${KESTRIN_WARNINGS_AS_ERRORS:-0}" = "1" ]; then kestrin_werror=ON; fi
kestrin_warning_flag="-DCMAKE_COMPILE_WARNING_AS_ERROR=$kestrin_werror"

# kestrin_apply_warning_mode SOURCE BUILD: re-runs cmake on an already configured BUILD whose
# cached choice differs from the one asked for.
kestrin_apply_warning_mode() {
  local cached
  cached=$(sed -n 's/^CMAKE_COMPILE_WARNING_AS_ERROR:[A-Z]*=//p' "$2/CMakeCache.txt" 2>/dev/null)
  if [ "$cached" != "$kestrin_werror" ]; then
    cmake -S "$1" -B "$2" "$kestrin_warning_flag" >/dev/null
  fi
}
