#!/usr/bin/env python3
"""A flood of idle connections to both ports of the pick server from many
source addresses (all on this machine's loopback): each address keeps
`per` connections open on each port for `seconds`, opening a new one as
soon as the server closes or refuses one.

argv: HTTP port, WebSocket port, server address, per, seconds, then the
source addresses. Prints "flooding" once every connection was tried
once, then one JSON object of counts.
"""
import asyncio
import json
import sys
import time


async def hold(server, port, source, deadline, seen):
    while time.monotonic() < deadline:
        seen["tried"] += 1
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection(server, port, local_addr=(source, 0)), 5)
        except (OSError, asyncio.TimeoutError):
            seen["failed"] += 1
            await asyncio.sleep(0.05)
            continue
        try:
            data = await asyncio.wait_for(reader.read(64), max(0.01, deadline - time.monotonic()))
            if data.startswith(b"HTTP/1.1 503"):
                seen["busy"] += 1
            elif data:
                seen["answered"] += 1
            else:
                seen["closed"] += 1
        except asyncio.TimeoutError:
            seen["heldToEnd"] += 1
        except (ConnectionError, OSError):
            seen["closed"] += 1
        writer.transport.abort()
        await asyncio.sleep(0.05)


async def main():
    http_port, ws_port, server, per, seconds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
    sources = sys.argv[6:]
    deadline = time.monotonic() + seconds
    seen = {k: 0 for k in ("tried", "failed", "busy", "answered", "closed", "heldToEnd")}
    tasks = []
    for port in (http_port, ws_port):
        for source in sources:
            for _ in range(per):
                tasks.append(asyncio.ensure_future(hold(server, port, source, deadline, seen)))
    await asyncio.sleep(0)
    while seen["tried"] < len(tasks) and time.monotonic() < deadline:
        await asyncio.sleep(0.05)
    print("flooding", flush=True)
    await asyncio.gather(*tasks)
    seen["connections"] = len(tasks)
    print(json.dumps(seen), flush=True)


asyncio.run(main())
