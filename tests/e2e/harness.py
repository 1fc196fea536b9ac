"""Drives the real rarizoz binary, served emulated chips by rarizoz-emulator,
through the accessibility tree (AT-SPI), as a screen reader would."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

import pyatspi
from gi.repository import GLib

WINDOW_TITLE = "VIR / UVE Rarizoz"


def wait_for(predicate, timeout=30.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_window(title):
    """A top-level window of any application with that title, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for i in range(app.childCount):
            win = app.getChildAtIndex(i)
            if win is not None and win.name == title:
                return win
    return None


class App:
    """One run of the application under the emulator."""

    def __init__(self, app_binary, emulator_binary, chips, control=None, env=None, stderr=None):
        args = [emulator_binary, "run"]
        for chip_type, image in chips:
            args += ["--chip", f"{chip_type}={image}"]
        if control:
            args += ["--control", control]
        args += ["--", app_binary]
        self.control = control
        # A session of its own, so that closing takes the launcher's child too.
        self.process = subprocess.Popen(args, start_new_session=True, env=env, stderr=stderr)
        self.app = None

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"application exited early with {self.process.returncode}")
        return find_window(WINDOW_TITLE)

    def window(self):
        return wait_for(self._find_window, what="the main window")

    def _read_rows(self):
        tree = next(a for a in walk(self.window()) if a.getRole() == pyatspi.ROLE_TREE)
        cells = [a.name for a in walk(tree) if a.getRole() == pyatspi.ROLE_TABLE_CELL]
        if len(cells) % 3 != 0:
            return None  # caught in the middle of a refill
        return [tuple(cells[i:i + 3]) for i in range(0, len(cells), 3)]

    def rows(self):
        """The device list as (caption, serial, description) tuples."""
        # A refill removes the cells being walked, or is caught half done, as the
        # list now follows the bus: read until two reads in a row agree.
        last = []
        def settled():
            try:
                rows = self._read_rows()
            except GLib.Error:
                rows = None
            agreed = rows is not None and last == [rows]
            last[:] = [rows]
            return (rows,) if agreed else None
        return wait_for(settled, interval=0.05, what="a settled device list")[0]

    def wait_rows(self, count, timeout=30.0):
        return wait_for(lambda: (lambda r: r if len(r) == count else None)(self.rows()),
                        timeout=timeout, what=f"{count} rows")

    def press(self, name):
        def found():
            try:
                return next(a for a in walk(self.window())
                            if a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == name)
            except GLib.Error:  # a refill removed cells during the walk
                return None
        button = wait_for(found, what=f"the button {name}")
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)

    def click_row(self, index):
        """A left mouse click on the middle of the row's first cell, as a user makes it."""
        def cell():
            try:
                tree = next(a for a in walk(self.window()) if a.getRole() == pyatspi.ROLE_TREE)
                cells = [a for a in walk(tree) if a.getRole() == pyatspi.ROLE_TABLE_CELL]
                return (cells[3 * index],) if len(cells) > 3 * index else None
            except GLib.Error:
                return None
        box = wait_for(cell, what=f"row {index + 1}")[0].queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2,
                                            pyatspi.MOUSE_B1C)

    KEYSYMS = {"Down": 0xFF54, "Up": 0xFF52, "Return": 0xFF0D, "space": 0x20}

    def key(self, name):
        """A key pressed and released on the keyboard, as a user presses it: it goes to the
        control with the focus."""
        pyatspi.Registry.generateKeyboardEvent(self.KEYSYMS[name], None, pyatspi.KEY_SYM)

    def box_under(self, label):
        """The text of the edit box that lines up under the label with that text."""
        labels = [a for a in walk(self.window())
                  if a.getRole() == pyatspi.ROLE_LABEL and a.name == label]
        assert len(labels) == 1, f"no single label {label!r}"
        left = labels[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x
        boxes = [a for a in walk(self.window()) if a.getRole() == pyatspi.ROLE_TEXT
                 and a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x == left]
        assert len(boxes) == 1, f"no single box under {label!r}"
        return boxes[0].queryText().getText(0, -1)

    def boxes(self):
        """The window's edit boxes, left to right."""
        found = [a for a in walk(self.window()) if a.getRole() == pyatspi.ROLE_TEXT]
        return sorted(found, key=lambda a: a.queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS).x)

    @staticmethod
    def related(acc, relation_type):
        """The objects that stand in that relation to acc (RELATION_LABELLED_BY, ...)."""
        return [relation.getTarget(i) for relation in acc.getRelationSet()
                if relation.getRelationType() == relation_type
                for i in range(relation.getNTargets())]

    def _dialogs(self):
        found = []
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for i in range(app.childCount):
                win = app.getChildAtIndex(i)
                if win is not None and win.getRole() == pyatspi.ROLE_DIALOG:
                    found.append(Dialog(win))
        return found

    def dialog(self, timeout=30.0):
        """The one message dialog on screen, once it is there."""
        def one():
            try:
                dialogs = self._dialogs()
            except GLib.Error:
                return None
            assert len(dialogs) <= 1, [(d.caption, d.text) for d in dialogs]
            return dialogs[0] if dialogs else None
        return wait_for(one, timeout=timeout, what="a dialog")

    def no_dialog_like(self, dialog, timeout=30.0):
        """Waits until no dialog with that caption and text is on screen."""
        def gone():
            try:
                return not any((d.caption, d.text) == (dialog.caption, dialog.text)
                               for d in self._dialogs())
            except GLib.Error:
                return False
        wait_for(gone, timeout=timeout, what=f"the dialog {dialog.caption!r} to close")

    def answer(self, button):
        """Presses a button of the dialog on screen; returns the dialog once it has closed."""
        dialog = self.dialog()
        dialog.press(button)
        self.no_dialog_like(dialog)
        return dialog

    def showing(self, name):
        """Whether a control with that name is on screen now, e.g. the busy panel."""
        def look():
            try:
                return ([a for a in walk(self.window()) if a.name == name
                         and a.getState().contains(pyatspi.STATE_SHOWING)],)
            except GLib.Error:  # a refill removed cells during the walk
                return None
        return bool(wait_for(look, what=f"a look for {name}")[0])

    def send(self, line):
        """A line for the emulator's control FIFO: plug TYPE=FILE, unplug FILE."""
        with open(self.control, "w") as fifo:
            fifo.write(line + "\n")

    def wait_exit(self, timeout=30.0):
        return self.process.wait(timeout=timeout)

    def close(self):
        # TERM first, so the launcher can clean its testbed up.
        for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, None)):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.process.wait(timeout=grace)
                break
            except subprocess.TimeoutExpired:
                continue


class Dialog:
    """A message dialog: its caption, its text as shown, and its buttons."""

    def __init__(self, acc):
        self.acc = acc
        self.caption = acc.name
        self.text = "\n".join(a.name for a in walk(acc) if a.getRole() == pyatspi.ROLE_LABEL)
        self.buttons = [a.name for a in walk(acc) if a.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        self.has_icon = any(a.getRole() == pyatspi.ROLE_IMAGE for a in walk(acc))

    def press(self, button):
        """Presses the button labelled so; the mnemonic's '&' may be given or left out."""
        label = button.replace("&", "")
        found = [a for a in walk(self.acc)
                 if a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == label]
        assert len(found) == 1, f"no button {button!r} in {self.buttons}"
        action = found[0].queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)


def eeprom_checksum(image):
    """The checksum word over every word before the last, as the chips compute it."""
    c = 0xAAAA
    for i in range(0, len(image) - 2, 2):
        c ^= image[i] | (image[i + 1] << 8)
        c = ((c << 1) | (c >> 15)) & 0xFFFF
    return c


def make_image(emulator, chip_type, vid, pid, manufacturer, description, serial, path,
               user_area=b""):
    """An EEPROM image from the emulator; user_area goes right after the last string,
    with the checksum made right again."""
    subprocess.run([emulator, "image", chip_type, vid, pid, manufacturer, description, serial, path],
                   check=True)
    if not user_area:
        return
    with open(path, "rb") as f:
        image = bytearray(f.read())
    # The string pointers sit at 0x0E, 0x10, 0x12: offset (with 0x80 set) and length.
    end = max((image[p] & (len(image) - 1)) + image[p + 1] for p in (0x0E, 0x10, 0x12))
    assert end + len(user_area) <= len(image) - 2, "the user area does not fit"
    image[end:end + len(user_area)] = user_area
    image[-2:] = eeprom_checksum(image).to_bytes(2, "little")
    with open(path, "wb") as f:
        f.write(image)


class AppTestCase(unittest.TestCase):
    """A test with a private folder for image files and at most one application run,
    closed at the end. The binaries come from RARIZOZ_APP and RARIZOZ_EMULATOR."""

    def setUp(self):
        self.app_binary = os.environ["RARIZOZ_APP"]
        self.emulator = os.environ["RARIZOZ_EMULATOR"]
        self.dir = tempfile.TemporaryDirectory(prefix="rarizoz-e2e-")
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.close()
        self.dir.cleanup()

    def image(self, chip_type, vid, pid, manufacturer, description, serial, user_area=b""):
        path = os.path.join(self.dir.name, f"{serial}.bin")
        make_image(self.emulator, chip_type, vid, pid, manufacturer, description, serial, path,
                   user_area)
        return path

    def state_home(self):
        """The application's XDG_STATE_HOME: its backups stay in the test's folder."""
        return os.path.join(self.dir.name, "state")

    def launch(self, chips, control=False, stderr=None, display=None, locale=None):
        """stderr: a file for the application's standard error (default: this one's);
        display: an X display in place of the session's; locale: the locale variables
        (LANG, LC_ALL, LC_CTYPE, ...) in place of every one of this environment's, which
        include the LC_CTYPE that Python sets itself where it finds no UTF-8 locale."""
        fifo = os.path.join(self.dir.name, "control") if control else None
        env = dict(os.environ, XDG_STATE_HOME=self.state_home())
        if locale is not None:
            env = {name: value for name, value in env.items()
                   if name != "LANG" and not name.startswith("LC_")}
            env.update(locale)
        if display:
            env["DISPLAY"] = display
        self.app = App(self.app_binary, self.emulator, chips, fifo, env, stderr)
        self.app.window()
        return self.app
