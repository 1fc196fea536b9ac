"""The real binary as a native Wayland client of a headless Weston: the window maps, lists
the emulated chips, and its title bar offers minimise and close but no maximise.

Run inside tests/e2e/session.sh with RARIZOZ_E2E_DISPLAY=wayland. RARIZOZ_PLAIN_WINDOW names
a plain Qt window (the benchmarks' baseline window), which takes the title bar Qt itself
draws on Wayland: minimise, maximise and close whatever the window's flags say.

How the title bar is read. Weston's screenshooter photographs the whole output. Weston here
shows a plain background and no panel, so the window is the box of every pixel that differs
from the background colour. The buttons sit at the right end of the title bar: in the top 30
rows of the box, the last 100 columns, two pixels in from the edges. In that strip every
pixel far from the strip's most frequent colour is ink, and the ink falls into connected
shapes, each sorted by its outline: a flat bar (minimise), a shape whose middle is inked (the
cross of close), or a hollow box whose rim is inked all round (maximise). The same reading of
the plain window's title bar, made the same way, must find its maximise box; the tool's must
find the bar and the cross and no box."""

import collections
import os
import subprocess
import tempfile
import time
import unittest

from PIL import Image

import harness

PLAIN_TITLE = "VIR / UVE Rarizoz baseline"
TITLE_ROWS = 30
BUTTON_COLUMNS = 100
INK = 40


def screenshot():
    """The whole output as Weston shows it now."""
    with tempfile.TemporaryDirectory(prefix="rarizoz-shot-") as folder:
        subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)
        (name,) = os.listdir(folder)
        with Image.open(os.path.join(folder, name)) as image:
            return image.convert("RGB")


def window_box(image):
    """(left, top, right, bottom) of everything that is not the background, or None."""
    background = image.getpixel((0, 0))
    mask = Image.new("L", image.size)
    mask.putdata([0 if pixel == background else 255 for pixel in image.getdata()])
    return mask.getbbox()


def settled_window():
    """A screenshot and the window's box, once a window is there and two shots agree."""
    last = []

    def same_twice():
        image = screenshot()
        box = window_box(image)
        agreed = box is not None and last and last[0][1] == box and \
            list(last[0][0].getdata()) == list(image.getdata())
        last[:] = [(image, box)]
        return (image, box) if agreed else None

    return harness.wait_for(same_twice, interval=0.3, what="a settled window on screen")


def shapes(image, box):
    """The ink shapes at the right end of the title bar, each 'bar', 'cross' or 'box'."""
    left, top, right, _ = box
    strip = image.crop((right - BUTTON_COLUMNS, top + 2, right - 2, top + TITLE_ROWS))
    width, height = strip.size
    pixels = strip.load()
    background = collections.Counter(strip.getdata()).most_common(1)[0][0]

    def inked(x, y):
        return max(abs(a - b) for a, b in zip(pixels[x, y], background)) > INK

    seen = set()
    found = []
    for y in range(height):
        for x in range(width):
            if (x, y) in seen or not inked(x, y):
                continue
            shape, todo = set(), [(x, y)]
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                shape.add((px, py))
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        q = (px + dx, py + dy)
                        if 0 <= q[0] < width and 0 <= q[1] < height and q not in seen \
                                and inked(*q):
                            seen.add(q)
                            todo.append(q)
            found.append(shape)
    kinds = []
    for shape in found:
        xs = [p[0] for p in shape]
        ys = [p[1] for p in shape]
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        w, h = x1 - x0 + 1, y1 - y0 + 1
        if w < 5 and h < 5:
            continue  # a speck of antialiasing
        if h <= 4:
            kinds.append("bar")
            continue
        rim = [(x, y0) for x in range(x0, x1 + 1)] + [(x, y1) for x in range(x0, x1 + 1)] + \
              [(x0, y) for y in range(y0, y1 + 1)] + [(x1, y) for y in range(y0, y1 + 1)]
        rim_inked = sum(p in shape for p in rim) / len(rim)
        middle = ((x0 + x1) // 2, (y0 + y1) // 2)
        if middle in shape:
            kinds.append("cross")
        elif rim_inked >= 0.7:
            kinds.append("box")
        else:
            kinds.append("other")
    return sorted(kinds)


class WaylandTest(harness.AppTestCase):
    def title_bar_of_the_window_on_screen(self):
        image, box = settled_window()
        return shapes(image, box)

    def test_the_reading_finds_the_maximise_box_of_the_title_bar_qt_draws(self):
        plain = subprocess.Popen([os.environ["RARIZOZ_PLAIN_WINDOW"]], start_new_session=True)
        try:
            harness.wait_for(lambda: harness.find_window(PLAIN_TITLE), what="the plain window")
            self.assertEqual(self.title_bar_of_the_window_on_screen(), ["bar", "box", "cross"])
        finally:
            plain.terminate()
            plain.wait(timeout=30)

    def test_the_window_runs_natively_lists_the_chips_and_offers_no_maximise(self):
        first = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        second = self.image("FT2232H", "1209", "0002", "Muster GmbH", "Muster Dual", "MU2232")
        app = self.launch([("FT232R", first), ("FT2232H", second)])
        self.assertEqual(app.wait_rows(3), [
            ("Gerät 1", "MU000001", "Muster Adapter"),
            ("Gerät 2", "MU2232A", "Muster Dual A"),
            ("Gerät 3", "MU2232B", "Muster Dual B"),
        ])
        image, box = settled_window()
        left, top, right, bottom = box
        # The client area at its size, with the title bar and a one-pixel edge around it.
        self.assertEqual((right - left, bottom - top), (409 + 2, 261 + 29 + 2))
        self.assertEqual(shapes(image, box), ["bar", "cross"])

    def test_the_title_bar_closes_the_window_as_beenden_does(self):
        app = self.launch([])
        app.press("Schließen")
        self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
