"""A small outside driver for the host over the accessibility bus (AT-SPI): find windows and
controls by their accessible names, click them, type into them, open menus.

Usage: a script run by run.sh (beside this file) does  from a11y import *
Every lookup waits up to `timeout` seconds and raises LookupError with what it saw."""
import time
import pyatspi


def apps():
    desk = pyatspi.Registry.getDesktop(0)
    return [desk.getChildAtIndex(i) for i in range(desk.childCount)]


def walk(node, depth=0, limit=25):
    yield node, depth
    if depth >= limit:
        return
    try:
        n = node.childCount
    except Exception:
        return
    for i in range(n):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1, limit)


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


def windows():
    """Top-level windows and dialogs of every application: their names."""
    out = []
    for app in apps():
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None:
                out.append(name(w))
    return out


def find(roles, text, timeout=8.0, within=None, exact=True, showing=True):
    """The first node whose role is in `roles` and whose name is `text` (or contains it)."""
    roles = (roles,) if isinstance(roles, str) else tuple(roles)
    end = time.time() + timeout
    seen = set()
    while True:
        roots = [within] if within is not None else apps()
        for root in roots:
            for node, _ in walk(root):
                r, n = role(node), name(node)
                if roles and r not in roles:
                    continue
                seen.add(f"{r}:{n}")
                if (n == text) if exact else (text in n):
                    if showing:
                        try:
                            if not node.getState().contains(pyatspi.STATE_SHOWING):
                                continue
                        except Exception:
                            pass
                    return node
        if time.time() > end:
            raise LookupError(f"no {'/'.join(roles)} named {text!r}; saw: {sorted(seen)[:40]}")
        time.sleep(0.3)


def window(text, timeout=8.0, exact=True):
    end = time.time() + timeout
    while True:
        for app in apps():
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                if w is not None and ((name(w) == text) if exact else (text in name(w))):
                    return w
        if time.time() > end:
            raise LookupError(f"no window named {text!r}; open: {windows()}")
        time.sleep(0.3)


def click(node):
    """Clicks the middle of the node on screen (xdotool), so that a modal window it opens never
    blocks the driver; falls back to the node's first action when it has no extents."""
    import subprocess
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if e.width > 0 and e.height > 0:
            subprocess.run(["xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2),
                            "click", "1"], check=False)
            time.sleep(0.6)
            return
    except Exception:
        pass
    node.queryAction().doAction(0)
    time.sleep(0.6)


def type_into(node, text):
    node.queryEditableText().setTextContents(text)
    time.sleep(0.2)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return name(node)


def login(user="ADMIN", password="admin"):
    # A loaded machine (or a sanitizer build) takes a while to show the first window.
    dlg = window("NORVA - Ingreso", timeout=60)
    type_into(find("text", "Usuario:", within=dlg), user)
    type_into(find("password text", "Contraseña:", within=dlg), password)
    click(find("push button", "Aceptar", within=dlg))
    time.sleep(2)


def menu_item(path, timeout=8.0):
    """Opens a menu path such as ["Procedimientos", "Requisiciones"] and activates its last item."""
    node = None
    for label in path[:-1]:
        node = find(("menu", "menu item"), label, timeout=timeout)
        click(node)
    item = find(("menu item", "check menu item"), path[-1], timeout=timeout)
    click(item)
    time.sleep(1.5)
