#!/usr/bin/python3
# A tiny client of the editor's socket, for tests that need what the real
# client never does: another user, a request that trickles in.
#   raw_client.py SOCKET quit            sends a quit request
#   raw_client.py SOCKET open FILE       asks for FILE; prints the reply
#   raw_client.py SOCKET trickle         sends a request one byte every 3 s;
#                                        prints the seconds until cut off
import socket
import struct
import sys
import time


def message(payload):
    return struct.pack("=i", len(payload)) + payload


def request(name):
    record = name.encode().ljust(256, b"\0") + struct.pack("=iiii", 0, 0, -1, -1) + b"\0" * 64
    return (message(struct.pack("=i", -1)) + message(b"\0") + message(b"\0") +
            message(struct.pack("=i", 1)) + message(record))


def reply(s):
    s.settimeout(10)
    try:
        return s.recv(16)
    except OSError:
        return b""


def main():
    path, what = sys.argv[1], sys.argv[2]
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
    except OSError as e:
        print("refused: %s" % e.strerror)
        return 0
    if what in ("quit", "open"):
        data = message(struct.pack("=i", -1)) + message(b"\1") if what == "quit" else request(sys.argv[3])
        try:
            s.sendall(data)
        except OSError:
            pass  # closed by the server before all was sent: no answer either
        print("reply: %r" % reply(s))
    elif what == "trickle":
        start = time.time()
        print("connected", file=sys.stderr, flush=True)
        data = request("/nonexistent-trickled")
        for b in data:
            if time.time() - start > 20:
                break
            try:
                s.send(bytes([b]))
            except OSError:
                break
            s.settimeout(3)
            try:
                if s.recv(16) == b"":
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        print("%d" % round(time.time() - start))
    return 0


sys.exit(main())
