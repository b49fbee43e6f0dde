#!/usr/bin/env bash
# Compares the client's HTML cleaning (prepareMailHtml) and HTML-to-text
# (stripHtmlToText) with DOMPurify on jsdom, sanitize-html and html-to-text on
# the same inputs: the demo service's HTML messages and generated 100 KB and
# 1 MB newsletters. Prints throughputs and ratios.
#
#   bench/compare-html.sh [BUILD_DIR]     default: build/ at the top of the repository
#
# Needs node (20 or later) and npm, and in BUILD_DIR the built ondrel-mailtool
# and ondrel_service (bench_mail_html too, for the in-process figures):
#   cmake --build BUILD_DIR --target ondrel-mailtool ondrel_service bench_mail_html
#
#   ONDREL_COMPARE_DIR   scratch folder for the npm packages and the inputs
#                        (default: $TMPDIR/ondrel-compare-html); never the repository
#   ONDREL_COMPARE_SECONDS  time per measurement (default 3)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
scratch="${ONDREL_COMPARE_DIR:-${TMPDIR:-/tmp}/ondrel-compare-html}"

for program in ondrel-mailtool ondrel_service; do
  if [ ! -x "$build/$program" ]; then
    echo "compare-html: $build/$program is not built" >&2
    exit 1
  fi
done
command -v node >/dev/null && command -v npm >/dev/null || { echo "compare-html: node and npm are needed" >&2; exit 1; }

# The newest releases that run on Node 20 (jsdom 27+ and html-to-text 10 need Node 22).
packages=(dompurify@3.4.18 jsdom@26.1.0 sanitize-html@2.18.1 html-to-text@9.0.5)
mkdir -p "$scratch"
if [ "$(cat "$scratch/.installed" 2>/dev/null)" != "${packages[*]}" ]; then
  (cd "$scratch" && { [ -f package.json ] || npm init -y >/dev/null; } \
    && npm install --no-audit --no-fund --loglevel=error "${packages[@]}" >/dev/null)
  echo "${packages[*]}" > "$scratch/.installed"
fi

exec node "$top/bench/compare-html.mjs" --build "$build" --scratch "$scratch" \
  --seconds "${ONDREL_COMPARE_SECONDS:-3}"
