#!/usr/bin/env python3
"""Drives Chromium (headless, through chromedriver) over the HTML site of a game.

  browser_test.py VESPERLINE GAME_DIR OUT_DIR CLASS_NAME [--screenshots DIR]

Opens the index, presses "/" and types the class name into the search, opens the first hit
with Enter and checks that it lands on the class's declaration; then follows a callb link
and a selector link and checks where each lands; follows a listing page's link to its source page and back; opens the map and a room on it (when the
game has a drawing: else the map must say why there is none); last, in the light and the dark system
theme, checks that text and links stand out from the page (contrast of at least 4.5). With --screenshots, pictures of the index,
a script page and the map are saved there. Exit code 77 (skipped) when Selenium or Chromium is
missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from urllib.parse import urlparse

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def landed(driver, page, text=None):
    """The current page is `page` and its fragment names an element (showing `text`)."""
    url = urlparse(driver.current_url)
    if os.path.basename(url.path) != page or not url.fragment:
        fail(f"expected {page}#..., at {driver.current_url}")
    target = driver.find_element(By.ID, url.fragment)
    if text is not None and target.text != text:
        fail(f"{driver.current_url} shows {target.text!r}, expected {text!r}")
    return url.fragment


def luminance(css_color):
    """Relative luminance of an "rgb(r, g, b)" or "rgba(r, g, b, a)" colour."""
    parts = css_color[css_color.index("(") + 1:css_color.index(")")].split(",")
    channels = []
    for part in parts[:3]:
        c = float(part) / 255
        channels.append(c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4)
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def check_theme(driver, scheme):
    """In `scheme`, the page's background matches it and its text and links are readable."""
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
    style = driver.execute_script(
        "const g = e => getComputedStyle(e);"
        "const link = document.querySelector('#listing a[href]') || document.querySelector('a[href]');"
        "return [g(document.documentElement).backgroundColor, g(document.body).color, g(link).color];")
    background, text, link = style
    if (luminance(background) > 0.5) != (scheme == "light"):
        fail(f"{scheme} theme: background {background}")
    for what, color in (("text", text), ("links", link)):
        if contrast(background, color) < 4.5:
            fail(f"{scheme} theme: {what} {color} on {background} (contrast {contrast(background, color):.1f})")


def click(driver, element):
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    element.click()


def main():
    args = sys.argv[1:]
    shots = None
    if "--screenshots" in args:
        i = args.index("--screenshots")
        shots = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    vesperline, game, out, class_name = args
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("skipped: chromium or chromedriver is missing")
        return 77
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run([vesperline, "--html", "--source", "-q", "-o", out, game], check=True)
    index = os.path.join(os.path.abspath(out), "html", "index.html")

    profile = tempfile.mkdtemp(prefix="vl-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--window-size=1280,860"):
        options.add_argument(flag)
    # Chromium will not start as root with its sandbox; everyone else keeps it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(chromedriver), options=options)
    try:
        driver.get("file://" + index)
        if shots:
            os.makedirs(shots, exist_ok=True)
            driver.save_screenshot(os.path.join(shots, "site-index.png"))

        # "/" focuses the search box; typing shows hits; Enter opens the first.
        driver.find_element(By.TAG_NAME, "body").send_keys("/")
        box = driver.switch_to.active_element
        if box.get_attribute("id") != "search":
            fail("'/' does not focus the search box")
        box.send_keys(class_name)
        WebDriverWait(driver, 5).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#hits a"))
        first = driver.find_element(By.CSS_SELECTOR, "#hits a")
        if first.text != class_name:
            fail(f"first hit for {class_name!r} is {first.text!r}")
        hit_page = os.path.basename(urlparse(first.get_attribute("href")).path)
        box.send_keys(Keys.ENTER)
        WebDriverWait(driver, 5).until(lambda d: "index.html" not in d.current_url)
        landed(driver, hit_page, class_name)
        print("search:", driver.current_url)

        # A callb lands on the exported procedure in script 0.
        callb = next((a for a in driver.find_elements(By.CSS_SELECTOR, "#listing a[href]")
                      if a.text.startswith("public_000_")), None)
        if callb is None:
            for page in sorted(os.listdir(os.path.dirname(index))):
                if page[:3].isdigit():
                    driver.get("file://" + os.path.join(os.path.dirname(index), page))
                    callb = next((a for a in driver.find_elements(By.CSS_SELECTOR, "#listing a[href]")
                                  if a.text.startswith("public_000_")), None)
                    if callb:
                        break
        if callb is None:
            fail("no callb link in any page")
        if shots:
            driver.save_screenshot(os.path.join(shots, "site-script.png"))
        script_page = driver.current_url
        click(driver, callb)
        fragment = landed(driver, "000.html")
        if not fragment.startswith(("proc_", "method_", "code_", "public_")):
            fail(f"callb landed on {fragment}")
        print("callb:", driver.current_url)

        # A selector annotation lands on the selector's entry in the index.
        driver.get(script_page)
        selector = driver.find_element(By.CSS_SELECTOR, "#listing a[href*='sel.html#']")
        name = selector.text
        click(driver, selector)
        landed(driver, "sel.html", name)
        print("selector:", driver.current_url)

        # The map: a room of the drawing opens its script's page; without a drawing, the page
        # says why.
        driver.get("file://" + os.path.join(os.path.dirname(index), "map.html"))
        rooms = driver.find_elements(By.CSS_SELECTOR, "svg.map a")
        if rooms:
            room = rooms[0]
            page = driver.execute_script("return arguments[0].getAttribute('href')", room)
            label = room.find_element(By.TAG_NAME, "text").text
            if shots:
                driver.save_screenshot(os.path.join(shots, "site-map.png"))
            driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", room)
            room.find_element(By.TAG_NAME, "text").click()
            WebDriverWait(driver, 5).until(lambda d: "map.html" not in d.current_url)
            if os.path.basename(urlparse(driver.current_url).path) != os.path.basename(urlparse(page).path):
                fail(f"room {label!r} opened {driver.current_url}, not {page}")
            if driver.title != "Script " + str(int(label.split()[0])):
                fail(f"room {label!r} opened {driver.title!r}")
            print("map:", len(rooms), "rooms linked;", label, "->", driver.current_url)
        else:
            text = driver.find_element(By.TAG_NAME, "main").text
            if "newRoom:" not in text:
                fail("the map neither draws rooms nor says why")
            print("map: no drawing:", text.splitlines()[-1])

        # A listing page leads to its source page and back.
        driver.get(script_page)
        click(driver, driver.find_element(By.CSS_SELECTOR, "p.source a"))
        WebDriverWait(driver, 5).until(lambda d: "/src/" in d.current_url)
        listing_name = os.path.basename(urlparse(script_page).path)
        if os.path.basename(urlparse(driver.current_url).path) != listing_name:
            fail(f"the source link of {listing_name} opened {driver.current_url}")
        if not driver.find_element(By.ID, "listing").text.startswith("; Script"):
            fail(f"{driver.current_url} does not show a script's source")
        click(driver, driver.find_element(By.CSS_SELECTOR, "p.source a"))
        WebDriverWait(driver, 5).until(lambda d: "/src/" not in d.current_url)
        if driver.current_url.split("#")[0] != script_page.split("#")[0]:
            fail(f"the listing link of the source page opened {driver.current_url}")
        print("source:", listing_name, "<-> src/" + listing_name)

        driver.get(script_page)
        for scheme in ("light", "dark"):
            check_theme(driver, scheme)
        print("themes: light and dark readable")
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    print("browser test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
