#!/usr/bin/env python3
"""Reads an export back with a reader of its own kind and prints it as JSON.

Usage: read_export.py FORMAT FILE [SEPARATOR]

FORMAT is html (html.parser), excel (openpyxl), word (unrtf's HTML, then html.parser), ascii
(csv) or xml (ElementTree). Prints {"title": ..., "headings": [...], "rows": [[...], ...]}:
texts as strings; a spreadsheet's numbers as numbers and its dates as "dd.mm.yyyy".
"""
import csv
import datetime
import html.parser
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


class Tables(html.parser.HTMLParser):
    """The rows of every table (a row's cells as texts) and the first heading's text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell = [], None, None
        self.title, self.in_title = None, False
        self.tables, self.first_text = 0, None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables += 1
        elif tag == "tr":
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"
        elif tag == "h1":
            self.in_title = True
            self.title = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None
        elif tag == "h1":
            self.in_title = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif self.in_title:
            self.title += data
        elif not self.tables and self.first_text is None and data.strip():
            self.first_text = data.strip()


def whole(text):
    """Characters that unrtf writes as two references to UTF-16 halves, joined again."""
    def join(m):
        high, low = int(m.group(1)), int(m.group(2))
        return chr(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))
    return re.sub(r"&#(5[56]\d\d\d);&#(5[67]\d\d\d);", join, text)


def from_html(text, strip):
    parser = Tables()
    parser.feed(text)
    rows = [[c.strip() if strip else c for c in row] for row in parser.rows]
    title = parser.title if parser.title is not None else parser.first_text
    return {"title": title, "headings": rows[0] if rows else [], "rows": rows[1:]}


def read(kind, name, separator):
    if kind == "html":
        with open(name, encoding="utf-8") as f:
            return from_html(f.read(), strip=False)
    if kind == "word":
        out = subprocess.run(["unrtf", "--html", name], capture_output=True, check=True)
        result = from_html(whole(out.stdout.decode("utf-8", "replace")), strip=True)
        return result
    if kind == "ascii":
        with open(name, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f, delimiter=separator))
        return {"title": None, "headings": rows[0] if rows else [], "rows": rows[1:]}
    if kind == "xml":
        root = ET.parse(name).getroot()
        headings = [c.text or "" for c in root.findall("./COLUMNAS/COLUMNA")]
        elements = [c.get("elemento") for c in root.findall("./COLUMNAS/COLUMNA")]
        rows = []
        for row in root.findall("./FILA"):
            cells = {child.tag: child.text or "" for child in row}
            rows.append([cells.get(e, None) for e in elements])
        return {"title": root.get("titulo"), "root": root.tag, "elements": elements,
                "headings": headings, "rows": rows}
    if kind == "excel":
        import openpyxl
        book = openpyxl.load_workbook(name)
        sheet = book.worksheets[0]

        def value(v):
            if v is None:
                return ""
            if isinstance(v, datetime.datetime):
                return v.strftime("%d.%m.%Y")
            return v

        rows = [[value(v) for v in row] for row in sheet.iter_rows(values_only=True)]
        return {"title": book.properties.title, "sheet": sheet.title,
                "headings": rows[0] if rows else [], "rows": rows[1:]}
    raise SystemExit("unknown format " + kind)


if __name__ == "__main__":
    separator = sys.argv[3] if len(sys.argv) > 3 else ";"
    json.dump(read(sys.argv[1], sys.argv[2], separator), sys.stdout, ensure_ascii=False)
