#!/usr/bin/env python3
"""A remote peer written apart from the program's own code, from the frame format alone.

Usage: remote_peer.py PORT

Connects to a remote server on 127.0.0.1:PORT and checks what it answers: its greeting, the time exchange, its
keep-alives and its time-out. It sends, in this order, commands that the test on the other side expects to
arrive: Peer.Split (a frame cut into single bytes), Peer.Merged1 and Peer.Merged2 (two frames in one write),
Peer.AfterGarbage (after bytes that are no frame), and a corrupt frame and the start of a frame that never
completes, which must not arrive. Exits 0 when every
check passed, and prints what failed otherwise.
"""
import re
import select
import socket
import struct
import sys
import time
import zlib

MARKER = b"\xff\xfe\xfd\x01"


def frame(text, corrupt=False):
    payload = text.encode("utf-8")
    # The check value is the CRC-32 register without its final inversion.
    check = (zlib.crc32(payload) ^ 0xFFFFFFFF) & 0xFFFFFFFF
    if corrupt:
        check ^= 1
    return MARKER + struct.pack("<II", len(payload), check) + payload


def message(name, parameter=""):
    # name|parameter|created|due|frame|rate|value|context|flag; an empty field is "####", and a "|" inside the
    # parameter is written with a backslash before it.
    return "|".join([name, parameter.replace("|", "\\|") or "####", "0", "0", "0", "24", "0", "####", "0"])


class Peer:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""
        self.closed = False

    def read_some(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return False
        try:
            data = self.sock.recv(65536)
        except ConnectionResetError:  # a dropped peer gets a reset
            data = b""
        if not data:
            self.closed = True
            return False
        self.buffer += data
        return True

    def next_frame(self, deadline):
        while True:
            if len(self.buffer) >= 12:
                if self.buffer[:4] != MARKER:
                    raise AssertionError("the server sent bytes that are no frame: %r" % self.buffer[:16])
                length, check = struct.unpack("<II", self.buffer[4:12])
                if len(self.buffer) >= 12 + length:
                    payload = self.buffer[12:12 + length]
                    self.buffer = self.buffer[12 + length:]
                    expected = (zlib.crc32(payload) ^ 0xFFFFFFFF) & 0xFFFFFFFF
                    if check != expected:
                        raise AssertionError("bad check value from the server")
                    return payload.decode("utf-8")
            left = deadline - time.monotonic()
            if left <= 0 or not self.read_some(left):
                return None

    def wait_for(self, name, seconds=3.0):
        deadline = time.monotonic() + seconds
        while True:
            text = self.next_frame(deadline)
            if text is None:
                return None
            if text.split("|", 1)[0].lower() == name.lower():
                return text


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def main():
    port = int(sys.argv[1])
    silent = Peer(port)  # never sends a frame: it must never be timed out
    stalled = Peer(port)  # opens with a frame that never completes: it must not hold its bytes for good
    stalled.sock.sendall(frame(message("Peer.Stalled"))[:20])
    peer = Peer(port)

    check(peer.wait_for("RemoteConnection.ConnectorID") is not None, "the server announces its connector ID")
    check(peer.wait_for("KVX.Alive") is not None, "the server greets with KVX.Alive")

    split = frame(message("Peer.Split", "one|two"))
    for i in range(len(split)):
        peer.sock.sendall(split[i:i + 1])
        time.sleep(0.002)
    peer.sock.sendall(frame(message("Peer.Merged1")) + frame(message("Peer.Merged2")))
    peer.sock.sendall(b"\x00\x01noise\xff\xfe\xff" + frame(message("Peer.AfterGarbage")))
    peer.sock.sendall(frame(message("Peer.Corrupt"), corrupt=True))

    peer.sock.sendall(frame(message("RemoteConnection.RequestTime", "42")))
    answer = peer.wait_for("RemoteConnection.RemoteTime")
    check(answer is not None, "the server answers a time request")
    if answer is not None:
        parameter = answer.split("|")[1]
        check(parameter.lower().startswith("imeta::"), "the answer carries a parameter set: " + parameter)
        fields = dict(re.findall(r'(\w+)="([^"]*)";', parameter))
        check(fields.get("ID") == "42", "the answer names the request: %r" % fields)
        check(fields.get("Time", "").isdigit(), "the answer holds the server's time: %r" % fields)

    # Keep-alives come every second; after the last good frame the server waits 15 s and then drops the peer.
    last_frame = time.monotonic()
    alive = 0
    while True:
        text = peer.next_frame(time.monotonic() + 25)
        if text is None:
            break
        if text.startswith("RemoteConnection.StillAlive|"):
            alive += 1
    silence = time.monotonic() - last_frame
    check(peer.closed, "the server closes the stream of a silent peer")
    check(14.0 <= silence <= 20.0, "the time-out comes after 15 s of silence, not after %.1f s" % silence)
    check(alive >= 12, "keep-alives arrive every second (%d in %.1f s)" % (alive, silence))

    while silent.read_some(0):
        pass
    check(not silent.closed, "a peer that never sent a good frame is not timed out")
    while stalled.read_some(0):
        pass
    check(stalled.closed, "a peer whose first frame never completes is timed out")

    print("remote peer: %s" % ("every check passed" if not failures else "%d checks failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
