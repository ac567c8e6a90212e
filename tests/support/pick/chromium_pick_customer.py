#!/usr/bin/env python3
"""A customer in headless Chromium on the pick server's own pages.

argv[1] is a JSON object:
  pick: the check-mode guest link; picks: two photo ids to pick;
  package: the package id to choose before confirming;
  star: a star-mode guest link; starPhoto: the photo whose stars another
    client sets (the script prints "star-ready" and waits for them);
  stars: the number of stars to wait for; then "reconnect-ready", after
    which the server closes the page's socket and the page must attach again;
  pass: a pass-mode guest link;
  deliver: a delivery link; download: the file name to download;
  downloads: the folder downloads go to; shots: the folder of screenshots;
  revoked: a pick link whose token does not hold.
Prints one JSON line per step; exits 0 when every step held.
"""
import json
import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException

WAIT = 90


def say(**kw):
    print(json.dumps(kw, ensure_ascii=False), flush=True)


def until(driver, test, what):
    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.1).until(lambda d: test(d))
    except Exception:
        raise SystemExit("timed out waiting for " + what)


def click(driver, by, what):
    """Clicks the element, found again when a snapshot redrew the page meanwhile."""
    for _ in range(50):
        try:
            driver.find_element(by, what).click()
            return
        except (StaleElementReferenceException, NoSuchElementException):
            time.sleep(0.1)
    raise SystemExit("could not click " + what)


def snapshots(driver):
    return driver.execute_script("return window.pickSnapshots||0")


def images_loaded(driver):
    return driver.execute_script(
        "const imgs=[...document.querySelectorAll('img.thumb')];"
        "return imgs.length>0 && imgs.every(i=>i.complete && i.naturalWidth>0);")


def open_pick(driver, url, shots, name):
    driver.get(url)
    until(driver, lambda d: d.execute_script("return (window.pickSnapshots||0)>=1"), "the snapshot of " + name)
    until(driver, images_loaded, "the thumbnails of " + name)
    sizes = driver.execute_script(
        "return [...document.querySelectorAll('img.thumb')].map(i=>[i.naturalWidth,i.naturalHeight]);")
    driver.save_screenshot(os.path.join(shots, name + ".png"))
    return sizes


def tile_marked(driver, pid):
    return driver.execute_script("const t=document.getElementById('photo-'+arguments[0]);"
                                 "return !!t && t.classList.contains('marked');", pid)


def start_chromium(downloads=None):
    options = Options()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1280,900", "--lang=zh-CN"):
        options.add_argument(flag)
    if downloads:
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(WAIT)
    return driver


def check(driver, pid):
    click(driver, By.CSS_SELECTOR, "#photo-%d button[data-action=check]" % pid)
    until(driver, lambda d: tile_marked(d, pid), "photo %d marked" % pid)


def confirm(driver, shots):
    """The page's confirmation, its summary and the server's answer."""
    click(driver, By.ID, "confirm")
    driver.save_screenshot(os.path.join(shots, "pick_confirm_summary.png"))
    click(driver, By.ID, "confirmYes")
    until(driver, lambda d: d.execute_script("return !!document.getElementById('confirmedNote')"), "the confirmation")


def main(cfg):
    driver = start_chromium(cfg["downloads"])
    try:
        try:
            driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": cfg["downloads"]})
        except Exception:
            driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": cfg["downloads"]})

        # Check mode: two photos, a package, confirmation.
        sizes = open_pick(driver, cfg["pick"], cfg["shots"], "pick_check_mode")
        say(step="opened", thumbs=sizes, mode=driver.find_element(By.ID, "mode").text)
        for pid in cfg["picks"]:
            check(driver, pid)
        count = driver.find_element(By.ID, "count").text
        click(driver, By.ID, "openPackages")
        click(driver, By.CSS_SELECTOR, "label[data-package='%d'] input" % cfg["package"])
        before = snapshots(driver)
        click(driver, By.ID, "savePackages")
        # The server's snapshot with the package redraws the page.
        until(driver, lambda d: snapshots(d) > before and d.execute_script("return !!document.getElementById('amount')"),
              "the package stored")
        amount = driver.find_element(By.ID, "amount").text
        confirm(driver, cfg["shots"])
        driver.save_screenshot(os.path.join(cfg["shots"], "pick_confirmed.png"))
        say(step="confirmed", count=count, amount=amount, phase=driver.find_element(By.ID, "phase").text)

        # Star mode: another client's stars show on the open page.
        open_pick(driver, cfg["star"], cfg["shots"], "pick_star_mode")
        say(step="star-ready")
        star = cfg["starPhoto"]
        until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#photo-%d .star.on" % star)) == cfg["stars"],
              "the stars set elsewhere")
        driver.save_screenshot(os.path.join(cfg["shots"], "pick_star_mode_stars.png"))
        say(step="stars-shown", stars=cfg["stars"])
        # The server closes the page's socket (not as a revoked link): the page connects again.
        seen = snapshots(driver)
        say(step="reconnect-ready")
        until(driver, lambda d: snapshots(d) > seen, "a snapshot after reconnecting")
        say(step="reconnected", closed=driver.execute_script("return window.pickClosed"))

        # Pass mode: every photo starts kept.
        open_pick(driver, cfg["pass"], cfg["shots"], "pick_pass_mode")
        kept = len(driver.find_elements(By.CSS_SELECTOR, ".tile.marked"))
        say(step="pass-mode", kept=kept, mode=driver.find_element(By.ID, "mode").text)

        # Delivery: browse, preview, download.
        driver.get(cfg["deliver"])
        until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#files .entry")) > 0, "the delivery list")
        until(driver, lambda d: d.execute_script(
            "return [...document.querySelectorAll('img.preview')].every(i=>i.complete && i.naturalWidth>0)"),
            "the previews")
        names = [e.get_attribute("data-name") for e in driver.find_elements(By.CSS_SELECTOR, "#files .entry")]
        driver.save_screenshot(os.path.join(cfg["shots"], "deliver_list.png"))
        row = driver.find_element(By.CSS_SELECTOR, "#files .entry[data-name='%s']" % cfg["download"])
        row.find_element(By.CSS_SELECTOR, "a.download").click()
        target = os.path.join(cfg["downloads"], cfg["download"])
        deadline = time.time() + WAIT
        while time.time() < deadline and not (os.path.exists(target) and
                                               not any(f.endswith(".crdownload") for f in os.listdir(cfg["downloads"]))):
            time.sleep(0.1)
        if not os.path.exists(target):
            raise SystemExit("the download did not arrive: " + repr(os.listdir(cfg["downloads"])))
        say(step="delivered", names=names, downloaded=target)
        click(driver, By.CSS_SELECTOR, "#files .entry.dir")
        until(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#crumbs a")) == 2 and
              len(d.find_elements(By.CSS_SELECTOR, "#files .empty")) == 1, "the sub-folder")
        say(step="browsed", crumbs=driver.find_element(By.ID, "crumbs").text,
            empty=driver.find_element(By.CSS_SELECTOR, "#files .empty").text)

        # A link whose token does not hold: the server closes with 4001 and the page says why.
        driver.get(cfg["revoked"])
        until(driver, lambda d: len(d.find_elements(By.ID, "fatal")) == 1, "the revoked-link text")
        driver.save_screenshot(os.path.join(cfg["shots"], "pick_link_revoked.png"))
        say(step="revoked", text=driver.find_element(By.ID, "fatal").text,
            closed=driver.execute_script("return window.pickClosed"))
    finally:
        driver.quit()


if __name__ == "__main__":
    main(json.loads(sys.argv[1]))
