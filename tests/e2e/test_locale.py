"""The real binary's window where the locale's character set is not UTF-8, as on a fresh
machine: it lists its German captions as they are and says nothing on standard error."""

import os
import unittest

import harness

# Locale variables in place of the session's; de_DE.UTF-8 is not installed on a fresh
# machine, nor in CI's Debian roots.
LOCALES = {
    "no locale at all": {},
    "LC_ALL=C": {"LC_ALL": "C"},
    "LANG=POSIX": {"LANG": "POSIX"},
    "LANG=de_DE.UTF-8": {"LANG": "de_DE.UTF-8"},
}


class LocaleTest(harness.AppTestCase):
    def test_the_window_says_nothing_on_standard_error(self):
        image = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        for name, locale in LOCALES.items():
            with self.subTest(locale=name):
                err_path = os.path.join(self.dir.name, "stderr")
                with open(err_path, "wb") as err:
                    app = self.launch([("FT232R", image)], stderr=err, locale=locale)
                    try:
                        rows = app.wait_rows(1)
                        app.press("Beenden")
                        status = app.wait_exit()
                    finally:
                        app.close()
                        self.app = None
                self.assertEqual(rows, [("Ger\u00e4t 1", "MU000001", "Muster Adapter")])
                self.assertEqual(status, 0)
                with open(err_path, "rb") as err:
                    self.assertEqual(err.read(), b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
