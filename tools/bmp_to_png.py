#!/usr/bin/env python3
"""Converts a 24-bit bottom-up BMP (as the golden-image tests write them) to PNG."""
import struct
import sys
import zlib


def convert(src, dst):
    data = open(src, "rb").read()
    width, height = struct.unpack("<ii", data[18:26])
    offset = struct.unpack("<I", data[10:14])[0]
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * row_bytes
        bgr = data[start:start + width * 3]
        rows.append(b"\0" + bytes(bgr[i + 2 - 2 * (i % 3)] for i in range(width * 3)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    open(dst, "wb").write(png + chunk(b"IEND", b""))


if __name__ == "__main__":
    convert(sys.argv[1], sys.argv[2])
