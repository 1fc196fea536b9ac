"""The real binary in a real window: a click on a chip's row shows its IDs, and
Button1 writes FTDI's defaults into its EEPROM and nothing else."""

import os
import stat
import unittest

import harness

BUTTON1 = "Ändern in FTDI\nVID / PID"
CONFIRMATION = ("Nach dem ändern der VID/PID funktioniert der Velquor Treiber \n"
                "nicht mehr unter Windows. Sie können jedoch den Standard Treiber von\n"
                "FTDI nutzen. \n"
                "Unter Linux wird das Device nach dem ändern der VID/PID ohne Modifikation \n"
                "des Treibers ftdi_sio nutzbar.\n"
                "\n"
                "Wollen sie das wirklich tun?")
DONE = ("VID/PID geändert!\n"
        "Die Änderung wird erst nach erneuten anschliessen des Gerätes sichtbar.\n"
        "Ab jetzt benötigen sie unter Windows den original FTDI Treiber.")
ALREADY_DEFAULT = "Die VID/PID ist bereits FTDI Standard..."
MARKER = b"USER-AREA-MARKER\x00\xff\x5a\xa5"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ChangeTest(harness.AppTestCase):
    def ids_shown(self):
        return (self.app.box_under("Vendor ID"), self.app.box_under("Product ID"))

    def press_button1_and_confirm(self):
        self.app.press(BUTTON1)
        confirmation = self.app.answer("&Ja")
        self.assertEqual(confirmation.caption, "Informationen")
        self.assertEqual(confirmation.text, CONFIRMATION)
        self.assertEqual(confirmation.buttons, ["Ja", "Nein"])
        self.assertTrue(confirmation.has_icon)

    def test_a_change_writes_only_the_ids_and_the_checksum(self):
        path = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001",
                          user_area=MARKER)
        before = read(path)
        self.assertIn(MARKER, before)
        self.launch([("FT232R", path)])
        self.assertEqual(self.app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])

        self.app.click_row(0)
        harness.wait_for(lambda: self.ids_shown() == ("1209", "0001"), what="the chip's IDs")

        self.press_button1_and_confirm()
        done = self.app.answer("OK")
        self.assertEqual(done.caption, "Informationen")
        self.assertEqual(done.text, DONE)
        self.assertEqual(done.buttons, ["OK"])
        self.assertTrue(done.has_icon)

        after = read(path)
        self.assertEqual(len(after), len(before))
        changed = [i for i in range(len(before)) if before[i] != after[i]]
        last_word = {len(before) - 2, len(before) - 1}
        self.assertTrue(set(changed) <= {2, 3, 4, 5} | last_word, changed)
        self.assertEqual(after[2:6], bytes([0x03, 0x04, 0x01, 0x60]))
        self.assertEqual(int.from_bytes(after[-2:], "little"), harness.eeprom_checksum(after))
        self.assertIn(MARKER, after)
        # The boxes go on showing what the selection read.
        self.assertEqual(self.ids_shown(), ("1209", "0001"))

        self.press_button1_and_confirm()
        already = self.app.answer("OK")
        self.assertEqual(already.caption, "VIR/UVE Rarizoz")
        self.assertEqual(already.text, ALREADY_DEFAULT)
        self.assertFalse(already.has_icon)
        self.assertEqual(read(path), after)

    def test_after_an_arrow_key_the_change_writes_only_the_chip_chosen_with_enter(self):
        first = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Eins", "MU000001")
        second = self.image("FT232R", "1209", "0002", "Muster GmbH", "Muster Zwei", "MU000002")
        first_before = read(first)
        self.launch([("FT232R", first), ("FT232R", second)])
        self.app.wait_rows(2)
        self.app.click_row(0)
        harness.wait_for(lambda: self.ids_shown() == ("1209", "0001"), what="the first chip's IDs")

        # The highlight moves on; the boxes no longer name a chip, and none is changed.
        self.app.key("Down")
        harness.wait_for(lambda: self.ids_shown() == ("", ""), what="empty boxes")
        self.press_button1_and_confirm()
        self.assertEqual(self.app.answer("OK").text, "Markieren sie zuerst ein Device...")

        self.app.key("Return")
        harness.wait_for(lambda: self.ids_shown() == ("1209", "0002"), what="the second chip's IDs")
        self.press_button1_and_confirm()
        self.assertEqual(self.app.answer("OK").text, DONE)
        self.assertEqual(read(second)[2:6], bytes([0x03, 0x04, 0x01, 0x60]))
        self.assertEqual(read(first), first_before)

    def change_and_listen(self):
        """Selects the one chip and changes its IDs; returns the image before, the image
        after and the lines the program said on standard error."""
        path = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001",
                          user_area=MARKER)
        before = read(path)
        err_path = os.path.join(self.dir.name, "stderr")
        with open(err_path, "wb") as err:
            self.launch([("FT232R", path)], stderr=err)
            self.app.wait_rows(1)
            self.app.click_row(0)
            harness.wait_for(lambda: self.ids_shown() == ("1209", "0001"), what="the chip's IDs")
            self.press_button1_and_confirm()
            self.assertEqual(self.app.answer("OK").text, DONE)
        with open(err_path, encoding="utf-8") as err:
            said = [line for line in err.read().splitlines() if line.startswith("rarizoz:")]
        return before, read(path), said

    def test_a_change_keeps_a_backup_of_the_image_it_replaced(self):
        before, after, said = self.change_and_listen()
        self.assertEqual(after[2:6], bytes([0x03, 0x04, 0x01, 0x60]))
        backups = os.path.join(self.state_home(), "rarizoz", "backups")
        files = os.listdir(backups)
        self.assertEqual(len(files), 1, files)
        self.assertTrue(files[0].startswith("MU000001-FT232R-"), files)
        backup = os.path.join(backups, files[0])
        self.assertEqual(read(backup), before)
        self.assertEqual(stat.S_IMODE(os.stat(backup).st_mode), 0o600)
        self.assertEqual(said, [])

    def test_a_backup_that_cannot_be_stored_lets_the_change_go_on(self):
        # A plain file where the folder must go: no rights make that writable.
        state_home = self.state_home()
        with open(state_home, "wb"):
            pass
        before, after, said = self.change_and_listen()
        self.assertEqual(after[2:6], bytes([0x03, 0x04, 0x01, 0x60]))
        self.assertEqual(after[6:-2], before[6:-2])
        self.assertEqual(said, [f"rarizoz: Keine Sicherung des EEPROM möglich: {state_home}: "
                                "Not a directory"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
