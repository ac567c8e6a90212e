#!/usr/bin/env python3
"""Many pick pages at once, with the websockets library.

argv: a page's WebSocket URL, the number of pages, the number of messages
each waits for. Opens them all together; once every page has its first
message it prints "ready" (its caller may then send more); when every page
has all its messages it prints one JSON line: each page's message sizes and
first message type, and the CLOCK_MONOTONIC second the last one arrived.
Pages offer no compression: the pick server has none, and a server that
negotiated it would compress each page's copy.
"""
import asyncio
import json
import sys
import time

import websockets


async def page(url, wanted, first_seen, sizes, types):
    async with websockets.connect(url, max_size=None, open_timeout=60, compression=None) as ws:
        got = []
        while len(got) < wanted:
            message = await ws.recv()
            got.append(len(message))
            if len(got) == 1:
                try:
                    types.append(json.loads(message).get("type"))
                except (ValueError, AttributeError):
                    types.append(None)
                first_seen()
        sizes.append(got)
        return time.monotonic()


async def main(url, count, wanted):
    seen = 0

    def first_seen():
        nonlocal seen
        seen += 1
        if seen == count:
            print("ready", flush=True)

    sizes, types = [], []
    ends = await asyncio.gather(*(page(url, wanted, first_seen, sizes, types) for _ in range(count)))
    print(json.dumps({"sizes": sizes, "types": types, "last": max(ends)}), flush=True)


asyncio.run(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
