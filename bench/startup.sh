#!/usr/bin/env bash
# Start-up time of the client (process start to the first frame of the
# sign-in page), median of RUNS fresh starts, next to the floor under it: a
# Qt Quick window with one rectangle (bench_startup_floor), started in turn
# with the client under the same display and environment. Prints both
# step tables and the ratio of the medians. Builds what it needs.
#   bench/startup.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ONDREL_BUILD_DIR:-$root/build}"
cmake --build "$build" --target ondrel_mail_desktop ondrel_app bench_startup bench_startup_floor >/dev/null
runs="${1:-10}"
command=("$build/bench_startup" "$runs" "$build/ondrel_mail_desktop" "$build/bench_startup_floor")
if [ -n "${DISPLAY:-}" ]; then
  exec "${command[@]}"
fi
exec xvfb-run -a -s "-screen 0 1440x1000x24" "${command[@]}"
