"""Drives the real rarizoz binary, served emulated chips by rarizoz-emulator,
through the accessibility tree (AT-SPI), as a screen reader would."""

import os
import signal
import subprocess
import time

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


class App:
    """One run of the application under the emulator."""

    def __init__(self, app_binary, emulator_binary, chips, control=None):
        args = [emulator_binary, "run"]
        for chip_type, image in chips:
            args += ["--chip", f"{chip_type}={image}"]
        if control:
            args += ["--control", control]
        args += ["--", app_binary]
        self.control = control
        # A session of its own, so that closing takes the launcher's child too.
        self.process = subprocess.Popen(args, start_new_session=True)
        self.app = None

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"application exited early with {self.process.returncode}")
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            for i in range(app.childCount):
                win = app.getChildAtIndex(i)
                if win is not None and win.name == WINDOW_TITLE:
                    return win
        return None

    def window(self):
        return wait_for(self._find_window, what="the main window")

    def _read_rows(self):
        tree = next(a for a in walk(self.window()) if a.getRole() == pyatspi.ROLE_TREE)
        cells = [a.name for a in walk(tree) if a.getRole() == pyatspi.ROLE_TABLE_CELL]
        assert len(cells) % 3 == 0, cells
        return [tuple(cells[i:i + 3]) for i in range(0, len(cells), 3)]

    def rows(self):
        """The device list as (caption, serial, description) tuples."""
        # A refill removes the cells being walked; read again once it is done.
        def settled():
            try:
                return (self._read_rows(),)
            except GLib.Error:
                return None
        return wait_for(settled, what="a settled device list")[0]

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


def make_image(emulator, chip_type, vid, pid, manufacturer, description, serial, path):
    subprocess.run([emulator, "image", chip_type, vid, pid, manufacturer, description, serial, path],
                   check=True)
