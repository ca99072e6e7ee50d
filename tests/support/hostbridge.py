#!/usr/bin/python3
"""Runs the machine's own programs for tests that run under Wine.

    hostbridge.py WINEPREFIX

A test cross-built for Windows cannot run the programs its fixtures need (the mariadb
client, ffmpeg, python3, scripts/testdb) itself: Wine starts a Linux program but gives
back neither its exit status nor a handle to stop it. This does it for them, on
127.0.0.1 (tests/support/HostProcess.cpp is the other end, chosen by the variable
VORMILA_TEST_HOST). Prints the port it listens on, one line, then serves until it is
killed.

One connection runs one program. The test sends a line of JSON
{"program": ..., "arguments": [...], "directory": ... or null}, then frames: a byte
(I: bytes for the program's input, E: its input is closed), a 4-byte big-endian
length, the bytes. The bridge answers with frames of its own: S (started) or F
(could not start, with why), O and R (what it wrote on its output and its error
output), X (it ended: 4 bytes of exit code, then a byte, 1 if a signal ended it).
A connection closed before X kills the program and everything it started.

Paths the test gives in Windows' form are given to the program in Linux's: Wine's
drive Z: is the root, and drive C: the prefix's drive_c.
"""
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading

DRIVE = re.compile(r"^([A-Za-z]):[\\/]")


def unix_path(text, prefix):
    match = DRIVE.match(text)
    if not match:
        return text
    rest = text[3:].replace("\\", "/")
    drive = match.group(1).lower()
    if drive == "z":
        return "/" + rest
    if drive == "c":
        return os.path.join(prefix, "drive_c", rest)
    return text


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


class Client:
    def __init__(self, conn, prefix):
        self.conn = conn
        self.prefix = prefix
        self.lock = threading.Lock()

    def send(self, kind, payload=b""):
        with self.lock:
            try:
                self.conn.sendall(kind + struct.pack(">I", len(payload)) + payload)
            except OSError:
                pass

    def pump(self, stream, kind):
        for chunk in iter(lambda: stream.read1(65536), b""):
            self.send(kind, chunk)

    def feed(self, child):
        """The test's frames into the program's input; False once the test has gone."""
        while True:
            head = read_exactly(self.conn, 5)
            if head is None:
                return False
            kind, size = head[:1], struct.unpack(">I", head[1:])[0]
            payload = read_exactly(self.conn, size) if size else b""
            if payload is None:
                return False
            try:
                if kind == b"I":
                    child.stdin.write(payload)
                    child.stdin.flush()
                elif kind == b"E":
                    child.stdin.close()
            except (BrokenPipeError, ValueError):
                pass

    def serve(self):
        line = b""
        while not line.endswith(b"\n"):
            chunk = self.conn.recv(1)
            if not chunk:
                return
            line += chunk
        request = json.loads(line)
        argv = [unix_path(a, self.prefix) for a in [request["program"]] + request["arguments"]]
        directory = request.get("directory")
        try:
            child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     cwd=unix_path(directory, self.prefix) if directory else None)
        except OSError as error:
            self.send(b"F", str(error).encode())
            return
        self.send(b"S")
        pumps = [threading.Thread(target=self.pump, args=(child.stdout, b"O")),
                 threading.Thread(target=self.pump, args=(child.stderr, b"R"))]
        for pump in pumps:
            pump.start()

        def ended():
            code = child.wait()
            for pump in pumps:
                pump.join()
            self.send(b"X", struct.pack(">iB", -code if code < 0 else code, 1 if code < 0 else 0))
            try:
                self.conn.shutdown(socket.SHUT_WR)
            except OSError:
                pass  # the test has gone already

        waiter = threading.Thread(target=ended)
        waiter.start()
        if not self.feed(child) and child.poll() is None:
            # The test has gone (or killed it): so does what it started.
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        waiter.join()


def main():
    prefix = sys.argv[1]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()

        def serve(conn=conn):
            with conn:
                Client(conn, prefix).serve()

        threading.Thread(target=serve, daemon=True).start()


if __name__ == "__main__":
    main()
