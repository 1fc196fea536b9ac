"""The program as the Debian package installs it, in its window over an emulated chip: it
lists the chip, and a click and a change write FTDI's pair into the chip's EEPROM. Run by
debian/tests/installed-program (autopkgtest, tests/package/package_test.sh and
scripts/test-arm64.sh) with RARIZOZ_APP=/usr/bin/rarizoz and the packaged emulator."""

import os
import unittest

import harness
from test_change import BUTTON1, DONE


class InstalledProgramTest(harness.AppTestCase):
    def test_lists_a_chip_with_a_maker_s_pair(self):
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", chip)])
        self.assertEqual(app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])

    def test_a_click_and_a_change_write_ftdi_s_pair(self):
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000002")
        with open(chip, "rb") as f:
            before = f.read()
        app = self.launch([("FT232R", chip)])
        self.assertEqual(app.wait_rows(1), [("Gerät 1", "MU000002", "Muster Adapter")])

        app.click_row(0)
        harness.wait_for(lambda: (app.box_under("Vendor ID"), app.box_under("Product ID"))
                         == ("1209", "0001"), what="the chip's IDs in the boxes")
        app.press(BUTTON1)
        app.answer("&Ja")
        self.assertEqual(app.answer("OK").text, DONE)

        with open(chip, "rb") as f:
            after = f.read()
        self.assertEqual(after[2:6], bytes([0x03, 0x04, 0x01, 0x60]))
        self.assertEqual(int.from_bytes(after[-2:], "little"), harness.eeprom_checksum(after))
        backups = os.path.join(self.state_home(), "rarizoz", "backups")
        saved = [os.path.join(backups, name) for name in os.listdir(backups)]
        self.assertEqual(len(saved), 1, saved)
        with open(saved[0], "rb") as f:
            self.assertEqual(f.read(), before, "the backup holds the image as it was")


if __name__ == "__main__":
    unittest.main(verbosity=2)
