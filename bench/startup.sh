#!/usr/bin/env bash
# Start-up time of the client (process start to the first frame of the
# sign-in page), median of RUNS fresh starts. Builds what it needs.
#   bench/startup.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ONDREL_BUILD_DIR:-$root/build}"
cmake --build "$build" --target ondrel_mail_desktop ondrel_app bench_startup >/dev/null
runs="${1:-10}"
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/bench_startup" "$runs"
fi
exec xvfb-run -a -s "-screen 0 1440x1000x24" "$build/bench_startup" "$runs"
