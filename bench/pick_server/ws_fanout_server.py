#!/usr/bin/env python3
"""The anchor of the snapshot fan-out: the websockets library's own server
sending one file's bytes, as a text message, to a crowd of pages at once.

argv: the file, the number of pages. Prints its port; each page gets a
short greeting on connecting; once all have theirs it prints the
CLOCK_MONOTONIC second it starts sending the file to all of them.

Compression is off, as on the pick server (which offers none): both send
the same text frames, and the time is the sending alone.
"""
import asyncio
import sys
import time

import websockets


async def main(path, count):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pages = []
    all_here = asyncio.Event()

    async def handler(ws, *_):
        await ws.send('{"type":"hello"}')
        pages.append(ws)
        if len(pages) == count:
            all_here.set()
        await ws.wait_closed()

    async with websockets.serve(handler, "::1", 0, max_size=None, compression=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await all_here.wait()
        await asyncio.sleep(0.3)  # the pages read their greetings
        print(repr(time.monotonic()), flush=True)
        websockets.broadcast(pages, text)
        await asyncio.wait_for(asyncio.gather(*(ws.wait_closed() for ws in pages)), 120)


asyncio.run(main(sys.argv[1], int(sys.argv[2])))
