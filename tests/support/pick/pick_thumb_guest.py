#!/usr/bin/env python3
"""A real customer among a flood: loads the pick page of its link,
attaches the page's socket, then loads each thumbnail on a connection of
its own, as a browser opening the page does, and times each from
connecting to the last byte.

argv: HTTP port, WebSocket port, project id, token, rounds, then photo ids.
Prints one JSON object: the page's status and seconds, the snapshot's type
and the seconds to it, each thumbnail's status and seconds.
"""
import asyncio
import http.client
import json
import sys
import time
import urllib.parse

import websockets
import websockets.exceptions


def thumb(http_port, project, token, photo):
    return get(http_port, "/pick/api/thumb?projectId=%s&id=%s&t=%s" % (project, photo, urllib.parse.quote(token)))


def get(http_port, path):
    started = time.monotonic()
    try:
        c = http.client.HTTPConnection("::1", http_port, timeout=10)
        c.request("GET", path)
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
    seen = {"page": get(http_port, "/pick/%s?t=%s" % (project, urllib.parse.quote(token)))}
    started = time.monotonic()
    try:
        async with websockets.connect(url, open_timeout=10, close_timeout=5) as ws:
            # As the page: a patch sent before its snapshot changes nothing
            # it shows, and is passed over.
            deadline = time.monotonic() + 10
            while True:
                seen["snapshot"] = json.loads(await asyncio.wait_for(ws.recv(), max(0.01, deadline - time.monotonic()))).get("type")
                if seen["snapshot"] != "patch":
                    break
            seen["attachSeconds"] = time.monotonic() - started
            loop = asyncio.get_running_loop()
            seen["thumbs"] = []
            for _ in range(rounds):
                # Six at once, as a browser loads a page's images.
                for i in range(0, len(photos), 6):
                    batch = photos[i:i + 6]
                    seen["thumbs"] += await asyncio.gather(
                        *(loop.run_in_executor(None, thumb, http_port, project, token, p) for p in batch))
    except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException) as e:
        seen["snapshot"] = "failed: %r" % e
        seen["attachSeconds"] = time.monotonic() - started
    print(json.dumps(seen), flush=True)


asyncio.run(main())
