"""The real binary follows the emulated bus: a chip plugged in is listed after
the settling wait, with "Bitte warten..." shown meanwhile; a chip unplugged
leaves the list after the short wait; "Beenden" during a wait ends the program
once the wait is over."""

import time
import unittest

import harness

BUSY = "Bitte warten..."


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
