#!/usr/bin/env python3
# Draws cutmarks369.png: the pictures of the cut-mark types in the cut-mark dialog's list, a
# strip of three 18 x 20 cells (off, type 1, type 2), 16 colours, magenta where it is
# see-through. Each cell is a small page with the marks the type prints: type 1 a filled square
# at the top left, type 2 a corner there; both corners at the top right and the bottom left.
# Run it from this folder after a change; the picture is kept in the repository.
import struct
import zlib

W, H, CELLS = 18, 20, 3
MAGENTA, WHITE, EDGE, SHADOW, BLACK = 0, 1, 2, 3, 4
PALETTE = [(255, 0, 255), (255, 255, 255), (112, 112, 112), (192, 192, 192), (0, 0, 0)]
PALETTE += [(0, 0, 0)] * (16 - len(PALETTE))

pixels = [[MAGENTA] * (W * CELLS) for _ in range(H)]


def put(cell, x, y, colour):
    pixels[y][cell * W + x] = colour


for cell in range(CELLS):
    # The page, its edge and a shadow to the lower right.
    for y in range(1, 19):
        for x in range(2, 16):
            put(cell, x, y, WHITE)
    for x in range(3, 17):
        put(cell, x, 19, SHADOW)
    for y in range(2, 20):
        put(cell, 16, y, SHADOW)
    for x in range(2, 16):
        put(cell, x, 1, EDGE)
        put(cell, x, 18, EDGE)
    for y in range(1, 19):
        put(cell, 2, y, EDGE)
        put(cell, 15, y, EDGE)
    if cell == 0:
        continue
    # Top right and bottom left: corners.
    for i in range(4):
        put(cell, 10 + i, 4, BLACK)
        put(cell, 13, 4 + i, BLACK)
        put(cell, 5, 12 + i, BLACK)
        put(cell, 5 + i, 15, BLACK)
    if cell == 1:
        for y in range(4, 7):
            for x in range(5, 8):
                put(cell, x, y, BLACK)
    else:
        for i in range(4):
            put(cell, 5 + i, 4, BLACK)
            put(cell, 5, 4 + i, BLACK)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b""
for row in pixels:
    packed = bytearray([0])  # no filter
    for x in range(0, len(row), 2):
        packed.append(row[x] << 4 | row[x + 1])
    rows += bytes(packed)
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", W * CELLS, H, 4, 3, 0, 0, 0))
png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
png += chunk(b"IDAT", zlib.compress(rows, 9))
png += chunk(b"IEND", b"")
with open("cutmarks369.png", "wb") as f:
    f.write(png)
