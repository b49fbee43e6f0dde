#!/usr/bin/env bash
# How close the message view's drawing of mail HTML comes to a browser's: every
# mail of the sample corpus is cleaned and wrapped as the view does it, drawn by
# the view's renderer at 800 px (ondrel_html_render, offscreen) and by headless
# Chromium, and each pair is compared by structural similarity (SSIM, 1 = the
# same picture): ImageMagick's compare -metric SSIM where it has it, else the
# renderer's own (ondrel_html_render --ssim; Debian 12's ImageMagick 6 lacks it). Prints one line per mail, worst first, and the median. Both sides
# are offline: images the mails name are shown broken in both. Chromium gets
# the cleaned page without the markup the view restates for its own layout,
# so the reference is what the mail means, not what the view made of it.
#
#   bench/compare-html-render.sh [BUILD_DIR] [CORPUS_DIR]
#     BUILD_DIR   default build/ (needs: cmake --build BUILD_DIR --target ondrel_html_render)
#     CORPUS_DIR  default ../shared/corpora/emails beside the repository
#   ONDREL_RENDER_OUT   where the pictures go (default $TMPDIR/ondrel-html-render)
#
# Needs chromium (a development-only reference: apt-get install chromium) and
# ImageMagick's compare and convert.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
corpus=$(cd "${2:-$top/../shared/corpora/emails}" && pwd)
out="${ONDREL_RENDER_OUT:-${TMPDIR:-/tmp}/ondrel-html-render}"
width=800
tool="$build/ondrel_html_render"
[ -x "$tool" ] || { echo "compare-html-render: $tool is not built" >&2; exit 1; }
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "compare-html-render: chromium is not installed" >&2; exit 1; }
command -v convert >/dev/null || { echo "compare-html-render: ImageMagick is not installed" >&2; exit 1; }
ssim_tool=own
if command -v compare >/dev/null && convert -size 8x8 xc:white png:- | compare -metric SSIM - - null: >/dev/null 2>&1; then
  ssim_tool=compare
fi

rm -rf "$out" && mkdir -p "$out/view" "$out/chromium" "$out/profile"
mapfile -t files < <(find "$corpus" -name '*.html' | sort)
QT_QPA_PLATFORM=offscreen "$tool" "$width" "$out/view" "${files[@]}" > "$out/heights.txt" 2> "$out/view-times.txt"

# The browser's sandbox does not start as root (development machines only).
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)

results=()
while read -r name height ms; do
  # The same window as the view's picture; no network, so remote images fail
  # as they do in the view's offline drawing.
  shot_height=$(( height < 100 ? 100 : (height > 8000 ? 8000 : height) ))
  "$browser" --headless --disable-gpu "${sandbox[@]}" --hide-scrollbars --force-device-scale-factor=1 \
    --user-data-dir="$out/profile" --host-resolver-rules="MAP * ~NOTFOUND" --window-size="$width,$shot_height" \
    --screenshot="$out/chromium/$name.png" "file://$out/view/$name.page.html" >/dev/null 2>&1 || true
  if [ ! -f "$out/chromium/$name.png" ]; then
    echo "compare-html-render: chromium drew nothing for $name" >&2
    continue
  fi
  convert "$out/view/$name.png" -background white -gravity north -extent "${width}x${shot_height}" \
    "$out/view/$name.cmp.png"
  convert "$out/chromium/$name.png" -background white -gravity north -extent "${width}x${shot_height}" \
    "$out/chromium/$name.cmp.png"
  if [ "$ssim_tool" = compare ]; then
    ssim=$(compare -metric SSIM "$out/view/$name.cmp.png" "$out/chromium/$name.cmp.png" null: 2>&1 || true)
  else
    ssim=$(QT_QPA_PLATFORM=offscreen "$tool" --ssim "$out/view/$name.cmp.png" "$out/chromium/$name.cmp.png" 2>/dev/null)
  fi
  results+=("$ssim $name $height $ms")
done < "$out/heights.txt"

printf '%-8s %-75s %8s %8s\n' SSIM mail height "view ms"
printf '%s\n' "${results[@]}" | sort -g | while read -r ssim name height ms; do
  printf '%-8.4f %-75s %8s %8s\n' "$ssim" "$name" "$height" "$ms"
done
printf '%s\n' "${results[@]}" | awk '{print $1}' | sort -g | awk '
  { v[NR] = $1 } END { if (NR == 0) exit 1; m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                       printf "median SSIM over %d mails: %.4f (goal >= 0.90)\n", NR, m }'
echo "pictures: $out/view/<mail>.png and $out/chromium/<mail>.png"
