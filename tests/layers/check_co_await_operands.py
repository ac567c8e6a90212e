"""Fails when a `co_await` operand holds a lambda or a conditional (?:).

GCC 12 destroys a lambda's captures made inside a `co_await` expression
twice, and a class-type temporary chosen by ?: there too; a conditional
choosing between futures may await the wrong one. The sound form names the
callback or the future in a local first and awaits that local.

Braced temporaries of plain structs with members that free something are
hit as well, but cannot be told apart from constructor calls by reading
the text; name them by hand.
"""
import os
import re
import sys

FOLDERS = ["app", "engine", "host", "tests"]
SUFFIXES = (".cpp", ".h", ".hpp")
AWAIT = re.compile(r"\bco_await\b")
OPEN, CLOSE = "([{", ")]}"
LAMBDA_TAIL = re.compile(r"\s*(?:\(|\{|<|mutable\b|->|noexcept\b|constexpr\b)")


def blank_code(text):
    """Comments, string and character literals turned into spaces; lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        ch = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif ch == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
        elif ch in "\"'":
            if ch == "'" and i > 0 and text[i - 1].isalnum():
                # A digit separator (1'000) opens nothing.
                out.append(ch)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(ch)
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def operand_end(code, start):
    """End of the operand of the `co_await` that ends at `start`."""
    depth, i, n = 0, start, len(code)
    while i < n:
        ch = code[i]
        if ch in OPEN:
            depth += 1
        elif ch in CLOSE:
            if depth == 0:
                return i
            depth -= 1
        elif depth == 0:
            two = code[i:i + 2]
            if ch in ";,?":
                return i
            if ch == ":" and two != "::" and code[i - 1] != ":":
                return i
            if two in ("&&", "||", "==", "!=", "<=", ">="):
                return i
            if ch == "=" and code[i - 1] not in "=!<>" and two != "==":
                return i
        i += 1
    return n


def has_lambda(operand):
    for m in re.finditer(r"\[", operand):
        before = operand[:m.start()].rstrip()
        if before and (before[-1].isalnum() or before[-1] in "_)]"):
            continue  # a subscript
        depth, j = 0, m.start()
        while j < len(operand):
            if operand[j] == "[":
                depth += 1
            elif operand[j] == "]":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        if LAMBDA_TAIL.match(operand, j + 1):
            return True
    return False


def faults_in(code):
    for m in AWAIT.finditer(code):
        if code[:m.start()].rstrip().endswith("operator"):
            continue
        operand = code[m.end():operand_end(code, m.end())]
        reasons = []
        if has_lambda(operand):
            reasons.append("a lambda")
        if "?" in operand:
            reasons.append("a conditional")
        if reasons:
            yield code.count("\n", 0, m.start()) + 1, " and ".join(reasons)


def check(root):
    faults = []
    for folder in FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    code = blank_code(f.read())
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                for line, reason in faults_in(code):
                    faults.append(f"{rel}:{line}: co_await operand holds {reason}; name it in a local first")
    return faults


# Each source with the number of faults it must report.
CASES = [
    ("int a = co_await (b ? x : y);", 1),
    ("int a = co_await f([c] { return c; });", 1),
    ("int a = co_await f(x,\n    [&](int v) mutable { return v; });", 1),
    ("int a = co_await f(b ? QString() : s);", 1),
    ("co_await f(list[i]); co_await g(list[i](3));", 0),
    ("int a = co_await f() ? 1 : 2;", 0),
    ("auto l = [c] {}; QFuture<int> r = f(l); int a = co_await r;", 0),
    ("int a = co_await repoOn<Repo>(db).get(x);", 0),
    ("int a = co_await f(\"?[x]()\", '?'); // b ? [c] {} : d", 0),
    ("for (auto x : co_await f(a)) {}", 0),
    ("if (co_await f(a) && b ? 1 : 0) {}", 0),
    ("Awaiter operator co_await(QFuture<T> f) { return {f}; }", 0),
]


def self_test():
    wrong = 0
    for source, expected in CASES:
        found = len(list(faults_in(blank_code(source))))
        if found != expected:
            wrong += 1
            print(f"expected {expected} faults, found {found}: {source!r}")
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
