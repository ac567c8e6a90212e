#!/usr/bin/env python3
"""One guest address opening and closing WebSocket connections to the pick
server, every way one ends, many more times than one address may hold at
once; then a customer page connects and must get its snapshot.

argv: WebSocket port, HTTP port, a page's path and query (valid project
and token), the same with a token that does not hold, and how many of
each kind to open. Prints one JSON object of what it saw.
"""
import asyncio
import base64
import json
import os
import socket
import struct
import sys
import urllib.request

import websockets

HOST = "::1"


async def upgraded_closed_by_guest(url):
    async with websockets.connect(url, open_timeout=10, close_timeout=5) as ws:
        first = json.loads(await asyncio.wait_for(ws.recv(), 10))
        return first.get("type")


async def upgraded_dropped(url):
    ws = await websockets.connect(url, open_timeout=10)
    await asyncio.wait_for(ws.recv(), 10)
    # No close frame: the connection is reset.
    sock = ws.transport.get_extra_info("socket")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    ws.transport.abort()
    return "dropped"


async def refused(url):
    try:
        async with websockets.connect(url, open_timeout=10, close_timeout=5) as ws:
            await asyncio.wait_for(ws.recv(), 10)
            return "not refused"
    except websockets.exceptions.ConnectionClosed as closed:
        return closed.code


async def dropped_mid_handshake(port, path, whole_head):
    reader, writer = await asyncio.open_connection(HOST, port)
    key = base64.b64encode(os.urandom(16))
    head = (b"GET " + path.encode() + b" HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            b"Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + key + b"\r\n\r\n")
    writer.write(head if whole_head else head[:30])
    await writer.drain()
    await asyncio.sleep(0.02)
    writer.transport.abort()
    return "dropped"


async def kind(n, make):
    seen = {}
    for start in range(0, n, 20):
        results = await asyncio.gather(*(make() for _ in range(min(20, n - start))), return_exceptions=True)
        for r in results:
            k = repr(r) if isinstance(r, BaseException) else str(r)
            seen[k] = seen.get(k, 0) + 1
    return seen


async def main():
    ws_port, http_port, page, bad_page, n = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
    url = "ws://[%s]:%d%s" % (HOST, ws_port, page)
    bad = "ws://[%s]:%d%s" % (HOST, ws_port, bad_page)
    path = page
    seen = {
        "closedByGuest": await kind(n, lambda: upgraded_closed_by_guest(url)),
        "dropped": await kind(n, lambda: upgraded_dropped(url)),
        "refused": await kind(n, lambda: refused(bad)),
        "droppedInHead": await kind(n, lambda: dropped_mid_handshake(ws_port, path, False)),
        "droppedAfterHead": await kind(n, lambda: dropped_mid_handshake(ws_port, path, True)),
    }
    # The customer's page: its HTML over HTTP, then its socket.
    with urllib.request.urlopen("http://[%s]:%d/favicon.svg" % (HOST, http_port), timeout=10) as answer:
        seen["pageStatus"] = answer.status
    async with websockets.connect(url, open_timeout=10, close_timeout=5) as ws:
        seen["customer"] = json.loads(await asyncio.wait_for(ws.recv(), 10)).get("type")
    print(json.dumps(seen), flush=True)


asyncio.run(main())
