"""The program as the Debian package installs it lists an emulated chip in its window.
Run by tests/package/package_test.sh with RARIZOZ_APP=/usr/bin/rarizoz."""

import os
import tempfile
import unittest

import harness


class InstalledProgramTest(unittest.TestCase):
    def test_lists_a_chip_with_a_maker_s_pair(self):
        emulator = os.environ["RARIZOZ_EMULATOR"]
        folder = self.enterContext(tempfile.TemporaryDirectory(prefix="rarizoz-package-"))
        image = os.path.join(folder, "chip.bin")
        harness.make_image(emulator, "FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter",
                           "MU000001", image)
        app = harness.App(os.environ["RARIZOZ_APP"], emulator, [("FT232R", image)])
        self.addCleanup(app.close)
        self.assertEqual(app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
