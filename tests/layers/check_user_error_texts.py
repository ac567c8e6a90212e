"""Fails when a screen or controller of retouching, face clustering, group
photos, rosters, matting, face restoration or the tools (their failure bars
and summaries: images to PDF, watermarks, compression, …) builds a user text
from an error's raw text.

An error's raw text (what(), errorText, exceptionText) holds class names,
engine tags and details; users get formatUserError's Chinese text instead.
The raw text may still go to the log and to usage tracking. Each statement
that takes the raw text must therefore be a log line or a tracking call.
"""
import os
import re
import sys

FOLDERS = [
    "app/controller",
    "app/service/optimal_group_photo",
    "app/page/face_cluster",
    "app/page/optimal_group_photo",
    "app/page/group_photo_roster",
    "app/page/pick_photo",
    "app/page/component/group_photo_roster",
    "app/page/portrait_retouch",
    "app/page/component/face_cluster",
    "app/page/component/portrait_retouch",
    "app/page/component/project_pane",
    "app/page/portrait_matting",
    "app/service/portrait_matting",
    "app/page/face_restoration",
    "app/page/smart_pick",
    "app/page/tools",
    "app/page/inpaint",
    "app/service/inpaint",
]
# Files not converted yet; remove each entry once it takes formatUserError.
PENDING = set()
RAW = re.compile(r"\.what\(\)|\berrorText\(|\bexceptionText\(")
ALLOWED = re.compile(r"\bq(?:Debug|Info|Warning|Critical)\(|\bAiInpaintLog::|\btrack|\berrorMsg\b|\bwithoutPaths\(")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def statements(text):
    """Statements split at ';', '{' and '}', with their first line number."""
    text = COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    line, start, out = 1, 1, []
    current = []
    for ch in text:
        current.append(ch)
        if ch == "\n":
            line += 1
        if ch in ";{}":
            out.append((start, "".join(current)))
            current = []
            start = line
    out.append((start, "".join(current)))
    return out


def check(root):
    faults = []
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith(".cpp") or name.endswith("_test.cpp"):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if rel in PENDING:
                    continue
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for number, statement in statements(text):
                    if RAW.search(statement) and not ALLOWED.search(statement):
                        first = statement.strip().splitlines()[0] if statement.strip() else ""
                        faults.append(f"{rel}:{number}: raw error text outside a log line: {first}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = check(root)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} user texts take an error's raw text; use formatUserError", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
