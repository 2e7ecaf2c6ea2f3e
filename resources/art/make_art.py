#!/usr/bin/env python3
"""Makes Keystrand's icons and main-screen picture from the pixel sources below.

    python3 make_art.py [output folder]      (default: the folder of this script)

Writes icon103.ico (32 x 32 and 16 x 16), icon104.ico to icon107.ico (16 x 16, one per state:
idle, playing, choosing target, recording) and bitmap117.bmp (140 x 126). Everything is 4 bits per
pixel over the 16-colour palette below, uncompressed, so the phone draws it without conversion.

Each picture is a grid of characters, one per pixel; PALETTE says which colour each character is.
In icons "." is transparent (AND mask set). Change a grid, run the script, commit both.
Standard library only.
"""

import os
import struct
import sys

# The 16 colours of the phone's standard palette: character -> (index, (red, green, blue)).
PALETTE = {
    "k": (0, (0, 0, 0)),  # black
    "m": (1, (128, 0, 0)),  # maroon
    "g": (2, (0, 128, 0)),  # green
    "o": (3, (128, 128, 0)),  # olive
    "n": (4, (0, 0, 128)),  # navy
    "p": (5, (128, 0, 128)),  # purple
    "t": (6, (0, 128, 128)),  # teal
    "s": (7, (192, 192, 192)),  # silver
    "d": (8, (128, 128, 128)),  # dark grey
    "r": (9, (255, 0, 0)),  # red
    "G": (10, (0, 255, 0)),  # lime
    "y": (11, (255, 255, 0)),  # yellow
    "b": (12, (0, 0, 255)),  # blue
    "P": (13, (255, 0, 255)),  # fuchsia
    "c": (14, (0, 255, 255)),  # aqua
    "w": (15, (255, 255, 255)),  # white
}
TRANSPARENT = "."

# ---- 16 x 16 state icons, drawn at the top of the screen over whatever program is in front,
# so each has a dark outline that shows on light and dark screens alike.

IDLE = """
................
.....kkkkkk.....
...kkggggggkk...
..kggGGGGGGggk..
..kgGGGGGGGGgk..
.kgGGGGGGGGGGgk.
.kgGGGGGGGGwGgk.
.kgGGGGGGGwwGgk.
.kgGwGGGGwwGGgk.
.kgGwwGGwwGGGgk.
.kgGGwwwwGGGGgk.
..kgGGwwGGGGgk..
..kggGGGGGGggk..
...kkggggggkk...
.....kkkkkk.....
................
"""

PLAYING = """
................
.....kkkkkk.....
...kknnnnnnkk...
..knnbbbbbbnnk..
..knbbwbbbbbnk..
.knbbbwwbbbbbnk.
.knbbbwwwbbbbnk.
.knbbbwwwwbbbnk.
.knbbbwwwwwbbnk.
.knbbbwwwwbbbnk.
.knbbbwwwbbbbnk.
..knbbwwbbbbnk..
..knnbwbbbbnnk..
...kknnnnnnkk...
.....kkkkkk.....
................
"""

CHOOSING_TARGET = """
.......kk.......
.....kkkkkk.....
...kkyykkyykk...
..kyyyykkyyyyk..
..kyykkkkkkyyk..
.kyykywkkwykyyk.
.kykywwkkwwykyk.
kkkkkkkrrkkkkkkk
kkkkkkkrrkkkkkkk
.kykywwkkwwykyk.
.kyykywkkwykyyk.
..kyykkkkkkyyk..
..kyyyykkyyyyk..
...kkyykkyykk...
.....kkkkkk.....
.......kk.......
"""

RECORDING = """
................
.....kkkkkk.....
...kkmmmmmmkk...
..kmmrrrrrrmmk..
..kmrrwwrrrrmk..
.kmrrwwrrrrrrmk.
.kmrwwrrrrrrrmk.
.kmrwrrrrrrrrmk.
.kmrrrrrrrrrrmk.
.kmrrrrrrrrrrmk.
.kmrrrrrrrrrrmk.
..kmrrrrrrrrmk..
..kmmrrrrrrmmk..
...kkmmmmmmkk...
.....kkkkkk.....
................
"""

# ---- The application icon: a key cap with a red recording dot.

APP_16 = """
................
.kkkkkkkkkkkkkk.
.kwwwwwwwwwwwsk.
.kwrrssssssssdk.
.kwrrssssssssdk.
.kwssssssssssdk.
.kwssskksskksdk.
.kwssskkskkssdk.
.kwssskkkksssdk.
.kwssskkkssssdk.
.kwssskkkksssdk.
.kwssskkskkssdk.
.kwssskksskksdk.
.kwdddddddddddk.
.kkkkkkkkkkkkkk.
................
"""

APP_32 = """
................................
................................
................................
..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..
..kwwwwwwwwwwwwwwwwwwwwwwwwwsk..
..kwwssssssssssssssssssssssddk..
..kwwssmmmsssssssssssssssssddk..
..kwwsmrrrmssssssssssssssssddk..
..kwwsmrwrmssssssssssssssssddk..
..kwwsmrrrmssssssssssssssssddk..
..kwwssmmmsssssssssssssssssddk..
..kwwsssssssskkkssssskkksssddk..
..kwwsssssssskkksssskkkssssddk..
..kwwsssssssskkkssskkksssssddk..
..kwwsssssssskkksskkkssssssddk..
..kwwsssssssskkkskkksssssssddk..
..kwwsssssssskkkkkkssssssssddk..
..kwwsssssssskkkkksssssssssddk..
..kwwsssssssskkkkkkssssssssddk..
..kwwsssssssskkkskkksssssssddk..
..kwwsssssssskkksskkkssssssddk..
..kwwsssssssskkkssskkksssssddk..
..kwwsssssssskkksssskkkssssddk..
..kwwsssssssskkkssssskkksssddk..
..kwwssssssssssssssssssssssddk..
..kwwssssssssssssssssssssssddk..
..kwwssssssssssssssssssssssddk..
..kwdddddddddddddddddddddddddk..
..kddddddddddddddddddddddddddk..
..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..
................................
................................
"""

# ---- The main-screen picture, 140 x 126. The title (red) and version (blue) lines are drawn
# over its lower half, from rows 63 and 94, so that half is kept light and quiet.

KEY = """
kkkkkkkkkkkkkkkkkkkk
kwwwwwwwwwwwwwwwwwsk
kwwwwwwwwwwwwwwwwssk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwwsssssssssssssssdk
kwdddddddddddddddddk
kddddddddddddddddddk
kkkkkkkkkkkkkkkkkkkk
"""

# Legends of the key caps, 7 x 9, drawn in black on a cap.
LEGENDS = {
    "K": """
kk...kk
kk..kk.
kk.kk..
kkkk...
kkk....
kkkk...
kk.kk..
kk..kk.
kk...kk
""",
    "E": """
kkkkkkk
kk.....
kk.....
kk.....
kkkkkk.
kk.....
kk.....
kk.....
kkkkkkk
""",
    "Y": """
kk...kk
kk...kk
.kk.kk.
..kkk..
...k...
...k...
...k...
...k...
...k...
""",
    "1": """
...kk..
..kkk..
.kkkk..
...kk..
...kk..
...kk..
...kk..
...kk..
.kkkkkk
""",
    "2": """
.kkkkk.
kk...kk
.....kk
....kk.
...kk..
..kk...
.kk....
kk.....
kkkkkkk
""",
    "3": """
.kkkkk.
kk...kk
.....kk
.....kk
..kkkk.
.....kk
.....kk
kk...kk
.kkkkk.
""",
    "*": """
.......
...k...
k..k..k
.k.k.k.
..kkk..
.k.k.k.
k..k..k
...k...
.......
""",
    "#": """
.k...k.
.k...k.
kkkkkkk
.k...k.
.k...k.
.k...k.
kkkkkkk
.k...k.
.k...k.
""",
}

# The recording dot beside the keys, 17 x 17.
DOT = """
......kkkkk......
....kkmmmmmkk....
...kmmrrrrrmmk...
..kmrrrrrrrrrmk..
.kmrrwwrrrrrrrmk.
.kmrwwrrrrrrrrmk.
kmrrwrrrrrrrrrrmk
kmrrrrrrrrrrrrrmk
kmrrrrrrrrrrrrrmk
kmrrrrrrrrrrrrrmk
kmrrrrrrrrrrrrrmk
.kmrrrrrrrrrrrmk.
.kmrrrrrrrrrrrmk.
..kmrrrrrrrrrmk..
...kmmrrrrrmmk...
....kkmmmmmkk....
......kkkkk......
"""

# The play mark on the last key, 7 x 9.
PLAY = """
kk.....
kkkk...
kkkkkk.
kkkkkkk
kkkkkkk
kkkkkkk
kkkkkk.
kkkk...
kk.....
"""

PICTURE_WIDTH = 140
PICTURE_HEIGHT = 126


def grid(source):
    rows = [row for row in source.strip("\n").split("\n")]
    width = max(len(row) for row in rows)
    return [row.ljust(width, TRANSPARENT) for row in rows]


def check(name, rows, width, height):
    if len(rows) != height or any(len(row) != width for row in rows):
        sizes = sorted({len(row) for row in rows})
        raise SystemExit(f"{name}: {len(rows)} rows of {sizes} pixels, want {height} of {width}")
    for row in rows:
        for ch in row:
            if ch != TRANSPARENT and ch not in PALETTE:
                raise SystemExit(f"{name}: unknown colour {ch!r}")


def palette_bytes():
    colours = sorted(PALETTE.values())
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for _, (r, g, b) in colours)


def pack_4bit(rows):
    """Bottom-up rows of 4-bit indexes, each row padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray()
        indexes = [PALETTE[ch][0] if ch in PALETTE else 0 for ch in row]
        if len(indexes) % 2:
            indexes.append(0)
        for i in range(0, len(indexes), 2):
            line.append(indexes[i] << 4 | indexes[i + 1])
        line.extend(b"\0" * (-len(line) % 4))
        out += line
    return bytes(out)


def pack_mask(rows):
    """Bottom-up 1-bit AND mask, set where the pixel is transparent, rows padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray((len(row) + 7) // 8)
        for x, ch in enumerate(row):
            if ch == TRANSPARENT:
                line[x // 8] |= 0x80 >> (x % 8)
        line.extend(b"\0" * (-len(line) % 4))
        out += line
    return bytes(out)


def info_header(width, height, image_bytes):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_bytes, 0, 0, 16, 0)


def icon_file(images):
    """An .ico file of 16-colour images, each (rows)."""
    entries = []
    data = []
    offset = 6 + 16 * len(images)
    for rows in images:
        size = len(rows)
        pixels = pack_4bit(rows)
        mask = pack_mask(rows)
        # In an icon the height counts both the colour image and the mask.
        body = info_header(size, size * 2, len(pixels) + len(mask)) + palette_bytes() + pixels + mask
        entries.append(struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(body), offset))
        data.append(body)
        offset += len(body)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(data)


def bitmap_file(rows):
    pixels = pack_4bit(rows)
    header_size = 14 + 40 + 16 * 4
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    return file_header + info_header(len(rows[0]), len(rows), len(pixels)) + palette_bytes() + pixels


class Canvas:
    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, self.height)):
            for x in range(max(x0, 0), min(x1, self.width)):
                self.pixels[y][x] = colour

    def sprite(self, x0, y0, source):
        for dy, row in enumerate(grid(source)):
            for dx, ch in enumerate(row):
                if ch != TRANSPARENT and 0 <= x0 + dx < self.width and 0 <= y0 + dy < self.height:
                    self.pixels[y0 + dy][x0 + dx] = ch

    def rows(self):
        return ["".join(row) for row in self.pixels]


def picture():
    canvas = Canvas(PICTURE_WIDTH, PICTURE_HEIGHT, "w")
    # Upper half: a teal panel with two rows of key caps and the recording dot.
    canvas.rect(0, 0, 140, 60, "t")
    canvas.rect(0, 0, 140, 2, "n")
    canvas.rect(0, 58, 140, 60, "n")
    for x in range(0, 140, 4):
        canvas.rect(x, 2, x + 2, 3, "c")
    keys_top = ["K", "E", "Y", None]
    keys_bottom = ["1", "2", "3", "PLAY"]
    left = 10
    for i, legend in enumerate(keys_top):
        x = left + i * 24
        if legend is None:
            canvas.sprite(x + 1, 6, DOT)
            continue
        canvas.sprite(x, 6, KEY)
        canvas.sprite(x + 6, 10, LEGENDS[legend])
    for i, legend in enumerate(keys_bottom):
        x = left + i * 24
        canvas.sprite(x, 31, KEY)
        canvas.sprite(x + 6, 35, PLAY if legend == "PLAY" else LEGENDS[legend])
    # A tape of recorded key strokes running to the right.
    canvas.rect(106, 12, 134, 52, "n")
    canvas.rect(108, 14, 132, 50, "w")
    for y, length in zip(range(17, 48, 5), [18, 12, 20, 9, 16, 14, 6]):
        canvas.rect(111, y, 111 + length, y + 2, "d")
    canvas.rect(111, 17, 114, 19, "r")
    # Lower half: light, with a thin frame, for the title and version lines.
    canvas.rect(0, 60, 140, 126, "w")
    canvas.rect(0, 124, 140, 126, "n")
    canvas.rect(0, 60, 1, 126, "s")
    canvas.rect(139, 60, 140, 126, "s")
    canvas.rect(20, 91, 120, 92, "s")
    return canvas.rows()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    icons = {
        103: [("APP_32", APP_32, 32), ("APP_16", APP_16, 16)],
        104: [("IDLE", IDLE, 16)],
        105: [("PLAYING", PLAYING, 16)],
        106: [("CHOOSING_TARGET", CHOOSING_TARGET, 16)],
        107: [("RECORDING", RECORDING, 16)],
    }
    for number, images in icons.items():
        rows_list = []
        for name, source, size in images:
            rows = grid(source)
            check(name, rows, size, size)
            rows_list.append(rows)
        with open(os.path.join(folder, f"icon{number}.ico"), "wb") as out:
            out.write(icon_file(rows_list))
    rows = picture()
    check("picture", rows, PICTURE_WIDTH, PICTURE_HEIGHT)
    with open(os.path.join(folder, "bitmap117.bmp"), "wb") as out:
        out.write(bitmap_file(rows))


if __name__ == "__main__":
    main()
