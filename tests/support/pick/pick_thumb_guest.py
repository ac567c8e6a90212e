#!/usr/bin/env python3
"""A real customer among a flood: attaches its page's socket, then loads
each thumbnail on a connection of its own, as a browser opening the page
does, and times each from connecting to the last byte.

argv: HTTP port, WebSocket port, project id, token, rounds, then photo ids.
Prints one JSON object: the snapshot's type, each thumbnail's status and
seconds.
"""
import asyncio
import http.client
import json
import sys
import time
import urllib.parse

import websockets


def thumb(http_port, project, token, photo):
    started = time.monotonic()
    try:
        c = http.client.HTTPConnection("::1", http_port, timeout=10)
        c.request("GET", "/pick/api/thumb?projectId=%s&id=%s&t=%s" % (project, photo, urllib.parse.quote(token)))
        answer = c.getresponse()
        body = answer.read()
        c.close()
        return {"status": answer.status, "bytes": len(body), "seconds": time.monotonic() - started}
    except (OSError, http.client.HTTPException) as e:
        return {"status": 0, "error": repr(e), "seconds": time.monotonic() - started}


async def main():
    http_port, ws_port, project, token, rounds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
    photos = sys.argv[6:]
    url = "ws://[::1]:%d/pick/ws?projectId=%s&t=%s" % (ws_port, project, urllib.parse.quote(token))
    seen = {}
    started = time.monotonic()
    async with websockets.connect(url, open_timeout=10, close_timeout=5) as ws:
        seen["snapshot"] = json.loads(await asyncio.wait_for(ws.recv(), 10)).get("type")
        seen["attachSeconds"] = time.monotonic() - started
        loop = asyncio.get_running_loop()
        seen["thumbs"] = []
        for _ in range(rounds):
            # Six at once, as a browser loads a page's images.
            for i in range(0, len(photos), 6):
                batch = photos[i:i + 6]
                seen["thumbs"] += await asyncio.gather(
                    *(loop.run_in_executor(None, thumb, http_port, project, token, p) for p in batch))
    print(json.dumps(seen), flush=True)


asyncio.run(main())
