"""The program as the Debian package installs it lists an emulated chip in its window.
Run by tests/package/package_test.sh with RARIZOZ_APP=/usr/bin/rarizoz."""

import unittest

import harness


class InstalledProgramTest(harness.AppTestCase):
    def test_lists_a_chip_with_a_maker_s_pair(self):
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", chip)])
        self.assertEqual(app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
