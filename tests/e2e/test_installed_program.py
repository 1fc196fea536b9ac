"""The program as the Debian package installs it lists an emulated chip in its window.
Run by tests/package/package_test.sh with RARIZOZ_APP=/usr/bin/rarizoz."""

import os
import tempfile
import unittest

import harness

APP = os.environ["RARIZOZ_APP"]
EMULATOR = os.environ["RARIZOZ_EMULATOR"]


class InstalledProgramTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="rarizoz-package-")
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.close()
        self.dir.cleanup()

    def test_lists_a_chip_with_a_maker_s_pair(self):
        image = os.path.join(self.dir.name, "chip.bin")
        harness.make_image(EMULATOR, "FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter",
                           "MU000001", image)
        self.app = harness.App(APP, EMULATOR, [("FT232R", image)])
        self.assertEqual(self.app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
