#!/usr/bin/env python3
"""Runs `vesperline --html` over a game and checks the site it writes.

  check_site.py VESPERLINE GAME_DIR OUT_DIR [--require KIND,KIND,...] [--source]

Every href of every page must name an existing file of the site and, with a fragment, an
id on that page; the text of each script and vocabulary page must be its listing, byte for
byte; every selector and kernel link must show its index entry's name (the mark lies on
the text it names); and each reference kind named by --require must be linked at least once ("room": a
room of the map, map.html, linked to its script's page). With --source the run writes the
scripts' source too, and each source file must have its page (src/NNN.html) whose text it is,
linked from its listing's page and leading back, and the source pages must link selectors,
kernel functions, classes, objects and each routine to its place in the listing's page. A game folder
that does not exist skips the check (exit code 77).
"""
import html
import html.parser
import os
import re
import shutil
import subprocess
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids, self.links, self.listing = set(), [], None
        self._in_listing = False
        self._line = ""  # the listing's text since the last line end
        self._href = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "pre" and attrs.get("id") == "listing":
            self._in_listing, self.listing = True, []
        if tag == "a" and "href" in attrs:
            self._href = (attrs["href"], self._line if self._in_listing else None, [])

    def handle_endtag(self, tag):
        if tag == "pre" and self._in_listing:
            self._in_listing = False
        if tag == "a" and self._href:
            href, before, text = self._href
            self.links.append((href, before, "".join(text)))
            self._href = None

    def handle_data(self, data):
        if self._href:
            self._href[2].append(data)
        if self._in_listing:
            self.listing.append(data)
            self._line = (self._line + data).rsplit("\n", 1)[-1]


def listing_bytes(parts):
    text = "".join(parts)
    if text.startswith("\n"):  # the line end after <pre>, which the page's parser drops
        text = text[1:]
    return bytes(0 if ch == "\u2400" else ord(ch) for ch in text)


def kind_of(href, before, text):
    if before is None:
        return None
    if "sel.html#" in href:
        return "selector"
    if "kern.html#" in href:
        return "kernel"
    if "glob.html#" in href:
        return "global"
    if text.startswith("public_000_") or re.search(r"callb $", before):
        return "callb"
    if text.startswith("public_") or re.search(r"calle \d+ $", before):
        return "calle"
    if href.startswith("#code_") and re.search(r"(bt|bnt|jmp) $", before):
        return "branch"
    if re.search(r"call $", before):
        return "call"
    if "#string_" in href:
        return "string"
    if "#said_" in href:
        return "said"
    if href == "#locals":
        return "local-address"
    if "#local_" in href:
        return "local"
    if re.search(r"#[dc]\d+$", href):
        if before.endswith("{"):
            return "object"
        if re.search(r"(class|super) $", before):
            return "class"
        if before.endswith(" of "):
            return "superclass"
    return None


def main():
    args = sys.argv[1:]
    required = set()
    if "--require" in args:
        i = args.index("--require")
        required = set(args[i + 1].split(","))
        del args[i:i + 2]
    source = "--source" in args
    if source:
        args.remove("--source")
    vesperline, game, out = args
    if not os.path.isdir(game):
        print("skipped: no game at", game)
        return 77
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run([vesperline, "--html", "-q", "-o", out, game] + (["--source"] if source else []), check=True)
    site = os.path.join(out, "html")

    pages = {}
    names = sorted(os.listdir(site))
    if os.path.isdir(os.path.join(site, "src")):
        names += ["src/" + n for n in sorted(os.listdir(os.path.join(site, "src")))]
    for name in names:
        if name.endswith(".html"):
            page = Page()
            with open(os.path.join(site, name), encoding="utf-8") as f:
                page.feed(f.read())
            page.close()
            pages[name] = page

    errors, kinds = [], set()
    for name, page in pages.items():
        for href, before, text in page.links:
            target, _, fragment = href.partition("#")
            target = os.path.normpath(os.path.join(os.path.dirname(name), target)) if target else name
            if target not in pages:
                errors.append(f"{name}: {href}: no page {target}")
            elif fragment and fragment not in pages[target].ids:
                errors.append(f"{name}: {href}: no id {fragment} on {target}")
            kind = kind_of(href, before, text)
            if name == "map.html" and re.fullmatch(r"\d{3,}\.html", href):
                kind = "room"
            if kind:
                kinds.add(kind)

    listings = [n for n in os.listdir(out) if re.fullmatch(r"\d{3,}\.sca|vocab\d{3}\.txt", n)]
    for listing in sorted(listings):
        page = re.sub(r"\.(sca|txt)$", ".html", listing)
        if page not in pages or pages[page].listing is None:
            errors.append(f"{listing}: no page")
            continue
        with open(os.path.join(out, listing), "rb") as f:
            if listing_bytes(pages[page].listing) != f.read():
                errors.append(f"{page}: its text is not {listing}")
    if source:
        for file in sorted(os.listdir(os.path.join(out, "src"))):
            page = "src/" + file[:-3] + ".html"
            if not file.endswith(".sc") or page not in pages or pages[page].listing is None:
                errors.append(f"src/{file}: no page")
                continue
            with open(os.path.join(out, "src", file), "rb") as f:
                if listing_bytes(pages[page].listing) != f.read():
                    errors.append(f"{page}: its text is not src/{file}")
            listing_page = file[:-3] + ".html"
            if listing_page in pages and not any(h == "src/" + listing_page for h, _, _ in pages[listing_page].links):
                errors.append(f"{listing_page}: no link to its source page")
            if listing_page in pages and not any(h == "../" + listing_page for h, _, _ in pages[page].links):
                errors.append(f"{page}: no link to its listing page")
    if source:
        # The source pages are linked as the listings' are, and each routine leads to the listing.
        source_kinds = set()
        for name, page in pages.items():
            if not name.startswith("src/"):
                continue
            for href, _, _ in page.links:
                for kind, pattern in (("selector", r"^\.\./sel\.html#s\d+$"), ("kernel", r"^\.\./kern\.html#k\d+$"),
                                      ("global", r"^\.\./glob\.html#g"), ("class", r"#c\d+$"),
                                      ("routine in the listing", r"^\.\./\d{3,}\.html#(proc|method)_"),
                                      ("call", r"^#(proc|method)_"), ("object", r"^#d\d+$")):
                    if re.search(pattern, href):
                        source_kinds.add(kind)
        for kind in ("selector", "kernel", "class", "routine in the listing", "object"):
            if kind not in source_kinds:
                errors.append(f"no source page links a {kind}")
    # Each mark lies on the text it names: a selector or kernel link shows that entry's name.
    entries = {}
    for index, prefix in (("sel.html", "s"), ("kern.html", "k")):
        if index in pages:
            with open(os.path.join(site, index), encoding="utf-8") as f:
                for ident, name in re.findall(r"<dt id=(" + prefix + r"\d+)>([^<]*)</dt>", f.read()):
                    entries[index + "#" + ident] = html.unescape(name)
    for name, page in pages.items():
        for href, before, text in page.links:
            key = os.path.normpath(os.path.join(os.path.dirname(name), href))
            if before is not None and key in entries and entries[key] != text:
                errors.append(f"{name}: {href} shows {text!r}, not {entries[key]!r}")
    for index in ("index.html", "classes.html", "sel.html", "kern.html", "glob.html", "map.html"):
        if index not in pages:
            errors.append(f"no {index}")
    for kind in sorted(required - kinds):
        errors.append(f"no reference of kind {kind} is linked")

    for e in errors[:50]:
        print(e)
    print(f"{len(pages)} pages, {sum(len(p.links) for p in pages.values())} links, "
          f"{len(listings)} listings; kinds linked: {', '.join(sorted(kinds))}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
