"""Drives the host as a clerk would, by accessible names only: the order browse's two button
groups told apart, a requisition marked by a click on its check box, the order numbers named
after "Procesar Marcados", and a database failure whose technical report is behind "Detalles".
Leaves screenshots of the browse, a form, the requisitions and a consultation in OUTDIR."""
import os
import sqlite3
import subprocess
import sys
import time

import pyatspi
from PIL import ImageGrab

from a11y import *

out, db = sys.argv[1], sys.argv[2]
failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def shot(name):
    time.sleep(0.8)
    ImageGrab.grab().save(os.path.join(out, name + ".png"))


def key(k):
    subprocess.run(["xdotool", "key", k], check=False)
    time.sleep(0.8)


def texts(win):
    return [text_of(n) for n, _ in walk(win) if role(n) in ("label", "text")]


login()
time.sleep(3)
print("open:", windows())
if not any("Ordenes de Compra" == w or w.startswith("Complementa") for w in windows()):
    menu_item(["Procedimientos", "Ordenes de Compra"])
browse = window("Ordenes de Compra", timeout=15) if "Ordenes de Compra" in windows() else window("Complementa Ordenes de Compra", timeout=15)
e = browse.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
print(f"browse at {e.x},{e.y} {e.width}x{e.height}")

# The two rows of Insertar/Cambiar/Borrar on the Items tab are told apart by name.
order_insert = find("push button", "Insertar orden", within=browse)
item_insert = find("push button", "Insertar item", within=browse)
check("the order and the item buttons have names of their own", order_insert != item_insert)
names = [name(n) for n, _ in walk(browse) if role(n) == "push button"]
# (Qt's own tab-bar arrows are left out: they are no control of the window.)
shown = [n for n in names if n and n not in ("Scroll Left", "Scroll Right")]
twice = sorted({n for n in shown if shown.count(n) > 1})
check("no two buttons share a name " + str(twice), not twice)
check("no control is read by an internal name",
      not [name(n) for n, _ in walk(browse) if name(n).startswith("?")])
shot("browse")

# A stray Escape leaves the browse open.
key("Escape")
check("Escape leaves the browse open", "Ordenes de Compra" in " ".join(windows()))

# A form opened from the browse.
click(find("push button", "Cambiar orden", within=browse, exact=False)
      if False else find("push button", "Complementar orden", within=browse, timeout=2)
      if any(n == "Complementar orden" for n in names) else
      find("push button", "Cambiar orden", within=browse))
form = window("Ordenes de Compra", timeout=10, exact=False)
time.sleep(1)
shot("form_header")
click(find("push button", "Cancelar", within=window("Complementar Ordenes de Compra", exact=False)
           if "Complementar Ordenes de Compra" in windows() else form))
time.sleep(1)

# A database failure: another program holds the database while the clerk saves an item.
click(find("push button", "Cambiar item", within=browse))
item_form = None
for w in windows():
    if w and "Item" in w or "item" in w:
        item_form = window(w)
item_form = item_form or window("Orden", exact=False)
shot("form_item")
holder = sqlite3.connect(db, timeout=1)
holder.execute("BEGIN EXCLUSIVE")
for n, _ in walk(item_form):
    if role(n) == "text" and name(n).startswith("Observaciones"):
        type_into(n, "cambio del empleado")
        break
else:
    for n, _ in walk(item_form):
        if role(n) == "text":
            try:
                n.queryEditableText()
                type_into(n, text_of(n) + " ")
                break
            except Exception:
                pass
click(find("push button", "Aceptar", within=item_form, exact=False))
details = find("push button", "Detalles", timeout=60)
check("the failure's message has a Detalles button", details is not None)
shot("failure")
click(details)
box = details.parent
while box is not None and role(box) not in ("dialog", "alert", "frame"):
    box = box.parent
report = " ".join(texts(box)) if box is not None else ""
check("Detalles shows the technical report", "Error" in report or "SQL" in report or "locked" in report)
shot("failure_details")
holder.rollback()
holder.close()
click(find("push button", "Aceptar", within=box, exact=False))
time.sleep(1)
click(find("push button", "Cancelar", within=item_form, exact=False))
try:
    click(find("push button", "Sí", timeout=3, exact=False))  # ¿Descarta los cambios?
except LookupError:
    pass
time.sleep(1)
click(find("push button", "Salir", within=browse))
time.sleep(1)

print("open:", windows())
# Requisitions: a click on the mark's check box marks the row; the end names the orders made.
menu_item(["Procedimientos", "Requisiciones"])
req = window("Requisiciones", timeout=15)
shot("requisitions")
table = find("table", "", within=req, exact=False)
cell = table.queryTable().getAccessibleAt(0, 0)
click(cell)
shot("requisitions_marked")
click(find("push button", "Procesar Marcados", within=req))
done = find("label", "Proceso Terminado", timeout=60, exact=False)
said = text_of(done)
print("said:", said.replace("\n", " | "))
check("the end names the orders made", "Órdenes generadas" in said)
shot("requisitions_done")
click(find("push button", "Aceptar", timeout=5, exact=False))
click(find("push button", "Salir", within=req))
time.sleep(1)

# A consultation.
menu_item(["Procedimientos", "Consulta General de Ordenes de Compra"])
time.sleep(2)
shot("consultation")
consultation = window("Consulta General de Ordenes de Compra", timeout=5)
click(find("push button", "Salir", within=consultation))
time.sleep(1)
menu_item(["Procedimientos", "Ordenes de Compra Recibidas"])
time.sleep(2)
shot("received_orders")
print("windows:", windows())
received = window("Consulta de Ordenes de Compra Recibidas", timeout=5)
click(find("push button", "Salir", within=received))
time.sleep(1)

# Four windows at once, each opened from the host's menu while the others stay open: the order
# browse, the requisitions, the printed orders (through the state chooser) and the print
# request. Each is a top-level window of its own; side by side on the screen.
four = ["Ordenes de Compra", "Requisiciones", "Ordenes de Compra Impresas",
        "Impresión Ordenes de Compra"]
menu_item(["Procedimientos", "Ordenes de Compra"])
menu_item(["Procedimientos", "Requisiciones"])
menu_item(["Procedimientos", "Consulta de Ordenes de Compra"])
chooser = window("Consultar Ordenes de Compra por Estado", timeout=15)
state = find("combo box", "", within=chooser, exact=False)
click(state)
try:
    click(find(("list item", "menu item"), "Impresas", timeout=5))
except LookupError:
    key("I")
    key("Return")
click(find("push button", "Aceptar", within=chooser))
window("Ordenes de Compra Impresas", timeout=15)
menu_item(["Procedimientos", "Impresion de Ordenes de Compra"])
window("Impresión Ordenes de Compra", timeout=15)
open_now = windows()
print("open:", open_now)
for title in four:
    check(f"{title} is a top-level window of its own", open_now.count(title) >= 1)
check("the browse, the requisitions, the chooser, the printed orders and the print request "
      "are five top-level windows",
      all(t in open_now for t in four + ["Consultar Ordenes de Compra por Estado"]))
# Side by side: each in a quarter of the screen.
places = {"Ordenes de Compra": (0, 0), "Requisiciones": (720, 0),
          "Ordenes de Compra Impresas": (0, 450), "Impresión Ordenes de Compra": (720, 450)}
for title, (x, y) in places.items():
    found = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"],
                           capture_output=True, text=True).stdout.split()
    for wid in found:
        subprocess.run(["xdotool", "windowsize", wid, "716", "446"], check=False)
        subprocess.run(["xdotool", "windowmove", wid, str(x), str(y)], check=False)
# The chooser out of the way, behind the print request.
for wid in subprocess.run(["xdotool", "search", "--name", "^Consultar Ordenes de Compra por Estado$"],
                          capture_output=True, text=True).stdout.split():
    subprocess.run(["xdotool", "windowmove", wid, "1060", "720"], check=False)
time.sleep(1)
# Each still answers: a row of the requisitions is picked while the others stay open.
req = window("Requisiciones", timeout=5)
table = find("table", "", within=req, exact=False)
cell = table.queryTable().getAccessibleAt(1, 1)
click(cell)
check("the requisitions answer with the other windows open",
      "Requisiciones" in windows() and "Ordenes de Compra" in windows())
shot("four_windows")
sys.exit(1 if failures else 0)
