#!/usr/bin/env python3
"""The pick server's two ports as a hostile guest on the internet meets
them, with raw sockets: heads past each limit, 300 MB bodies, slow and idle
connections, crowds of connections from one address, and WebSocket frames
a browser never sends.

argv: HTTP port, WebSocket port, connections allowed per address (for the
server's side), a page's WebSocket path and query (valid project and
token), then the header, idle and handshake timeouts in seconds. Prints "phase NAME"
before each crowd or flood so the server's side can sample, then one JSON
object of what it saw.
"""
import base64
import json
import os
import socket
import struct
import sys
import threading
import time

HOST = "::1"
CHUNK = b"\0" * (1 << 20)


def phase(name):
    print("phase " + name, flush=True)


def connect(port):
    s = socket.create_connection((HOST, port), timeout=30)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_answer(s):
    """Status and body of one answer, or (0, b"") when the connection ended first."""
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            more = s.recv(65536)
            if not more:
                return 0, b""
            data += more
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        status = int(lines[0].split(b" ")[1])
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            more = s.recv(65536)
            if not more:
                break
            body += more
        return status, body[:length]
    except (ConnectionError, socket.timeout):
        return 0, b""


def closed_by_server(s, within):
    """True when the server closes `s` (after any answer) within `within` seconds."""
    s.settimeout(within)
    try:
        while True:
            if not s.recv(65536):
                return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def send_and_answer(port, head, body_bytes=0):
    """Sends a head then `body_bytes` zeros while reading the answer."""
    s = connect(port)
    answer = {}
    reader = threading.Thread(target=lambda: answer.update(zip(("status", "body"), read_answer(s))))
    reader.start()
    sent = 0
    try:
        s.sendall(head)
        while sent < body_bytes:
            n = min(len(CHUNK), body_bytes - sent)
            s.sendall(CHUNK[:n])
            sent += n
    except (BrokenPipeError, ConnectionResetError):
        pass
    reader.join(30)
    s.close()
    return {"status": answer.get("status", 0), "body": answer.get("body", b"").decode("latin-1"), "sentBytes": sent}


def caps(port):
    big = 300 * 1000 * 1000
    seen = {
        "uri9k": send_and_answer(port, b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\nHost: a\r\n\r\n"),
        "uri1m": send_and_answer(port, b"GET /" + b"a" * (1 << 20) + b" HTTP/1.1\r\nHost: a\r\n\r\n"),
        "headerLine2m": send_and_answer(port, b"GET / HTTP/1.1\r\nX-Big: " + b"b" * (2 << 20) + b"\r\n\r\n"),
        "headers10k": send_and_answer(
            port, b"GET / HTTP/1.1\r\n" + b"".join(b"X-%d: v\r\n" % i for i in range(10000)) + b"\r\n"),
        "headers70k": send_and_answer(
            port, b"GET / HTTP/1.1\r\n" + b"".join(b"X-%04d: %s\r\n" % (i, b"v" * 1000) for i in range(70)) + b"\r\n"),
        "headersJustUnder": send_and_answer(
            port, b"GET /other HTTP/1.1\r\n" + b"".join(b"X-%04d: %s\r\n" % (i, b"v" * 1000) for i in range(60)) + b"\r\n"),
    }
    phase("bodies")
    seen["getBody300m"] = send_and_answer(port, b"GET /other HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % big, big)
    seen["postBody300m"] = send_and_answer(port, b"POST /pick/x HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % big, big)
    seen["chunkedGet"] = send_and_answer(port, b"GET /other HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 1 << 20)
    return seen


def timeouts(port, header_s, idle_s):
    seen = {}
    # A head dripped a byte at a time never ends before the header timeout.
    s = connect(port)
    s.sendall(b"GET /other HTTP/1.1\r\n")
    s.settimeout(0.2)
    status = 0
    deadline = time.monotonic() + header_s * 4 + 5
    while time.monotonic() < deadline:
        try:
            s.sendall(b"X")
            data = s.recv(65536)
            if data:
                status = int(data.split(b" ")[1])
            break
        except socket.timeout:
            continue
        except (BrokenPipeError, ConnectionResetError):
            break
    seen["dripStatus"] = status
    s.close()
    # A connection that says nothing, and one idle after an answer.
    s = connect(port)
    seen["silentClosed"] = closed_by_server(s, idle_s * 4 + 5)
    s.close()
    s = connect(port)
    s.sendall(b"GET /other HTTP/1.1\r\nHost: a\r\n\r\n")
    seen["keptAliveStatus"] = read_answer(s)[0]
    seen["idleAfterAnswerClosed"] = closed_by_server(s, idle_s * 4 + 5)
    s.close()
    return seen


def crowd(port, count, wait_s):
    """Opens `count` idle connections; says how many were refused with 503,
    how many were held, and how many of those the server closed (after a
    408, or without a word) within `wait_s`."""
    socks = [connect(port) for _ in range(count)]
    phase("crowd-open")
    busy = held = closed = 0
    deadline = time.monotonic() + wait_s
    for s in socks:
        s.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            data = s.recv(65536)
            if data.startswith(b"HTTP/1.1 503"):
                busy += 1
                s.close()
                continue
            held += 1
            # A 408 first, or the end at once.
            if not data or closed_by_server(s, max(0.1, deadline - time.monotonic())):
                closed += 1
        except ConnectionResetError:
            held += 1
            closed += 1
        except socket.timeout:
            held += 1
        s.close()
    return {"busy": busy, "held": held, "closedLater": closed}


def ws_handshake(path):
    key = base64.b64encode(os.urandom(16))
    return (b"GET " + path.encode() + b" HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            b"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + key + b"\r\n\r\n")


def frame(payload, masked, opcode=1):
    head = bytes([0x80 | opcode])
    n = len(payload)
    mask_bit = 0x80 if masked else 0
    if n < 126:
        head += bytes([mask_bit | n])
    elif n < 65536:
        head += bytes([mask_bit | 126]) + struct.pack("!H", n)
    else:
        head += bytes([mask_bit | 127]) + struct.pack("!Q", n)
    if not masked:
        return head + payload
    key = os.urandom(4)
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


def ws_close_code(s, within):
    """The code of the server's close frame, 0 when it closed without one,
    -1 when it did not close within `within` seconds."""
    s.settimeout(within)
    data = b""
    try:
        while True:
            more = s.recv(65536)
            if not more:
                break
            data += more
            i = 0
            while i + 2 <= len(data):
                opcode = data[i] & 0x0F
                n = data[i + 1] & 0x7F
                j = i + 2
                if n == 126:
                    n = struct.unpack("!H", data[j:j + 2])[0]
                    j += 2
                elif n == 127:
                    n = struct.unpack("!Q", data[j:j + 8])[0]
                    j += 8
                if j + n > len(data):
                    break
                if opcode == 8:
                    return struct.unpack("!H", data[j:j + 2])[0] if n >= 2 else 0
                i = j + n
    except ConnectionResetError:
        return 0
    except socket.timeout:
        return -1
    return 0


def ws_open(port, path):
    """A socket past its handshake, and the handshake's status."""
    s = connect(port)
    s.sendall(ws_handshake(path))
    s.settimeout(10)
    head = b""
    while b"\r\n\r\n" not in head:
        more = s.recv(1)  # byte by byte: the server's first frame may follow at once
        if not more:
            return s, 0
        head += more
    return s, int(head.split(b" ")[1])


def websocket(port, page, handshake_s):
    seen = {}
    s, seen["upgradeStatus"] = ws_open(port, page)
    s.sendall(frame(b'{"type":"ping"}', masked=True))
    s.sendall(frame(b'{"type":"ping"}', masked=False))
    seen["unmaskedCloseCode"] = ws_close_code(s, 10)
    s.close()
    for name, query in (("plusProject", "projectId=+1"), ("spaceProject", "projectId=%201")):
        s, _ = ws_open(port, page.split("?")[0] + "?" + query + "&" + page.split("&", 1)[1])
        seen[name + "CloseCode"] = ws_close_code(s, 10)
        s.close()
    s = connect(port)
    s.sendall(b"GET /pick/ws HTTP/1.1\r\nX-Big: " + b"b" * (2 << 20) + b"\r\n\r\n")
    seen["bigHeaderStatus"] = read_answer(s)[0]
    s.close()
    # A handshake that carries a body: refused at once, as on the HTTP port.
    started = time.monotonic()
    answer = send_and_answer(port, ws_handshake(page)[:-2] + b"Content-Length: 1048576\r\n\r\n", 1 << 20)
    seen["getBodySeconds"] = time.monotonic() - started
    seen["getBodyStatus"], seen["getBodyBody"] = answer["status"], answer["body"]
    seen["chunkedGetStatus"] = send_and_answer(
        port, ws_handshake(page)[:-2] + b"Transfer-Encoding: chunked\r\n\r\n", 1 << 16)["status"]
    seen["headBodyStatus"] = send_and_answer(
        port, b"HEAD" + ws_handshake(page)[3:-2] + b"Content-Length: 10\r\n\r\n", 10)["status"]
    answer = send_and_answer(port, b"GET " + page.encode() + b" HTTP/1.1\r\nHost: a\r\n\r\n")
    seen["notUpgradeStatus"], seen["notUpgradeBody"] = answer["status"], answer["body"]
    # Masks stay checked after a large message and many of other lengths.
    s, _ = ws_open(port, page)
    big = b'{"type":"ping","pad":"' + b"x" * 60000 + b'"}'
    s.sendall(frame(big, masked=True))
    for n in (0, 1, 125, 126, 127, 1000, 65535 - 200, 30000):
        s.sendall(frame(b'{"type":"ping","pad":"' + b"y" * n + b'"}', masked=True))
    time.sleep(0.3)
    s.sendall(frame(b'{"type":"ping"}', masked=False))
    seen["bigThenUnmaskedCloseCode"] = ws_close_code(s, 10)
    s.close()
    # The same with the large messages arriving in small pieces, as over a
    # network, so the server reads while more comes.
    s, _ = ws_open(port, page)
    stream = b"".join(frame(big, masked=True) for _ in range(10))
    for at in range(0, len(stream), 1400):
        s.sendall(stream[at:at + 1400])
    time.sleep(0.3)
    s.sendall(frame(b'{"type":"ping"}', masked=False))
    seen["trickledThenUnmaskedCloseCode"] = ws_close_code(s, 10)
    s.close()
    s = connect(port)
    s.sendall(b"GET /pick/ws HTTP/1.1\r\nHost: a\r\n")  # the head never ends
    seen["stalledHandshakeClosed"] = closed_by_server(s, handshake_s * 4 + 5)
    s.close()
    return seen


def main():
    http_port, ws_port, page = int(sys.argv[1]), int(sys.argv[2]), sys.argv[4]
    header_s, idle_s, handshake_s = (float(v) for v in sys.argv[5:8])
    seen = {}
    phase("caps")
    seen["caps"] = caps(http_port)
    phase("timeouts")
    seen["timeouts"] = timeouts(http_port, header_s, idle_s)
    phase("http-crowd")
    seen["httpCrowd"] = crowd(http_port, 800, max(header_s, idle_s) * 4 + 5)
    phase("ws")
    seen["ws"] = websocket(ws_port, page, handshake_s)
    phase("ws-crowd")
    seen["wsCrowd"] = crowd(ws_port, 800, handshake_s * 4 + 5)
    phase("done")
    print(json.dumps(seen), flush=True)


main()
