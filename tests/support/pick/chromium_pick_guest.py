#!/usr/bin/env python3
"""A customer's browser attaching to a pick page's socket: headless Chromium
driven by Selenium runs the page's own script.

argv: the WebSocket URL, and a page of the same server to run the script
in (a page of the pick server itself, as a customer's is: the browser lets
a loopback page reach a loopback socket). Prints "attached" and the snapshot's type and
photo count as one JSON line once the snapshot is in; then waits for the
socket to close and prints its close code and reason as a second line.
"""
import json
import sys

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

ATTACH = """
const done = arguments[arguments.length - 1];
window.pickLog = {closed: null};
const ws = new WebSocket(arguments[0]);
ws.onmessage = (e) => {
  const m = JSON.parse(e.data);
  if (!window.pickLog.snapshot) {
    window.pickLog.snapshot = {type: m.type, photos: (m.photos || []).length};
    done(window.pickLog.snapshot);
  }
};
ws.onclose = (e) => {
  window.pickLog.closed = {code: e.code, reason: e.reason};
  if (!window.pickLog.snapshot) done({type: null, closed: window.pickLog.closed});
};
"""

CLOSED = """
const done = arguments[arguments.length - 1];
const poll = () => window.pickLog.closed ? done(window.pickLog.closed) : setTimeout(poll, 50);
poll();
"""


def main(url, page):
    options = Options()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.set_script_timeout(60)
        driver.get(page)
        snapshot = driver.execute_async_script(ATTACH, url)
        print(json.dumps({"attached": snapshot}), flush=True)
        closed = driver.execute_async_script(CLOSED)
        print(json.dumps({"closed": closed}), flush=True)
    finally:
        driver.quit()


main(sys.argv[1], sys.argv[2])
