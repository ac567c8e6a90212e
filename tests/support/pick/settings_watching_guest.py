#!/usr/bin/env python3
"""A customer's pick page that chooses a package and then waits for the
photographer's next settings change.

argv: the WebSocket URL of a page, the package id to choose. Prints "ready"
once the choice is stored, then one JSON object: the settings of the first
snapshot after that in which pick remarks are switched on.
"""
import asyncio
import json
import sys

import websockets


async def main(url, package_id):
    async with websockets.connect(url, max_size=None) as ws:
        json.loads(await ws.recv())
        await ws.send(json.dumps({"type": "setSelectedUpsellPackages", "packageIds": [package_id]}))
        while True:
            m = json.loads(await ws.recv())
            if m.get("type") == "snapshot" and package_id in m["settings"]["selectedUpsellPackageIds"]:
                break
        print("ready", flush=True)
        while True:
            m = json.loads(await asyncio.wait_for(ws.recv(), timeout=60))
            if m.get("type") == "snapshot" and m["settings"].get("statusRemark") == 1:
                print(json.dumps(m["settings"]), flush=True)
                return


asyncio.run(main(sys.argv[1], int(sys.argv[2])))
