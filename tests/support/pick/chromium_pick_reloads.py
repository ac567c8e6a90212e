#!/usr/bin/env python3
"""A customer who reloads the pick page again and again in headless
Chromium, as a phone does that drops its socket in the background: each
load must attach and get its snapshot. Then the page must still follow
changes live.

argv[1] is a JSON object: pick: the guest link; reloads: how many times
to reload; photo: a photo another client picks once "reloaded" is printed.
Prints one JSON line per step; exits 0 when every step held.
"""
import json
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 30


def say(**kw):
    print(json.dumps(kw, ensure_ascii=False), flush=True)


def until(driver, script, what):
    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.02).until(lambda d: d.execute_script(script))
    except Exception:
        status = driver.execute_script("const s=document.getElementById('status');return s?s.textContent:null")
        raise SystemExit("timed out waiting for %s (status line: %r)" % (what, status))


def main(cfg):
    options = Options()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1280,900"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(cfg["pick"])
        until(driver, "return (window.pickSnapshots||0)>=1", "the first snapshot")
        times = []
        for i in range(cfg["reloads"]):
            started = time.monotonic()
            driver.refresh()
            until(driver, "return (window.pickSnapshots||0)>=1", "the snapshot after reload %d" % (i + 1))
            times.append(time.monotonic() - started)
        say(step="reloaded", count=len(times), slowest=max(times), total=sum(times))
        until(driver, "return (window.pickPatches||0)>=1", "the change made by another client")
        marked = driver.execute_script(
            "const t=document.getElementById('photo-'+arguments[0]);return !!t && t.classList.contains('marked');",
            cfg["photo"])
        say(step="live", marked=marked, snapshots=driver.execute_script("return window.pickSnapshots||0"))
    finally:
        driver.quit()


main(json.loads(sys.argv[1]))
