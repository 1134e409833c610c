#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in services and then Kestrin against them.
# Without a display it starts a virtual X server (Xvfb).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
source "$root/scripts/configure.sh"
kestrin_configure_build "$root" "$build"
# Only what this starts: the program and the stand-in (tests and benchmarks wait for scripts/build.sh).
cmake --build "$build" --parallel "$(nproc)" --target kestrin kestrin-standin

port="$(sed -n 's/.*"base_url": "https:\/\/127\.0\.0\.1:\([0-9]*\)".*/\1/p' "$build/bin/kestrin-settings.json")"
standin_log="$build/standin.log"
if [ -n "$port" ]; then
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Port $port on 127.0.0.1 is already in use, so the stand-in services cannot start." >&2
    echo "Stop the program that holds it (another Kestrin stand-in?) or build with another port, then try again." >&2
    exit 1
  fi
  "$build/bin/kestrin-standin" --state-dir "$build/standin" --port "$port" >"$standin_log" 2>&1 &
  standin_pid=$!
  trap 'kill "$standin_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    grep -q "listening" "$standin_log" 2>/dev/null && break
    kill -0 "$standin_pid" 2>/dev/null || { cat "$standin_log"; exit 1; }
    sleep 0.1
  done
  echo "stand-in services: https://127.0.0.1:$port (log: $standin_log)"
  echo "sign in with ID 'teacher' and password 'kestrin-demo'"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec_cmd=(xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/kestrin")
else
  exec_cmd=("$build/bin/kestrin")
fi
"${exec_cmd[@]}"
