#!/usr/bin/env python3
"""A guest with the link that makes the pick server answer and never takes
the answers: WebSocket pings on several upgraded sockets, or pipelined
HTTP requests on one connection, sent as fast as the server reads them,
without reading a byte back.

argv: "ws", WebSocket port, a page's path and query (valid project and
token), sockets, pings on each; or "http", HTTP port, a path, requests.

While the server reads nothing more of a socket its sends stall; when they
flow again after a long stall, the server has given the socket up (it
drops what still comes), and only then does the guest read what it was
sent: for WebSocket its pongs and the close frame. Prints one JSON object.
"""
import base64
import json
import os
import select
import socket
import struct
import sys
import time

HOST = "::1"
PAYLOAD = b"p" * 125  # the most a ping carries: the most each answer costs
GIVEN_UP_AFTER = 1.0  # a stall this long, then sends flow again
# Sending on that long after it was given up (what it sends is dropped),
# well within the time the server then waits for it to read its close.
SENDING_ON = 4.0


def masked_ping():
    mask = os.urandom(4)
    body = bytes(b ^ mask[i % 4] for i, b in enumerate(PAYLOAD))
    return bytes([0x89, 0x80 | len(PAYLOAD)]) + mask + body


def upgrade(port, page):
    s = socket.create_connection((HOST, port), timeout=10)
    key = base64.b64encode(os.urandom(16))
    s.sendall(b"GET " + page.encode() + b" HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + key + b"\r\n\r\n")
    head = b""
    while b"\r\n\r\n" not in head:
        got = s.recv(1)  # the head alone: what follows it stays unread
        if not got:
            raise RuntimeError("closed during the upgrade")
        head += got
    status = int(head.split(b" ", 2)[1])
    if status != 101:
        raise RuntimeError("upgrade answered %d" % status)
    return s


class Flood:
    """Sends `count` copies of `unit` on `sock` as fast as it is taken."""

    def __init__(self, sock, unit, count):
        sock.setblocking(False)
        self.sock, self.unit, self.total = sock, unit, len(unit) * count
        self.chunk = unit * max(1, (256 * 1024) // len(unit))
        self.sent = 0
        self.last_progress = time.monotonic()
        self.longest_stall = 0.0
        self.given_up = None  # when the server gave it up: sends flowed again after a long stall
        self.ended = None  # how the connection ended while sending

    def done(self):
        given_up_long_ago = self.given_up is not None and time.monotonic() - self.given_up > SENDING_ON
        return self.ended is not None or given_up_long_ago or self.sent >= self.total

    def send(self):
        at = self.sent % len(self.chunk)
        part = self.chunk[at:] + self.chunk[:at]
        try:
            n = self.sock.send(part[: self.total - self.sent])
        except BlockingIOError:
            return
        except OSError as e:
            self.ended = type(e).__name__
            return
        now = time.monotonic()
        stall = now - self.last_progress
        self.longest_stall = max(self.longest_stall, stall)
        if stall >= GIVEN_UP_AFTER and self.given_up is None:
            self.given_up = now
        self.sent += n
        self.last_progress = now

    def units(self):
        return self.sent // len(self.unit)


def flood_all(floods, limit_seconds):
    started = time.monotonic()
    while not all(f.done() for f in floods) and time.monotonic() - started < limit_seconds:
        waiting = [f for f in floods if not f.done()]
        _, writable, _ = select.select([], [f.sock for f in waiting], [], 0.1)
        for f in waiting:
            if f.sock in writable:
                f.send()
    return time.monotonic() - started


def read_frames(sock, seconds):
    """Pongs and the close code of what the server sent, up to its close."""
    sock.setblocking(True)
    sock.settimeout(seconds)
    data, pongs, close_code, ended = b"", 0, None, "timeout"
    at = 0
    while close_code is None:
        try:
            got = sock.recv(1 << 20)
        except socket.timeout:
            break
        except OSError as e:
            ended = type(e).__name__
            break
        if not got:
            ended = "eof"
            break
        data = data[at:] + got
        at = 0
        while len(data) - at >= 2:
            opcode, length = data[at] & 0x0F, data[at + 1] & 0x7F
            head = 2
            if length == 126:
                if len(data) - at < 4:
                    break
                length, head = struct.unpack(">H", data[at + 2:at + 4])[0], 4
            elif length == 127:
                if len(data) - at < 10:
                    break
                length, head = struct.unpack(">Q", data[at + 2:at + 10])[0], 10
            if len(data) - at < head + length:
                break
            payload = data[at + head:at + head + length]
            at += head + length
            if opcode == 0xA:
                pongs += 1
            elif opcode == 0x8:
                close_code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 1005
                ended = "close"
                break
    return {"pongs": pongs, "closeCode": close_code, "ended": ended}


def ws(port, page, sockets, pings):
    socks = [upgrade(port, page) for _ in range(sockets)]
    print("upgraded", flush=True)
    floods = [Flood(s, masked_ping(), pings) for s in socks]
    seconds = flood_all(floods, 240)
    print("flooded", flush=True)
    out = []
    for f in floods:
        seen = read_frames(f.sock, 20)
        seen.update({"pings": f.units(), "givenUp": f.given_up is not None, "longestStall": round(f.longest_stall, 2),
                     "endedSending": f.ended})
        out.append(seen)
        f.sock.close()
    return {"seconds": round(seconds, 2), "sockets": out}


def http(port, path, requests):
    s = socket.create_connection((HOST, port), timeout=10)
    request = b"GET " + path.encode() + b" HTTP/1.1\r\nHost: a\r\n\r\n"
    f = Flood(s, request, requests)
    seconds = flood_all([f], 240)
    # Still reading nothing, and still asking: the server must end it by
    # itself, which a send then reports.
    started = time.monotonic()
    ended = f.ended
    while ended is None and time.monotonic() - started < 60:
        try:
            s.send(request)
        except BlockingIOError:
            pass
        except OSError as e:
            ended = type(e).__name__
        time.sleep(0.05)
    waited = time.monotonic() - started
    s.close()
    return {"seconds": round(seconds, 2), "requests": f.units(), "longestStall": round(f.longest_stall, 2),
            "ended": ended, "endedAfter": round(waited, 2)}


def main():
    if sys.argv[1] == "ws":
        seen = ws(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        seen = http(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
    print(json.dumps(seen), flush=True)


if __name__ == "__main__":
    main()
