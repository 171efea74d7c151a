#!/usr/bin/env python3
"""Checks that every BMP picture in a folder has a PNG beside it holding the same pixels.

Usage: check_png_pairs.py FOLDER

The pictures the replay tools leave (snapshots zynNNNN.bmp, screenshots screenNNNN.bmp) are
24-bit bottom-up BMPs; each NAME.bmp must have NAME.png: 8-bit RGB, not interlaced, every
chunk's CRC right, top row first, and pixel for pixel the BMP's. The PNG is decoded here with
nothing but zlib, apart from the encoder that wrote it (libpng natively, the Windows Imaging
Component under Wine). A folder without any BMP fails too: there would be nothing checked.
"""
import pathlib
import struct
import sys
import zlib


class Bad(Exception):
    pass


def bmp_rows(data):
    """The picture's rows, top first, each as red, green, blue bytes."""
    if len(data) < 54 or data[:2] != b"BM":
        raise Bad("not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if width <= 0 or height <= 0 or planes != 1 or bits != 24 or compression != 0:
        raise Bad(f"not a 24-bit bottom-up BMP ({width} x {height}, {bits} bits, compression {compression})")
    stride = (width * 3 + 3) & ~3
    if offset + stride * height > len(data):
        raise Bad("the BMP ends before its pixels do")
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        row = bytearray(data[start:start + width * 3])
        row[0::3], row[2::3] = row[2::3], row[0::3]
        rows.append(bytes(row))
    return width, height, rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(kind, row, prior):
    """One scan line without its filter (3 bytes a pixel)."""
    if kind == 0:
        return row
    out = bytearray(row)
    n = len(out)
    if kind == 1:
        for i in range(3, n):
            out[i] = (out[i] + out[i - 3]) & 0xFF
    elif kind == 2:
        for i in range(n):
            out[i] = (out[i] + prior[i]) & 0xFF
    elif kind == 3:
        for i in range(n):
            left = out[i - 3] if i >= 3 else 0
            out[i] = (out[i] + ((left + prior[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(n):
            if i >= 3:
                out[i] = (out[i] + paeth(out[i - 3], prior[i], prior[i - 3])) & 0xFF
            else:
                out[i] = (out[i] + prior[i]) & 0xFF
    else:
        raise Bad(f"unknown filter type {kind}")
    return bytes(out)


def png_rows(data):
    """The picture's rows, top first, each as red, green, blue bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Bad("no PNG signature")
    at, header, idat, kinds = 8, None, [], []
    while True:
        if at + 12 > len(data):
            raise Bad("the PNG ends inside a chunk, or before IEND")
        length, = struct.unpack_from(">I", data, at)
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            raise Bad(f"chunk {kind!r} runs past the end of the file")
        crc, = struct.unpack_from(">I", data, at + 8 + length)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise Bad(f"chunk {kind!r} fails its CRC")
        kinds.append(kind)
        at += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if kinds[0] != b"IHDR" or len(header) != 13:
        raise Bad("IHDR is not the first chunk")
    width, height, depth, colour, compression, filtering, interlace = struct.unpack(">IIBBBBB", header)
    if (depth, colour, compression, filtering, interlace) != (8, 2, 0, 0, 0):
        raise Bad(f"not 8-bit RGB without interlace (depth {depth}, colour type {colour}, interlace {interlace})")
    raw = zlib.decompress(b"".join(idat))
    line = width * 3
    if len(raw) != height * (line + 1):
        raise Bad(f"the image data holds {len(raw)} bytes, {height * (line + 1)} expected")
    rows, prior = [], bytes(line)
    for y in range(height):
        start = y * (line + 1)
        prior = unfilter(raw[start], raw[start + 1:start + 1 + line], prior)
        rows.append(prior)
    return width, height, rows


def check(bmp):
    png = bmp.with_suffix(".png")
    if not png.exists():
        raise Bad(f"no {png.name} beside it")
    bw, bh, expected = bmp_rows(bmp.read_bytes())
    pw, ph, got = png_rows(png.read_bytes())
    if (pw, ph) != (bw, bh):
        raise Bad(f"{png.name} is {pw} x {ph}, the BMP {bw} x {bh}")
    for y, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            x = next(i for i in range(len(a)) if a[i] != b[i]) // 3
            raise Bad(f"{png.name} differs first at ({x}, {y}): {a[3 * x:3 * x + 3].hex()}, "
                      f"the BMP {b[3 * x:3 * x + 3].hex()}")
    return bw, bh


def main(folder):
    pictures = sorted(pathlib.Path(folder).glob("*.bmp"))
    if not pictures:
        print(f"no BMP picture in {folder}", file=sys.stderr)
        return 1
    failures = 0
    for bmp in pictures:
        try:
            width, height = check(bmp)
            print(f"{bmp.name}: {width} x {height}, the PNG holds the same pixels")
        except (Bad, zlib.error, OSError, struct.error) as e:
            print(f"{bmp}: {e}", file=sys.stderr)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
