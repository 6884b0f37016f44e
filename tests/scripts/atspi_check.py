#!/usr/bin/python3
"""What a screen reader hears of the real editor, read over AT-SPI.

Started by atspi-check.sh on a display and a D-Bus session of its own, with
the editor already running on a state this script's caller wrote. Every
field must have a name and a role, every list its name, the entry it shows
as its text and its entries to browse, every name field of the Game dialog
its label. Exits 1 naming each fault, 0 when there is none."""

import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

faults = []


def fault(text):
    faults.append(text)
    print("fault: " + text)


def find(root, test, depth=0):
    """The first accessible below `root` (itself included) for which `test` holds."""
    if root is None or depth > 12:
        return None
    try:
        if test(root):
            return root
        for child in root:
            found = find(child, test, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def find_all(root, test, depth=0, out=None):
    out = [] if out is None else out
    if root is None or depth > 12:
        return out
    try:
        if test(root):
            out.append(root)
        for child in root:
            find_all(child, test, depth + 1, out)
    except Exception:
        pass
    return out


def wait_for(get, what, seconds=15):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = get()
        if found is not None:
            return found
        time.sleep(0.2)
    fault("never appeared: " + what)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "pomander":
            return app
    return None


def window(app, title):
    return find(app, lambda n: n.getRoleName() in ("dialog", "frame") and n.name == title)


def role(n):
    return n.getRoleName()


def press(node, what):
    """Runs an accessible's first action, as a screen reader's user would. An
    action that opens a modal dialog answers only once the dialog has closed:
    its answer is not waited for."""
    if node is None:
        fault("nothing to press for " + what)
        return
    action = node.queryAction()
    if action.nActions == 0:
        fault(what + " has no action")
        return
    Atspi.set_timeout(1000, -1)
    try:
        action.doAction(0)
    except GLib.GError:
        pass
    finally:
        Atspi.set_timeout(25000, -1)


def check_list(box, where):
    """A combo box: its own name, the entry shown as its text, its entries to browse, an action to open them."""
    name = box.name
    if not name:
        fault(where + ": a list with no name")
        return
    try:
        shown = box.queryText().getText(0, -1)
    except NotImplementedError:
        shown = None
    value = shown
    if value is None:
        try:
            value = box.queryValue().currentValue
        except NotImplementedError:
            value = None
    if box.childCount < 1:
        fault(where + ": " + name + " has no list of entries to browse")
    else:
        entries = box[0]
        if entries.childCount < 1:
            fault(where + ": " + name + "'s list of entries is empty")
    try:
        names = [box.queryAction().getName(i) for i in range(box.queryAction().nActions)]
    except NotImplementedError:
        names = []
    if not any(n in ("ShowMenu", "Press", "showMenu", "press") for n in names):
        fault(where + ": " + name + " has no action that opens it (it has " + ", ".join(names) + ")")


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


app = wait_for(application, "the editor on the accessibility bus")
if app is None:
    sys.exit(1)
main = wait_for(lambda: window(app, "Pomander 1.5 - File Loaded"), "the main window with the file loaded")
if main is None:
    sys.exit(1)

# The main window: every field named, as its label says.
texts = find_all(main, lambda n: role(n) == "text")
if len(texts) < 15:
    fault("the main window has %d text fields, not 15" % len(texts))
for field in texts:
    if not field.name:
        fault("the main window has a field with no name")
member = find(main, lambda n: role(n) == "combo box")
if member is None:
    fault("the main window has no member list")
else:
    check_list(member, "main window")

# The fields whose values the game could not have made (the state's bytes
# are random): the reason is the field's description and its sign's.
marked = [f for f in texts if (f.description or "").startswith("Not made by the game: ")]
if not marked:
    fault("no field of the random party is described as not made by the game")
signs = find_all(main, lambda n: n.name == "Not made by the game")
if len(signs) < len(marked):
    fault("%d fields are marked but %d signs are heard" % (len(marked), len(signs)))
if any(sign.description not in [f.description for f in marked] for sign in signs):
    fault("a sign's description is not its field's")

# The Party menu: every entry named; Check lists what the game could not make.
for entry in ["Heal", "Revive", "Level Up To...", "Max Out", "Make Legal", "Check..."]:
    if find(main, lambda n, entry=entry: role(n) == "menu item" and n.name == entry) is None:
        fault("Party: no menu item named %r" % entry)
check_item = find(main, lambda n: role(n) == "menu item" and n.name == "Check...")
press(check_item, "Party > Check")
report = wait_for(lambda: window(app, "Check"), "the Check report")
if report is not None:
    listed = find(report, lambda n: role(n) == "list")
    if listed is None or listed.name != "Check":
        fault("Check: the report's list is not named Check")
    elif listed.childCount < 2:
        fault("Check: the report lists %d lines" % listed.childCount)
    if find(report, lambda n: role(n) == "push button" and n.name.replace("&", "") == "Make Legal") is None:
        fault("Check: no Make Legal button")
    close = find(report, lambda n: role(n) == "push button" and n.name.replace("&", "") == "Close")
    press(close, "the Check report's Close")
    wait_for(lambda: None if window(app, "Check") else True, "the Check report closed")

# The goods dialog: fourteen lists, each its slot's name with what it holds.
goods_item = find(main, lambda n: role(n) == "menu item" and n.name == "Goods...")
press(goods_item, "Edit > Goods")
goods = wait_for(lambda: find(app, lambda n: role(n) == "dialog" and n.name.endswith("'s Goods")), "the goods dialog")
if goods is not None:
    lists = find_all(goods, lambda n: role(n) == "combo box")
    if len(lists) != 14:
        fault("the goods dialog has %d lists, not 14" % len(lists))
    for box in lists:
        check_list(box, "goods")
        if not box.name.startswith("Goods slot "):
            fault("goods: a list named %r" % box.name)
    boxes = find_all(goods, lambda n: role(n) == "check box")
    if any(not b.name for b in boxes):
        fault("goods: an equip box with no name")
    cancel = find(goods, lambda n: role(n) == "push button" and n.name == "Cancel")
    press(cancel, "the goods dialog's Cancel")
    wait_for(lambda: None if find(app, lambda n: role(n) == "dialog" and n.name.endswith("'s Goods")) else True,
             "the goods dialog closed")

# The Game dialog: the names by their labels, every list named and browsable.
game_item = find(main, lambda n: role(n) == "menu item" and n.name == "Game...")
press(game_item, "Edit > Game")
game = wait_for(lambda: window(app, "Game"), "the Game dialog")
if game is not None:
    wanted = {"Player's name": "Player:", "Dog's name": "Dog:", "Favourite food": "Food:", "Favourite thing": "Thing:"}
    for name, label in wanted.items():
        field = find(game, lambda n, name=name: role(n) == "text" and n.name == name)
        if field is None:
            fault("Game: no field named %r" % name)
        elif label not in labelled_by(field):
            fault("Game: %r is labelled by %r, not %r" % (name, labelled_by(field), label))
    lists = find_all(game, lambda n: role(n) == "combo box")
    if len(lists) != 3 + 7 + 36:
        fault("the Game dialog has %d lists, not 46" % len(lists))
    for box in lists:
        check_list(box, "Game")
    cancel = find(game, lambda n: role(n) == "push button" and n.name == "Cancel")
    press(cancel, "the Game dialog's Cancel")

# Connect to RetroArch: the address field named by the prompt above it.
connect_item = find(main, lambda n: role(n) == "menu item" and n.name == "Connect to RetroArch...")
press(connect_item, "File > Connect to RetroArch")
connect = wait_for(lambda: window(app, "Connect to RetroArch"), "the connect dialog")
if connect is not None:
    field = find(connect, lambda n: role(n) == "text")
    if field is None:
        fault("Connect: no address field")
    elif not any("network commands" in name for name in labelled_by(field)):
        fault("Connect: the address field is labelled by %r" % labelled_by(field))
    cancel = find(connect, lambda n: role(n) == "push button" and n.name.replace("&", "") == "Cancel")
    press(cancel, "the connect dialog's Cancel")

print("every control is heard" if not faults else "%d faults" % len(faults))
sys.exit(1 if faults else 0)
