#!/usr/bin/env python3
"""Draws the program's icons (32x32 PNG) into icons/. Run again after a change."""
import math
import os
import struct
import zlib

SIZE = 32


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(sum((list(p) for p in row), [])) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def disc(px, cx, cy, r, color, inner=0):
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if inner <= d <= r:
                px[y][x] = color


def line(px, x0, y0, x1, y1, width, color):
    for y in range(SIZE):
        for x in range(SIZE):
            vx, vy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x + 0.5 - x0) * vx + (y + 0.5 - y0) * vy) / (vx * vx + vy * vy)))
            if math.hypot(x + 0.5 - (x0 + t * vx), y + 0.5 - (y0 + t * vy)) <= width / 2:
                px[y][x] = color


def rect(px, x0, y0, x1, y1, color):
    for y in range(y0, y1):
        for x in range(x0, x1):
            px[y][x] = color


WHITE = (255, 255, 255, 255)
GREEN = (0, 170, 60, 255)
RED = (220, 30, 30, 255)
BLUE = (30, 100, 200, 255)
GREY = (150, 150, 150, 255)
AMBER = (240, 170, 0, 255)
DARK = (60, 60, 60, 255)


def ready():
    px = canvas(); disc(px, 16, 16, 14, BLUE); disc(px, 16, 16, 5, WHITE); return px


def passed():
    px = canvas(); disc(px, 16, 16, 14, GREEN); line(px, 9, 16, 14, 22, 4, WHITE); line(px, 14, 22, 23, 10, 4, WHITE); return px


def fail():
    px = canvas(); disc(px, 16, 16, 14, RED); line(px, 10, 10, 22, 22, 4, WHITE); line(px, 22, 10, 10, 22, 4, WHITE); return px


def warning():
    px = canvas()
    for y in range(3, 29):
        half = (y - 3) * 13 / 26
        for x in range(SIZE):
            if abs(x + 0.5 - 16) <= half:
                px[y][x] = AMBER
    rect(px, 15, 11, 18, 21, DARK); rect(px, 15, 23, 18, 26, DARK); return px


def search():
    px = canvas(); disc(px, 13, 13, 10, BLUE, inner=6); line(px, 20, 20, 28, 28, 5, BLUE); return px


def language_mark(px, chinese):
    # English: a blue bar at the foot; Chinese: a red bar with a gold dot.
    rect(px, 2, 27, 30, 31, RED if chinese else BLUE)
    if chinese:
        disc(px, 6, 29, 1.6, AMBER)


def update(color, chinese):
    px = canvas(); disc(px, 16, 13, 12, color)
    line(px, 16, 20, 16, 7, 4, WHITE); line(px, 16, 6, 10, 12, 4, WHITE); line(px, 16, 6, 22, 12, 4, WHITE)
    language_mark(px, chinese); return px


def quit_icon(chinese):
    px = canvas(); rect(px, 8, 3, 22, 24, DARK); rect(px, 10, 5, 20, 22, GREY); disc(px, 18, 14, 1.5, DARK)
    line(px, 22, 13, 29, 13, 3, RED); language_mark(px, chinese); return px


def yes(chinese):
    px = canvas(); line(px, 7, 13, 13, 20, 4, GREEN); line(px, 13, 20, 25, 6, 4, GREEN); language_mark(px, chinese); return px


def no(chinese):
    px = canvas(); line(px, 9, 5, 23, 21, 4, RED); line(px, 23, 5, 9, 21, 4, RED); language_mark(px, chinese); return px


def app():
    px = canvas(); rect(px, 4, 8, 28, 24, DARK); rect(px, 6, 10, 26, 22, BLUE)
    line(px, 10, 16, 22, 16, 3, WHITE); line(px, 18, 12, 22, 16, 3, WHITE); line(px, 18, 20, 22, 16, 3, WHITE); return px


ICONS = {
    "app": app(), "ready": ready(), "pass": passed(), "fail": fail(), "warning": warning(),
    "search": search(),
    "update_en": update(GREEN, False), "update_cn": update(GREEN, True),
    "update_disable_en": update(GREY, False), "update_disable_cn": update(GREY, True),
    "quit_en": quit_icon(False), "quit_cn": quit_icon(True),
    "yes_en": yes(False), "yes_cn": yes(True), "no_en": no(False), "no_cn": no(True),
}

if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    os.makedirs(here, exist_ok=True)
    for name, pixels in ICONS.items():
        png(os.path.join(here, name + ".png"), pixels)
