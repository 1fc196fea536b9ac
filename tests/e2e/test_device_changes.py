"""The real binary follows the emulated bus: a chip plugged in is listed after
the settling wait, with "Bitte warten..." shown meanwhile; a chip unplugged
leaves the list after the short wait; a plug drops the selection a row click
made; "Beenden" during a wait ends the program once the wait is over."""

import time
import unittest

import harness

BUSY = "Bitte warten..."
BUTTON1 = "Ändern in FTDI\nVID / PID"
NO_SELECTION = "Markieren sie zuerst ein Device..."


def read(path):
    with open(path, "rb") as f:
        return f.read()


class DeviceChangesTest(harness.AppTestCase):
    def test_a_plugged_chip_is_listed_after_the_settling_wait(self):
        first = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", first)], control=True)
        self.assertEqual(app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])
        self.assertFalse(app.showing(BUSY))

        later = self.image("FT232BM", "1209", "0003", "Muster GmbH", "Muster Later", "MU000003")
        sent = time.monotonic()
        app.send(f"plug FT232BM={later}")
        harness.wait_for(lambda: app.showing(BUSY), what="the busy panel")
        self.assertEqual(len(app.rows()), 1, "listed only once the wait is over")

        rows = app.wait_rows(2)
        listed = time.monotonic()
        self.assertEqual(rows[1], ("Gerät 2", "MU000003", "Muster Later"))
        # The wait is 4000 ms of the tick counter, counted from when the uevent came.
        self.assertGreaterEqual(listed - sent, 3.9)
        harness.wait_for(lambda: not app.showing(BUSY), what="the busy panel to go")

    def test_an_unplugged_chip_leaves_the_list_after_the_short_wait(self):
        stays = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        leaves = self.image("FT2232H", "1209", "0002", "Muster GmbH", "Muster Dual", "MU2232")
        app = self.launch([("FT232R", stays), ("FT2232H", leaves)], control=True)
        app.wait_rows(3)

        sent = time.monotonic()
        app.send(f"unplug {leaves}")
        rows = app.wait_rows(1)
        gone = time.monotonic()
        self.assertEqual(rows, [("Gerät 1", "MU000001", "Muster Adapter")])
        self.assertGreaterEqual(gone - sent, 0.2)
        harness.wait_for(lambda: not app.showing(BUSY), what="the busy panel to go")

    def test_a_plug_after_a_row_click_drops_the_selection(self):
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        before = read(chip)
        app = self.launch([("FT232R", chip)], control=True)
        app.wait_rows(1)
        app.click_row(0)
        harness.wait_for(lambda: app.box_under("Vendor ID") == "1209", what="the chip's VID")

        later = self.image("FT232BM", "1209", "0003", "Muster GmbH", "Muster Later", "MU000003")
        app.send(f"plug FT232BM={later}")
        harness.wait_for(lambda: app.showing(BUSY), what="the busy panel")
        app.wait_rows(2)
        harness.wait_for(lambda: not app.showing(BUSY), what="the busy panel to go")
        # The boxes keep what the click read; the chip is no longer selected.
        self.assertEqual(app.box_under("Vendor ID"), "1209")

        app.press(BUTTON1)
        app.answer("&Ja")
        refused = app.answer("OK")
        self.assertEqual(refused.caption, "VIR/UVE Rarizoz")
        self.assertEqual(refused.text, NO_SELECTION)
        self.assertEqual(read(chip), before)

    def test_beenden_during_the_settling_wait_ends_the_program_after_it(self):
        app = self.launch([], control=True)
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        sent = time.monotonic()
        app.send(f"plug FT232R={chip}")
        harness.wait_for(lambda: app.showing(BUSY), what="the busy panel")
        app.press("Beenden")
        self.assertTrue(app.showing(BUSY), "the window stays for the rest of the wait")
        self.assertEqual(app.wait_exit(), 0)
        self.assertGreaterEqual(time.monotonic() - sent, 3.9)


if __name__ == "__main__":
    unittest.main(verbosity=2)
