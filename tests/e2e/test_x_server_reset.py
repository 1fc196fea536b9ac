"""The window on an X server of which it is the only client: such a server resets when its
last client leaves, and a client that connects during the reset is turned away. The
session's own server has other clients, so the test puts a display in front of it that
resets as a lone server does, only long enough that a connection in the gap always fails."""

import os
import selectors
import socket
import threading
import time
import unittest

import harness

RESET_SECONDS = 3.0


class ResettingDisplay:
    """An X display forwarding to the session's server, file descriptors included, that
    turns every client away for RESET_SECONDS once its last client has gone."""

    def __init__(self, real_display):
        self.real_socket = f"/tmp/.X11-unix/X{real_display.lstrip(':').split('.')[0]}"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(4300, 4400):
            try:
                # Abstract, as libxcb tries first: nothing to clean up, no race for a name.
                self.listener.bind(f"\0/tmp/.X11-unix/X{number}")
                break
            except OSError:
                continue
        else:
            raise AssertionError("no free display number for the resetting display")
        self.display = f":{number}"
        self.listener.listen()
        self.listener.setblocking(False)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.listener, selectors.EVENT_READ)
        self.peers = {}
        self.resetting_until = 0.0
        self.accepted = 0
        self.turned_away = 0
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping = True
        self.thread.join()
        for sock in list(self.peers):
            sock.close()
        self.listener.close()

    def _accept(self):
        client, _ = self.listener.accept()
        client.setblocking(True)
        if time.monotonic() < self.resetting_until:
            self.turned_away += 1
            client.close()
            return
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect(self.real_socket)
        self.accepted += 1
        self.peers[client] = server
        self.peers[server] = client
        for sock in (client, server):
            self.selector.register(sock, selectors.EVENT_READ)

    def _forward(self, sock):
        other = self.peers[sock]
        try:
            data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(64 * 4))
        except ConnectionError:
            data, ancillary = b"", []
        if data:
            other.sendmsg([data], ancillary)
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    for fd in memoryview(payload).cast("i"):
                        os.close(fd)
            return
        for end in (sock, other):
            self.selector.unregister(end)
            del self.peers[end]
            end.close()
        if not self.peers:
            self.resetting_until = time.monotonic() + RESET_SECONDS

    def _run(self):
        while not self.stopping:
            for key, _ in self.selector.select(timeout=0.1):
                if key.fileobj is self.listener:
                    self._accept()
                else:
                    self._forward(key.fileobj)


class XServerResetTest(harness.AppTestCase):
    def test_the_window_comes_up_as_the_servers_only_client(self):
        display = ResettingDisplay(os.environ["DISPLAY"])
        self.addCleanup(display.stop)
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", chip)], display=display.display)
        self.assertEqual(app.wait_rows(1), [("Gerät 1", "MU000001", "Muster Adapter")])
        self.assertEqual(display.turned_away, 0)
        self.assertGreaterEqual(display.accepted, 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
