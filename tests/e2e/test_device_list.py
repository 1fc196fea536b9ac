"""The real binary in a real window lists emulated chips, re-lists on
"Aktualisieren" and ends with status 0 on "Beenden"."""

import unittest

import harness


class DeviceListTest(harness.AppTestCase):
    def test_lists_every_chip_with_maker_pairs_and_both_channels(self):
        custom = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        default = self.image("FT232R", "0403", "6001", "FTDI", "FT232R USB UART", "A1B2C3D4")
        dual = self.image("FT2232H", "1209", "0002", "Muster GmbH", "Muster Dual", "MU2232")
        bm = self.image("FT232BM", "abcd", "1234", "Muster GmbH", "Muster BM", "MUBM01")
        app = self.launch([("FT232R", custom), ("FT232R", default), ("FT2232H", dual),
                           ("FT232BM", bm)])
        self.assertEqual(app.wait_rows(5), [
            ("Gerät 1", "MU000001", "Muster Adapter"),
            ("Gerät 2", "A1B2C3D4", "FT232R USB UART"),
            ("Gerät 3", "MU2232A", "Muster Dual A"),
            ("Gerät 4", "MU2232B", "Muster Dual B"),
            ("Gerät 5", "MUBM01", "Muster BM"),
        ])

    def test_no_chip_gives_an_empty_list(self):
        app = self.launch([])
        self.assertEqual(app.rows(), [])

    def test_aktualisieren_lists_a_chip_plugged_in_later(self):
        first = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", first)], control=True)
        app.wait_rows(1)
        later = self.image("FT232BM", "1209", "0003", "Muster GmbH", "Muster Later", "MU000003")
        app.send(f"plug FT232BM={later}")
        # "Aktualisieren" fills the list at once, also during the settling wait
        # that follows the plug.
        def relisted():
            app.press("Aktualisieren")
            rows = app.rows()
            return rows if len(rows) == 2 else None

        rows = harness.wait_for(relisted, what="the plugged chip in the list")
        self.assertEqual(rows[1], ("Gerät 2", "MU000003", "Muster Later"))

    def test_beenden_ends_the_program_with_status_0(self):
        app = self.launch([])
        app.press("Beenden")
        self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
