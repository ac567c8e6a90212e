#!/usr/bin/env python3
"""A customer in headless Chromium picking while the photographer watches
the desktop: after each step it prints one JSON line and waits for a line
on standard input before the next, so the desktop can be looked at between
the customer's clicks.

argv[1] is a JSON object: pick: the guest link; picks: the photo ids to
check in order; shots: the folder of screenshots.
Steps: "opened" (thumbnail sizes, the page's mode), one "picked" per photo
(its id, the page's count), then "confirmed" (the page's phase).
Exits 0 when every step held, without a word when standard input closes.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_pick_customer import By, check, confirm, open_pick, say, start_chromium  # noqa: E402


def go_on():
    if not sys.stdin.readline():
        raise SystemExit(0)


def main(cfg):
    driver = start_chromium()
    try:
        sizes = open_pick(driver, cfg["pick"], cfg["shots"], "follow_opened")
        say(step="opened", thumbs=sizes, mode=driver.find_element(By.ID, "mode").text)
        go_on()
        for n, pid in enumerate(cfg["picks"], 1):
            check(driver, pid)
            driver.save_screenshot(os.path.join(cfg["shots"], "follow_picked_%d.png" % n))
            say(step="picked", id=pid, count=driver.find_element(By.ID, "count").text)
            go_on()
        confirm(driver, cfg["shots"])
        driver.save_screenshot(os.path.join(cfg["shots"], "follow_confirmed.png"))
        say(step="confirmed", phase=driver.find_element(By.ID, "phase").text)
        go_on()
    finally:
        driver.quit()


main(json.loads(sys.argv[1]))
