"""Drives the host as a user would, through the accessibility bus (AT-SPI): logs in, opens each
window the manual shows from the menus and buttons, and saves a screenshot of it.

Run by screenshots.sh, which starts the host on the demo database under a virtual display.
Usage: screenshots.py OUTDIR
Every window is waited for; one that does not open ends the run with status 1 and names it."""
import os
import subprocess
import sys
import time

import pyatspi
from PIL import ImageGrab

OUT = sys.argv[1]
TIMEOUT = 15.0


def apps():
    desk = pyatspi.Registry.getDesktop(0)
    return [desk.getChildAtIndex(i) for i in range(desk.childCount)]


def walk(node, depth=0):
    yield node
    if depth >= 30:
        return
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def top_windows():
    for app in apps():
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None:
                yield w


def window(title, timeout=TIMEOUT):
    """The top-level window or dialog of that title (or of one of those titles), waited for."""
    titles = (title,) if isinstance(title, str) else tuple(title)
    end = time.time() + timeout
    while True:
        for w in top_windows():
            if name(w) in titles and showing(w):
                return w
        if time.time() > end:
            # What the open windows say (a message box tells why the window did not open).
            said = {name(w): [name(n) for n in walk(w) if role(n) == "label" and name(n)]
                    for w in top_windows()}
            raise LookupError(f"no se abrió la ventana {title!r}; abiertas: {said}")
        time.sleep(0.3)


def window_starting(prefix, timeout=TIMEOUT):
    """The top-level window whose title starts with `prefix`, waited for."""
    end = time.time() + timeout
    while True:
        for w in top_windows():
            if name(w).startswith(prefix) and showing(w):
                return w
        if time.time() > end:
            raise LookupError(f"no se abrió una ventana {prefix!r}...; abiertas: "
                              f"{[name(w) for w in top_windows()]}")
        time.sleep(0.3)


def answer_messages():
    """Closes the message boxes left open (their OK button), naming what they said."""
    for w in list(top_windows()):
        if name(w) in ("NORVA - Ordenes de Compra", "Impresión Ordenes de Compra"):
            continue
        ok = [n for n in walk(w) if role(n) == "push button" and name(n) in ("OK", "Aceptar")]
        if ok:
            said = [name(n) for n in walk(w) if role(n) == "label" and name(n)]
            print(f"(mensaje {name(w)!r}: {said})")
            click(ok[0])


def find_all(roles, text, within):
    roles = (roles,) if isinstance(roles, str) else tuple(roles)
    return [n for n in walk(within) if role(n) in roles and name(n) == text and showing(n)]


def find(roles, text, within, index=0, timeout=TIMEOUT):
    end = time.time() + timeout
    while True:
        found = find_all(roles, text, within)
        if len(found) > index:
            return found[index]
        if time.time() > end:
            seen = sorted({f"{role(n)}:{name(n)}" for n in walk(within) if name(n)})
            raise LookupError(f"no hay {roles} {text!r} en {name(within)!r}; hay: {seen[:60]}")
        time.sleep(0.3)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def click(node):
    """A click in the middle of the control, as a user's mouse would do it."""
    x, y, w, h = extents(node)
    if w > 0 and h > 0:
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"],
                       check=True)
    else:
        node.queryAction().doAction(0)
    time.sleep(0.8)


def key(keys):
    subprocess.run(["xdotool", "key", keys], check=True)
    time.sleep(0.8)


def choose(combo, item):
    """Opens a drop list and clicks one of its entries."""
    click(combo)
    end = time.time() + TIMEOUT
    while True:
        for app in apps():
            for n in walk(app):
                if role(n) in ("list item", "menu item") and name(n) == item and showing(n):
                    click(n)
                    return
        if time.time() > end:
            raise LookupError(f"la lista desplegable no ofrece {item!r}")
        time.sleep(0.3)


def set_check(node, on):
    if node.getState().contains(pyatspi.STATE_CHECKED) != on:
        click(node)


def type_into(node, text):
    node.queryEditableText().setTextContents(text)
    time.sleep(0.2)


def menu(path):
    """Opens a menu path, such as ["Procedimientos", "Requisiciones"], and its last item."""
    main = window("NORVA - Ordenes de Compra")
    click(find(("menu", "menu item"), path[0], main))
    for label in path[1:]:
        item = None
        end = time.time() + TIMEOUT
        while item is None:
            for app in apps():
                for n in walk(app):
                    if role(n) in ("menu item", "menu") and name(n) == label and showing(n):
                        item = n
                        break
                if item is not None:
                    break
            if item is None:
                if time.time() > end:
                    raise LookupError(f"no hay opción de menú {label!r}")
                time.sleep(0.3)
        click(item)
    time.sleep(1.5)


def shot(node, file, *more):
    """Saves the screen area of the window (and of any further nodes, such as an open menu)."""
    time.sleep(0.8)
    boxes = [extents(n) for n in (node,) + more]
    left = min(b[0] for b in boxes)
    top = min(b[1] for b in boxes)
    right = max(b[0] + b[2] for b in boxes)
    bottom = max(b[1] + b[3] for b in boxes)
    image = ImageGrab.grab(bbox=(max(left, 0), max(top, 0), right, bottom),
                           xdisplay=os.environ["DISPLAY"])
    image.save(os.path.join(OUT, file))
    print(f"{file}: {name(node)} ({right - left}x{bottom - top})")


def close(win, button="Salir"):
    click(find("push button", button, win))
    time.sleep(0.8)


def login():
    dlg = window("NORVA - Ingreso", timeout=30)
    type_into(find("text", "Usuario:", dlg), "ADMIN")
    type_into(find("password text", "Contraseña:", dlg), "admin")
    shot(dlg, "ingreso.png")
    click(find("push button", "Aceptar", dlg))


def orders():
    # Its title and its order button "Complementar" or "Cambiar" follow the complement mode.
    browse = window(("Complementa Ordenes de Compra", "Ordenes de Compra"), timeout=30)
    # An order of the demo with items and cost imputations.
    click(find(("table cell",), "OC-1002", browse))
    shot(browse, "ordenes.png")

    # The order's button changes it; the next "Cambiar" its item, the one after its cost.
    changes = find_all("push button", "Cambiar", browse)
    complement = find_all("push button", "Complementar", browse)
    click(complement[0] if complement else changes.pop(0))
    header = window("Complementar Ordenes de Compra")
    shot(header, "cabecera.png")
    # The calendar button of the date (named, as every look-up button, by its entry's prompt).
    click(find("push button", "Fecha de Emision :", header))
    calendar = window("Calendario")
    shot(calendar, "calendario.png")
    key("Escape")
    close(header, "Cancelar")

    click(changes[0])
    item = window("Items de Ordenes de Compra")
    shot(item, "item.png")
    close(item, "Cancelar")

    click(changes[1])
    cost = window("Costos e Impuestos")
    shot(cost, "costos.png")
    close(cost, "Cancelar")

    # Alt+F12: the version and the offer to define the window's security.
    click(find("page tab", "Items", browse))
    key("alt+F12")
    question = None
    end = time.time() + TIMEOUT
    while question is None and time.time() < end:
        question = next((w for w in top_windows() if name(w).startswith("NORVA VERSION")), None)
        time.sleep(0.3)
    if question is None:
        raise LookupError(f"Alt+F12 no abrió su pregunta; abiertas: "
                          f"{[name(w) for w in top_windows()]}")
    shot(question, "alt_f12.png")
    buttons = [n for n in walk(question) if role(n) == "push button" and showing(n)]
    yes = [b for b in buttons if name(b).replace("&", "") in ("Sí", "Si", "Yes")]
    if not yes:
        raise LookupError(f"la pregunta de Alt+F12 no tiene Sí: {[name(b) for b in buttons]}")
    click(yes[0])
    rights = window("Seguridad del Procedimiento Norva:BrwOCP")
    shot(rights, "derechos.png")
    click(find("page tab", "Campos", rights))
    close(rights, "Cerrar")
    close(browse)


def requisitions():
    menu(["Procedimientos", "Requisiciones"])
    w = window("Requisiciones")
    shot(w, "requisiciones.png")
    close(w)


def consultations():
    menu(["Procedimientos", "Consulta de Ordenes de Compra"])
    chooser = window("Consultar Ordenes de Compra por Estado")
    shot(chooser, "consulta_estado.png")
    click(find("push button", "Aceptar", chooser))
    general = window("Consulta General de Ordenes de Compra")
    shot(general, "consulta_general.png")
    close(general)
    try:
        close(window("Consultar Ordenes de Compra por Estado", timeout=3))
    except LookupError:
        pass

    for label, title, file in [
        ("Consulta de Asignaciones de Ordenes de Compra",
         "Consulta de Asignaciones de Ordenes de Compra", "consulta_asignaciones.png"),
        ("Ordenes de Compra a Imprimir", "Consultar Ordenes de Compra a Imprimir",
         "consulta_imprimir.png"),
        ("Ordenes de Compra a Recibir", "Consulta de Ordenes de Compra a Recibir",
         "consulta_recibir.png"),
        ("Ordenes de Compra Recibidas", "Consulta de Ordenes de Compra Recibidas",
         "consulta_recibidas.png"),
    ]:
        menu(["Procedimientos", label])
        w = window(title)
        if file == "consulta_recibidas.png":
            click(find("page tab", "Recibo", w))
        shot(w, file)
        close(w)


def printing():
    menu(["Procedimientos", "Impresion de Ordenes de Compra"])
    request = window("Impresión Ordenes de Compra")
    shot(request, "impresion.png")
    # The report itself, not the demo's external format; with the classification criteria.
    set_check(find("check box", "Imprime con Formato ?", request), False)
    set_check(find("check box", "Utiliza Criterios ?", request), False)
    # Ticking "Utiliza Criterios ?" opens the classification criteria.
    set_check(find("check box", "Utiliza Criterios ?", request), True)
    criteria = window("Seleccion de Campos de Clasificacion para Impresion de Ordenes de Compra")
    # The first criterion (the order number) gets the first priority.
    cells = [n for n in walk(criteria) if role(n) == "table cell" and name(n) and showing(n)]
    if not cells:
        raise LookupError("la clasificación no muestra criterios")
    click(cells[0])
    shot(criteria, "clasificacion.png")
    click(find("push button", "Indicar Clasificacion", criteria))
    assign = window("Asignar Clasificacion")
    type_into(find("text", "Prioridad", assign), "1")
    type_into(find("text", "Desde", assign), "OC-1000")
    type_into(find("text", "Hasta", assign), "OC-9999")
    shot(assign, "asignar_clasificacion.png")
    click(find("push button", "Aceptar", assign))
    click(find("push button", "Aceptar", criteria))
    click(find("push button", "Aceptar", request))
    device = window("Dispositivo de Salida")
    shot(device, "dispositivo.png")
    # To a PDF: the preview shows the pages; leaving it without printing marks no order.
    click(find("push button", "Aceptar", device))
    preview = window("Vista Preliminar", timeout=30)
    shot(preview, "vista_preliminar.png")
    click(find("push button", "Exportacion", preview))
    export = window_starting("Exportar")
    shot(export, "exportar.png")
    close(export, "Cancelar")
    close(preview)
    time.sleep(1.5)

    # By mail: the page images and the PDF go to the run's folder; the mail is never sent.
    click(find("push button", "Aceptar", request))
    device = window("Dispositivo de Salida")
    # Its one drop list, "Destino :", is named by the entry it shows.
    choose(next(n for n in walk(device) if role(n) == "combo box" and showing(n)), "Email")
    type_into(find("text", "Archivo :", device), os.path.join(os.getcwd(), "correo"))
    click(find("push button", "Aceptar", device))
    mail = window("Enviar por Correo", timeout=30)
    shot(mail, "correo.png")
    close(mail, "Cancelar")
    time.sleep(1.5)
    answer_messages()
    for w in list(top_windows()):
        if name(w) == "Seleccion de Campos de Clasificacion para Impresion de Ordenes de Compra":
            close(w, "Cancelar")
    close(window("Impresión Ordenes de Compra"))


def main_menu():
    main = window("NORVA - Ordenes de Compra")
    click(find(("menu", "menu item"), "Procedimientos", main))
    first = find(("menu item",), "Ordenes de Compra", main)
    last = find(("menu item",), "Salir", main)
    shot(main, "principal.png", first, last)
    key("Escape")


def tables():
    menu(["Tablas", "Proveedores"])
    w = window("Proveedores")
    shot(w, "proveedores.png")
    key("Escape")


def run():
    os.makedirs(OUT, exist_ok=True)
    login()
    orders()
    main_menu()
    requisitions()
    consultations()
    printing()
    tables()


if __name__ == "__main__":
    try:
        run()
    except LookupError as failure:
        print(f"screenshots.py: {failure}", file=sys.stderr)
        sys.exit(1)
