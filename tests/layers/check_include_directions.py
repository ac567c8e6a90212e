#!/usr/bin/env python3
"""Fails when a file under app/ includes a file of a layer it may not see.

The application is two libraries: a core without Qt Widgets (utils, data,
storage, service) and the user interface on top of it (constants, iconfont,
controller, page, routes, main). Each folder below may include itself and the
folders it lists; tests follow the rules of the folder they sit in. Test
fakes and helpers live in tests/support, never in a testing/ folder under
app/, where the libraries would carry them.
"""
import os
import re
import sys

ALLOWED = {
    # Core: base utilities and errors, then data, storage and services.
    "utils": set(),
    "data": {"utils"},
    "storage": {"utils", "data"},
    "service": {"utils", "data", "storage"},
    # User interface.
    "constants": {"utils"},
    "iconfont": {"utils", "constants"},
    "controller": {"utils", "data", "storage", "service"},
    "page": {"utils", "data", "storage", "service", "constants", "iconfont", "controller"},
    "routes": {"utils", "data", "storage", "service", "constants", "iconfont", "controller", "page"},
    "main": {"utils", "data", "storage", "service", "constants", "iconfont", "controller", "page", "routes"},
}
CORE = {"utils", "data", "storage", "service"}
# The engine client reads the bridge's C declarations straight from the engine.
OUTSIDE_APP = {"service/native": "engine/src/api/"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of(rel):
    return rel.split("/", 1)[0]


def check(root):
    app = os.path.join(root, "app")
    faults = []
    for folder, _, names in os.walk(app):
        if "testing" in os.path.relpath(folder, app).split(os.sep):
            rel_folder = os.path.relpath(folder, app).replace(os.sep, "/")
            if os.path.basename(folder) == "testing":
                faults.append(f"app/{rel_folder}: test helpers belong in tests/support, not in app/")
            continue
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".hpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, app).replace(os.sep, "/")
            layer = layer_of(rel)
            if layer not in ALLOWED:
                faults.append(f"app/{rel}: folder '{layer}' has no place in the layers")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f"app/{rel}:{number}"
                    if kind == "<":
                        if layer in CORE and target.startswith("QtWidgets"):
                            faults.append(f"{where}: core code includes Qt Widgets <{target}>")
                        continue
                    local = os.path.normpath(os.path.join(folder, target))
                    if os.path.exists(local):
                        resolved = local
                    elif os.path.exists(os.path.join(app, target)):
                        resolved = os.path.join(app, target)
                    else:
                        continue  # a generated or system header
                    inside = os.path.relpath(resolved, app).replace(os.sep, "/")
                    if inside.startswith("../"):
                        outside = os.path.relpath(resolved, root).replace(os.sep, "/")
                        if not any(rel.startswith(k + "/") and outside.startswith(v)
                                   for k, v in OUTSIDE_APP.items()):
                            faults.append(f"{where}: includes {outside} from outside the application")
                        continue
                    other = layer_of(inside)
                    if other != layer and other not in ALLOWED[layer]:
                        faults.append(f"{where}: '{layer}' may not include '{other}' ({target})")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    print(f"include directions: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
