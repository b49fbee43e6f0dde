#!/usr/bin/env python3
"""Writes host/win32/ondrel_mail_desktop.ico from app/assets/brand/mark.svg.

The build does not run this; the .ico is kept in the tree. After changing the
brand mark, rerun it from the top of the tree and keep the result:

    python3 tools/make_windows_icon.py

It needs rsvg-convert (Debian package librsvg2-bin) to render the mark. The
icon holds one 32-bit RGBA PNG image for each size Windows asks for: 16, 24,
32, 48, 64, 128 and 256 pixels.
"""

import shutil
import struct
import subprocess
import sys
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)
ROOT = Path(__file__).resolve().parent.parent
SOURCE = ROOT / "app" / "assets" / "brand" / "mark.svg"
TARGET = ROOT / "host" / "win32" / "ondrel_mail_desktop.ico"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def render(size: int, renderer: str) -> bytes:
    png = subprocess.run(
        [renderer, "--format=png", f"--width={size}", f"--height={size}", str(SOURCE)],
        check=True,
        capture_output=True,
    ).stdout
    # An icon entry must be a PNG of exactly the size its directory entry
    # names, 8 bits per channel with alpha.
    if png[:8] != PNG_SIGNATURE or png[12:16] != b"IHDR":
        raise SystemExit(f"rsvg-convert gave no PNG for {size} px")
    width, height, depth, colour_type = struct.unpack(">IIBB", png[16:26])
    if (width, height) != (size, size) or depth != 8 or colour_type != 6:
        raise SystemExit(
            f"rendered {width}x{height}, depth {depth}, colour type {colour_type}; "
            f"wanted {size}x{size} RGBA"
        )
    return png


def pack(images: list[tuple[int, bytes]]) -> bytes:
    header = struct.pack("<HHH", 0, 1, len(images))
    directory = b""
    offset = len(header) + 16 * len(images)
    for size, png in images:
        # 256 is written as 0 in the one-byte width and height fields.
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + directory + b"".join(png for _, png in images)


def main() -> int:
    renderer = shutil.which("rsvg-convert")
    if not renderer:
        print("rsvg-convert not found: apt-get install librsvg2-bin", file=sys.stderr)
        return 1
    images = [(size, render(size, renderer)) for size in SIZES]
    TARGET.write_bytes(pack(images))
    print(f"wrote {TARGET.relative_to(ROOT)}: {len(images)} images, {TARGET.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
