"""Photographs the real window, served chips by rarizoz-emulator, once its list
is filled and the first row is selected, its VID and PID shown. Run inside
tests/e2e/session.sh (scripts/screenshot.sh does):

    screenshot.py OUTPUT.png ROWS --chip TYPE=FILE...
"""

import os
import sys

import pyatspi
from PIL import ImageChops, ImageGrab

import harness


def grab(window):
    x, y, width, height = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=os.environ["DISPLAY"])


def main(argv):
    output, rows, args = argv[1], int(argv[2]), argv[3:]
    if len(args) % 2 or any(flag != "--chip" for flag in args[::2]):
        sys.exit(__doc__)
    chips = [tuple(spec.split("=", 1)) for spec in args[1::2]]
    app = harness.App(os.environ["RARIZOZ_APP"], os.environ["RARIZOZ_EMULATOR"], chips)
    try:
        app.wait_rows(rows)
        app.click_row(0)
        harness.wait_for(lambda: app.box_under("Product ID"), what="the first chip's IDs")
        window = app.window()
        # The list may be drawn a moment after the accessibility tree has its rows: take the
        # picture once two grabs in a row agree.
        last = grab(window)

        def settled():
            nonlocal last
            image = grab(window)
            same = image.size == last.size and ImageChops.difference(image, last).getbbox() is None
            last = image
            return image if same else None

        harness.wait_for(settled, interval=0.2, what="a steady picture").save(output)
    finally:
        app.close()


if __name__ == "__main__":
    main(sys.argv)
