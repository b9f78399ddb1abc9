#!/usr/bin/env python3
"""Draws the editor's small status and tab icons as PNG files in resources/icons
(and, with "DIR --more", the emoji faces and the launch icons into DIR).

Run by hand when an icon changes; the PNGs are committed. Each icon is a
16x16 image: a coloured dot, or a short label in a 3x5 pixel font on a tinted
plate, so that no outside artwork is needed.
"""
import os
import struct
import sys
import zlib

FONT = {  # 3x5 glyphs, rows top to bottom, bits left to right
    'A': ['010', '101', '111', '101', '101'], 'B': ['110', '101', '110', '101', '110'],
    'C': ['011', '100', '100', '100', '011'], 'D': ['110', '101', '101', '101', '110'],
    'E': ['111', '100', '110', '100', '111'], 'F': ['111', '100', '110', '100', '100'],
    'G': ['011', '100', '101', '101', '011'], 'I': ['111', '010', '010', '010', '111'],
    'K': ['101', '110', '100', '110', '101'], 'L': ['100', '100', '100', '100', '111'],
    'M': ['101', '111', '111', '101', '101'], 'N': ['110', '101', '101', '101', '101'],
    'O': ['010', '101', '101', '101', '010'], 'P': ['110', '101', '110', '100', '100'],
    'R': ['110', '101', '110', '101', '101'], 'S': ['011', '100', '010', '001', '110'],
    'T': ['111', '010', '010', '010', '010'], 'U': ['101', '101', '101', '101', '111'],
    'W': ['101', '101', '111', '111', '101'], 'X': ['101', '101', '010', '101', '101'],
    'Y': ['101', '101', '010', '010', '010'], 'Z': ['111', '001', '010', '100', '111'],
    '1': ['010', '110', '010', '010', '111'], '8': ['111', '101', '111', '101', '111'],
    '-': ['000', '000', '111', '000', '000'], '+': ['000', '010', '111', '010', '000'],
}


def png(path, w, h, pixels):
    raw = b''.join(b'\x00' + bytes(sum((list(p) for p in pixels[y * w:(y + 1) * w]), []))
                   for y in range(h))
    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def canvas(w=16, h=16):
    return [(0, 0, 0, 0)] * (w * h)


def dot(colour, w=16, h=16):
    px = canvas(w, h)
    cx, cy, r = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2 - 2
    for y in range(h):
        for x in range(w):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r:
                px[y * w + x] = colour + (255,)
            elif d <= r + 1:
                px[y * w + x] = (40, 40, 40, 255)
    return px


def label(text, ink, plate, w=16, h=16):
    px = canvas(w, h)
    for y in range(2, h - 2):
        for x in range(0, w):
            px[y * w + x] = plate + (255,)
    width = 4 * len(text) - 1
    x0 = max((w - width) // 2, 0)
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, b in enumerate(bits):
                x, y = x0 + 4 * i + col, 5 + row
                if b == '1' and x < w:
                    px[y * w + x] = ink + (255,)
    return px


def cross(colour, w=16, h=16):
    px = canvas(w, h)
    for i in range(3, 13):
        for d in (0, 1):
            for x, y in ((i + d, i), (15 - i - d, i)):
                if 0 <= x < w:
                    px[y * w + x] = colour + (255,)
    return px


def flag(stripes, vertical):
    w, h = 16, 12
    px = canvas(w, h)
    n = len(stripes)
    for y in range(h):
        for x in range(w):
            k = (x * n // w) if vertical else (y * n // h)
            px[y * w + x] = stripes[k] + (255,)
    return w, h, px


def main(out):
    os.makedirs(out, exist_ok=True)
    dark, light = (30, 30, 30), (236, 228, 205)
    icons = {
        'pt_rouge.png': dot((220, 30, 30)), 'pt_vert.png': dot((30, 180, 60)),
        'pt_bleu.png': dot((40, 80, 220)),
        'ascii.png': label('A', dark, light), 'iso1.png': label('I1', dark, light),
        'utf8.png': label('U8', dark, light), 'dos.png': label('DOS', dark, light),
        'unx.png': label('UNX', dark, light), 'awm.png': label('W', dark, (190, 230, 190)),
        'llm.png': label('L', dark, light), 'ins.png': label('INS', dark, light),
        'repl.png': label('REP', (160, 20, 20), light), 'zip.png': label('Z', dark, (200, 220, 250)),
        'crypt.png': label('K', dark, (250, 210, 160)), 'zipcrypt.png': label('ZK', dark, (250, 210, 160)),
        'std.png': label('-', dark, light), 'nsp.png': label('SP', (120, 120, 120), light),
        'ml.png': label('M', dark, light), 'croix.png': cross((90, 90, 90)),
        'plus.png': label('+', dark, light),
    }
    for name, px in icons.items():
        png(os.path.join(out, name), 16, 16, px)
    flags = {
        'frflag.png': ([(0, 85, 164), (255, 255, 255), (239, 65, 53)], True),
        'itflag.png': ([(0, 146, 70), (255, 255, 255), (206, 43, 55)], True),
        'geflag.png': ([(0, 0, 0), (221, 0, 0), (255, 206, 0)], False),
        'spflag.png': ([(170, 21, 27), (241, 191, 0), (241, 191, 0), (170, 21, 27)], False),
        'ptflag.png': ([(0, 102, 0), (0, 102, 0), (255, 0, 0), (255, 0, 0), (255, 0, 0)], True),
        'ukflag.png': ([(1, 33, 105), (255, 255, 255), (200, 16, 46), (255, 255, 255), (1, 33, 105)], False),
    }
    for name, (stripes, vertical) in flags.items():
        w, h, px = flag(stripes, vertical)
        png(os.path.join(out, name), w, h, px)


if __name__ == '__main__' and '--more' not in sys.argv:
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'resources', 'icons'))


def face(colour, mouth, eyes, w=32, h=32):
    """A round emoji face: a coloured disc, two eyes and a mouth shape."""
    px = dot(colour, w, h)
    ink = (30, 20, 10, 255)
    for ex in (11, 20):
        for dy in range(eyes):
            for dx in range(2):
                px[(11 + dy) * w + ex + dx] = ink
    for x in range(10, 22):
        y = {'smile': 21 + (1 if 12 < x < 19 else 0), 'flat': 21,
             'frown': 22 - (1 if 12 < x < 19 else 0), 'open': 21}[mouth]
        px[y * w + x] = ink
        if mouth == 'open':
            px[(y + 1) * w + x] = ink
    return px


def emoji(out):
    colours = [(250, 210, 40), (250, 160, 40), (240, 110, 90), (120, 200, 90),
               (90, 170, 240), (190, 120, 230), (230, 230, 230), (250, 190, 120)]
    mouths = ['smile', 'flat', 'frown', 'open']
    for i in range(32):
        name = 'e%d%d%d.png' % (2, 0 + i // 8, i % 8)
        px = face(colours[i % 8], mouths[(i // 8) % 4], 2 + (i % 3))
        png(os.path.join(out, name), 32, 32, px)


def big_icon(out, size, name):
    px = canvas(size, size)
    for y in range(size):
        for x in range(size):
            edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
            px[y * size + x] = (40, 40, 60, 255) if edge else (170, 151, 109, 255)
    # three text lines on the page
    for row in range(3):
        y0 = size // 4 + row * size // 5
        for y in range(y0, y0 + max(2, size // 16)):
            for x in range(size // 5, size - size // 5 - (row * size // 8)):
                px[y * size + x] = (20, 20, 20, 255)
    png(os.path.join(out, name), size, size, px)


if __name__ == '__main__' and len(sys.argv) > 2 and sys.argv[2] == '--more':
    emoji(sys.argv[1])
    big_icon(sys.argv[1], 32, 'icone.png')
    big_icon(sys.argv[1], 48, 'icone-48.png')
