#!/usr/bin/env python3
"""The cells of a guest page in headless Chromium, as a customer sees them:
each photo's name, whether its picture loaded or the cell says it is not
available, and whether it is marked.

argv[1] is a JSON object: open: the link to open (a short link is followed
to the page it names); shots: the folder of screenshots; shot: the name of
the first screenshot. Waits for the page's snapshot and for every cell to
settle (its picture loaded, or the cell's note in its place) and prints
{"step": "cells", "url": the page's address, "cells": [...]}. Then, for each
line on standard input naming a photo ({"name": ..., "shot": ...}), waits
until a settled cell of that name shows and prints the cells again. Exits 0
when standard input closes.
"""
import json
import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_pick_customer import say, until  # noqa: E402

CELLS = """
return [...document.querySelectorAll('figure.tile')].map(t => {
  const img = t.querySelector('img.thumb');
  const note = t.querySelector('.unavailable');
  const name = t.querySelector('.fname');
  return {id: Number(t.dataset.id), name: name ? name.textContent : '',
          loaded: !!img && img.complete && img.naturalWidth > 0,
          unavailable: note ? note.textContent : null, marked: t.classList.contains('marked')};
});
"""


def start(profile):
    options = Options()
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1400,1000", "--lang=zh-CN"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(90)
    return driver


def settled_cells(driver, name=None):
    def look(d):
        cells = d.execute_script(CELLS)
        if not cells or not all(c["loaded"] or c["unavailable"] for c in cells):
            return None
        if name is not None and not any(c["name"] == name for c in cells):
            return None
        return cells
    return until(driver, look, "the cells" + (" with " + name if name else ""))


def main(cfg):
    with tempfile.TemporaryDirectory(prefix="zv_pick_cells_") as profile:
        look_at(cfg, start(profile))


def look_at(cfg, driver):
    try:
        driver.get(cfg["open"])
        until(driver, lambda d: d.execute_script("return (window.pickSnapshots||0)>=1"), "the snapshot")
        cells = settled_cells(driver)
        driver.save_screenshot(os.path.join(cfg["shots"], cfg.get("shot", "cells") + ".png"))
        say(step="cells", url=driver.current_url, cells=cells)
        for line in sys.stdin:
            ask = json.loads(line)
            cells = settled_cells(driver, ask["name"])
            driver.save_screenshot(os.path.join(cfg["shots"], ask.get("shot", "cells_again") + ".png"))
            say(step="cells", url=driver.current_url, cells=cells)
    finally:
        driver.quit()


main(json.loads(sys.argv[1]))
