#!/usr/bin/env python3
"""A pick page as a hostile guest plays it, with the websockets library.

argv: the WebSocket URL of a page, a photo id of its project, a package id
of another project. Prints one JSON object of what it saw.
"""
import asyncio
import json
import sys

import websockets


async def main(url, photo_id, foreign_package):
    seen = {}
    async with websockets.connect(url, max_size=None) as ws:
        snapshot = json.loads(await ws.recv())
        seen["snapshotKeys"] = list(snapshot.keys())
        seen["settingsKeys"] = list(snapshot["settings"].keys())
        await ws.send(json.dumps({"type": "setStars", "imageId": photo_id, "stars": 3}))
        patch = json.loads(await ws.recv())
        seen["patchType"] = patch["type"]
        seen["patchStars"] = patch["photos"][0]["stars"]
        await ws.send(json.dumps({"type": "setStars", "imageId": photo_id, "stars": 99}))
        seen["refusal"] = json.loads(await ws.recv())
        await ws.send(json.dumps({"type": "setSelectedUpsellPackages", "packageIds": [foreign_package]}))
        after = json.loads(await ws.recv())
        seen["selectionAfterForeign"] = after["settings"]["selectedUpsellPackageIds"]
        # A frame past the server's limit ends this connection only.
        try:
            await ws.send("x" * (256 * 1024))
            await asyncio.wait_for(ws.recv(), timeout=10)
            seen["oversizedClosed"] = False
        except websockets.ConnectionClosed as closed:
            seen["oversizedClosed"] = True
            seen["oversizedCode"] = closed.code
    print(json.dumps(seen))


asyncio.run(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
