#!/usr/bin/env python3
"""A flood that holds what it takes, from many /64s: each connection brings
one request and then keeps its slot without reading another byte. On the
HTTP port it asks for the page without a token, a thumbnail with the link
(one of them with a receive window of a few bytes, so the answer stands
unsent at the server), or a thumbnail with a wrong token, and stays kept
alive; on the WebSocket port it upgrades with the link and then only
pings, or sends nothing, or sends a burst of pings at once and never reads
a pong ("pingUnread", a receive window of a few bytes too). Slow readers
ask for the public pick.js ("slowJs") or sixty thumbnails pipelined
("slowThumb") with a receive window of 1 KB and read 1 KB every 2 s, so
that they are always mid-download; "trickleJs" and "trickleThumb", with
a window of 4 KB, read 4 KB every second, above the server's rate floor.
"slowOriginal" and "trickleOriginal" read a full-size photo so, from the
delivery link's path given.
"messages" upgrades with the link and sends a star for the photo every
second, never reading what it is sent back. A connection the server
closes or refuses is opened again at once.

argv: HTTP port, WebSocket port, server address, project id, token, photo
id, the path of an original with its delivery link, what each key holds on the HTTP port and on the WebSocket port: the
kinds it cycles through and how many connections
("page+thumb+thumbSmallWindow+badToken:96,ping+silent:96"; ":0,ping:96" for
sockets only), seconds, the seconds between pings, then one argument for
each key: its source addresses, comma-separated. Ends after the seconds or
when its input closes. Prints "flooding" once every connection was tried
once, then one JSON object of counts: refused ("busy" when the 503 was
still there to read, "closedAtOnce" when a reset took it), and by kind the
connections the server closed after holding them ("gaveWay").
"""
import asyncio
import base64
import json
import os
import random
import resource
import socket
import sys
import time
import urllib.parse

TCP_ESTABLISHED = 1


def established(s):
    try:
        return s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)[0] == TCP_ESTABLISHED
    except OSError:
        return False


def masked_ping(size=2):
    mask = os.urandom(4)
    payload = os.urandom(size)
    return bytes([0x89, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


# A star for the flood's photo, its value left to fill in.
MESSAGE = ['{"type":"setStars","imageId":0,"stars":%d}']
BURST = b"".join(masked_ping(125) for _ in range(2000))


def burst(s):
    # Pongs for all of them: far past what the server may hold for one
    # socket. What the system does not take now is not sent.
    try:
        s.send(BURST)
    except OSError:
        pass


def masked_text(text):
    mask = os.urandom(4)
    payload = text.encode()
    return bytes([0x81, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def first_bytes(s):
    try:
        return s.recv(16, socket.MSG_PEEK | socket.MSG_DONTWAIT)
    except OSError:
        return b""


async def hold(kind, server, port, source, request, until, ping_every, seen):
    loop = asyncio.get_running_loop()
    first = True
    while time.monotonic() < until[0]:
        s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        s.setblocking(False)
        if kind in ("thumbSmallWindow", "pingUnread", "slowJs", "slowThumb", "slowOriginal"):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        elif kind.startswith("trickle"):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        try:
            s.bind((source, 0))
            await asyncio.wait_for(loop.sock_connect(s, (server, port)), 5)
            await loop.sock_sendall(s, request)
            if kind == "pingUnread":
                burst(s)
            seen["tried"] += 1
        except (OSError, asyncio.TimeoutError):
            seen["failed"] += 1
            s.close()
            await asyncio.sleep(0.2)
            continue
        finally:
            if first:
                seen["triedOnce"] += 1
                first = False
        opened = time.monotonic()
        pinged = opened
        read_at = opened
        while time.monotonic() < until[0] and established(s):
            await asyncio.sleep(1)
            if kind.startswith(("slow", "trickle")) and time.monotonic() - read_at >= (2 if kind.startswith("slow") else 1):
                read_at = time.monotonic()
                try:
                    if not s.recv(1024 if kind.startswith("slow") else 4096, socket.MSG_DONTWAIT):
                        break
                except BlockingIOError:
                    pass
                except OSError:
                    break
            if kind in ("ping", "pingUnread") and time.monotonic() - pinged >= ping_every:
                pinged = time.monotonic()
                try:
                    s.send(masked_ping())
                except OSError:
                    break
            if kind == "messages":
                try:
                    s.send(masked_text(MESSAGE[0] % random.randint(0, 5)))
                except OSError:
                    break
        head = first_bytes(s)
        held = time.monotonic() - opened
        if time.monotonic() >= until[0]:
            seen["heldToEnd"] += 1
        elif head.startswith(b"HTTP/1.1 503"):
            seen["busy"] += 1
        elif held < 2:
            seen["closedAtOnce"] += 1
        else:
            seen["gaveWay"][kind] = seen["gaveWay"].get(kind, 0) + 1
        s.close()
        await asyncio.sleep(0.1 + random.random() * 0.2)


def requests(project, token, photo, original):
    t = urllib.parse.quote(token)
    thumb = "GET /pick/api/thumb?projectId=%s&id=%s&t=%%s HTTP/1.1\r\nHost: x\r\n\r\n" % (project, photo)
    key = base64.b64encode(os.urandom(16)).decode()
    ws = ("GET /pick/ws?projectId=%s&t=%s HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (project, t, key))
    return {
        "page": ("GET /pick/%s HTTP/1.1\r\nHost: x\r\n\r\n" % project).encode(),
        "thumb": (thumb % t).encode(),
        "thumbSmallWindow": (thumb % t).encode(),
        "badToken": (thumb % "not-the-token").encode(),
        "ping": ws.encode(),
        "messages": ws.encode(),
        "silent": ws.encode(),
        "pingUnread": ws.encode(),
        "slowJs": b"GET /assets/pick.js HTTP/1.1\r\nHost: x\r\n\r\n",
        "slowThumb": (thumb % t).encode() * 60,
        "trickleJs": b"GET /assets/pick.js HTTP/1.1\r\nHost: x\r\n\r\n" * 60,
        "trickleThumb": (thumb % t).encode() * 60,
        "slowOriginal": ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % original).encode(),
        "trickleOriginal": ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % original).encode(),
    }


async def main():
    http_port, ws_port, server = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    project, token, photo, original = sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7]
    held = [(kinds.split("+") if kinds else [], int(n)) for kinds, n in (p.split(":") for p in sys.argv[8].split(","))]
    seconds, ping_every = float(sys.argv[9]), float(sys.argv[10])
    keys = [a.split(",") for a in sys.argv[11:]]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    until = [time.monotonic() + seconds]
    loop = asyncio.get_running_loop()

    def stop_at_end_of_input():
        if not os.read(sys.stdin.fileno(), 4096):
            until[0] = time.monotonic()
            loop.remove_reader(sys.stdin.fileno())
    loop.add_reader(sys.stdin.fileno(), stop_at_end_of_input)
    seen = {k: 0 for k in ("tried", "triedOnce", "failed", "busy", "closedAtOnce", "heldToEnd")}
    seen["gaveWay"] = {}
    asks = requests(project, token, photo, original)
    MESSAGE[0] = '{"type":"setStars","imageId":%s,"stars":%%d}' % photo
    tasks = []
    for sources in keys:
        for port, (kinds, n) in zip((http_port, ws_port), held):
            for i in range(n):
                source = sources[i % len(sources)]
                kind = kinds[i % len(kinds)]
                tasks.append(asyncio.ensure_future(hold(kind, server, port, source, asks[kind], until, ping_every, seen)))
    while seen["triedOnce"] < len(tasks) and time.monotonic() < until[0]:
        await asyncio.sleep(0.05)
    print("flooding", flush=True)
    await asyncio.gather(*tasks)
    seen["connections"] = len(tasks)
    print(json.dumps(seen), flush=True)


asyncio.run(main())
