#!/usr/bin/env python3
"""Lists the process-wide objects product code defines outside main.

One owner: main (or the host's start sequence) builds every process-wide
object and hands it down. This check reads the product folders and reports

  * function-static mutable objects: a `static` (or `thread_local`) variable
    inside a function body that is neither const nor constexpr;
  * namespace-scope mutable objects: a variable defined at namespace scope
    (file scope, a named or an anonymous namespace) that is neither const nor
    constexpr.

Every such object must be named in scripts/owner-allowlist.txt with the
reason it is left. The check fails on an object not in that list, and on an
entry of the list that no longer matches anything is reported (not failed,
so that work merged from elsewhere does not break the suite) and should be
removed, so that the list shrinks with the code. Run it from the repository root:

    python3 scripts/owner-check.py            # the check (exit status 1 on a finding)
    python3 scripts/owner-check.py --list     # every object found, one a line

An entry is "path|name", where name is the variable's name; for a
function-static the enclosing function's name may be given instead as
"path|Function::" (every static of that function). Either part may be a
shell pattern ("common/uKwLog*.cpp|cache"), for an object whose unit is
being split or moved.
"""

import fnmatch
import os
import re
import sys

PRODUCT_DIRS = ["common", "db", "http", "server", "tools", "testclient"]
# main itself owns what it builds.
OWNER_FILES = {"server/host/VorandLite.cpp"}
ALLOWLIST = "scripts/owner-allowlist.txt"

KEYWORD_BLOCKS = re.compile(
    r"\b(if|for|while|switch|catch|do|else|try|return)\b\s*(\(|\{|$)")


def strip_code(text):
    """Blanks comments, string and character literals (keeping line breaks)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_preprocessor(text):
    lines = text.split("\n")
    result = []
    cont = False
    for line in lines:
        if cont or line.lstrip().startswith("#"):
            cont = line.rstrip().endswith("\\")
            result.append("")
        else:
            result.append(line)
    return "\n".join(result)


def block_kind(head):
    """What an opening brace opens, from the text since the last statement."""
    h = " ".join(head.split())
    if re.search(r'\bnamespace\b', h) or re.match(r'^extern\s*""$', h):
        return "namespace"
    if re.search(r'\b(class|struct|union|enum)\b', h) and "(" not in h.split("{")[0] and "=" not in h:
        return "class"
    if re.search(r'\b(class|struct|union)\b[^()]*$', h):
        return "class"
    return "block"


ANNOTATIONS = re.compile(r'\b(GUARDED_BY|PT_GUARDED_BY|ACQUIRED_AFTER|ACQUIRED_BEFORE)\s*\([^()]*\)')


def declaration_part(stmt):
    """The statement up to its initialiser ('=' or a brace at depth 0)."""
    s = ANNOTATIONS.sub("", " ".join(stmt.split()))
    depth = 0
    for i, ch in enumerate(s):
        if ch in "(<[":
            depth += 1
        elif ch in ")>]":
            depth -= 1
        elif depth == 0 and ch == "=" and s[i - 1:i] not in ("=", "<", ">", "!") and s[i + 1:i + 2] != "=":
            return s[:i].strip(), True
        elif depth == 0 and ch == "{":
            return s[:i].strip(), True
    return s.strip(), False


def declared_name(stmt, block_scope=False):
    """The variable a declaration statement defines, or None."""
    decl, initialised = declaration_part(stmt)
    if not decl:
        return None
    m = re.search(r'([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*(\(.*\))?\s*$', decl)
    if not m:
        return None
    if m.group(3) is not None and not initialised and not block_scope:
        # "T name(args)" without an initialiser: a function declaration
        # (or a direct initialisation, which product code does not use here).
        return None
    return m.group(1)


def is_nonvariable(stmt):
    s = " ".join(stmt.split())
    if not s:
        return True
    first = s.split()[0]
    if first in ("using", "typedef", "template", "friend", "static_assert", "namespace",
                 "class", "struct", "enum", "union", "return", "extern", "public:",
                 "private:", "protected:", "case", "default:", "goto", "break", "continue",
                 "Q_OBJECT", "Q_DECLARE_METATYPE", "Q_SIGNALS:", "signals:", "slots:"):
        return True
    if s.startswith(("public", "private", "protected")):
        return True
    if re.match(r'^[A-Z_][A-Z0-9_]*\s*\(', s):  # a macro call
        return True
    if "operator" in s.split("=")[0]:
        return True
    return False


def scan(path):
    """Yields (kind, function, name, line) for each object found in path."""
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    text = strip_preprocessor(strip_code(raw))
    stack = []  # (kind, function name)
    stmt_start = 0
    line = 1
    stmt_line = 1
    head_funcs = []
    i, n = 0, len(text)
    # Brace depth of a namespace-scope initialiser being read ("= { ... }").
    init_depth = 0
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
        if c == "{":
            head = text[stmt_start:i]
            scope = stack[-1][0] if stack else "namespace"
            in_parens = head.count("(") > head.count(")")
            static_init = scope == "block" and re.match(r'^\s*(static|thread_local)\b', head)
            if init_depth or static_init or (scope in ("namespace", "class") and in_parens) or (
                    scope in ("namespace", "class") and block_kind(head) == "block"
                              and ("=" in head.split("(")[0] or "(" not in head)
                              and not re.search(r'\b(namespace|class|struct|enum|union)\b', head)
                              and not re.match(r'^\s*extern', head)):
                # an initialiser of a namespace- or class-scope declaration: part of the statement
                init_depth += 1
                i += 1
                continue
            kind = block_kind(head) if scope in ("namespace", "class") else "block"
            func = stack[-1][1] if stack else None
            if kind == "block" and scope in ("namespace", "class"):
                m = re.search(r'([~\w:]+)\s*\([^{}]*$', " ".join(head.split()))
                func = m.group(1) if m else func
            stack.append((kind, func))
            stmt_start = i + 1
            stmt_line = line
        elif c == "}":
            if init_depth:
                init_depth -= 1
                i += 1
                continue
            if stack:
                stack.pop()
            stmt_start = i + 1
            stmt_line = line
        elif c == ";" and not init_depth:
            stmt = text[stmt_start:i]
            scope = stack[-1][0] if stack else "namespace"
            func = stack[-1][1] if stack else None
            s = " ".join(stmt.split())
            first_line = stmt_line + text.count("\n", stmt_start, stmt_start + len(stmt) - len(stmt.lstrip()))
            if scope == "block":
                m = re.match(r'^(static|thread_local|static thread_local|thread_local static)\b(.*)$', s)
                if m and not re.search(r'\b(const|constexpr)\b', declaration_part(m.group(2))[0]):
                    name = declared_name(m.group(2), block_scope=True)
                    if name:
                        yield ("function-static", func, name, first_line)
            elif scope == "namespace" and not is_nonvariable(s):
                declpart, _ = declaration_part(s)
                if "*" in declpart.replace("::*", ""):
                    # "const T* p" is a mutable pointer; "T* const p" is not.
                    constant = re.search(r'\bconstexpr\b', declpart) or re.search(
                        r'\*\s*const\b[^*]*$', declpart)
                else:
                    constant = re.search(r'\b(const|constexpr)\b', declpart)
                if "(" not in declpart and not constant:
                    name = declared_name(s)
                    if name:
                        yield ("namespace-scope", None, name, first_line)
            stmt_start = i + 1
            stmt_line = line
        elif c == ":" and not init_depth and stack and stack[-1][0] == "class":
            # access specifiers end a "statement"
            if re.match(r'^\s*(public|private|protected|signals|Q_SIGNALS|public slots|private slots|protected slots)\s*$',
                        text[stmt_start:i]):
                stmt_start = i + 1
                stmt_line = line
        i += 1


def product_files(root):
    for d in PRODUCT_DIRS:
        for dirpath, _, files in os.walk(os.path.join(root, d)):
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    rel = os.path.relpath(os.path.join(dirpath, f), root)
                    if rel not in OWNER_FILES:
                        yield rel


def read_allowlist(root):
    entries = {}
    with open(os.path.join(root, ALLOWLIST), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            entry = line.split()[0]
            entries[entry] = number
    return entries


def main(argv):
    root = os.getcwd()
    found = []
    for rel in sorted(product_files(root)):
        for kind, func, name, line in scan(rel):
            found.append((rel, kind, func, name, line))
    if "--list" in argv:
        for rel, kind, func, name, line in found:
            where = f" in {func}" if func else ""
            print(f"{rel}:{line}: {kind} {name}{where}")
        return 0
    allowed = read_allowlist(root)
    used = set()
    failures = []
    for rel, kind, func, name, line in found:
        keys = [f"{rel}|{name}"]
        if func:
            keys.append(f"{rel}|{func.split('::')[-1]}::")
            keys.append(f"{rel}|{func}::")
        hit = next((k for k in keys if k in allowed), None)
        if hit is None:
            hit = next((entry for entry in allowed
                        if any(fnmatch.fnmatchcase(k, entry) for k in keys)), None)
        if hit:
            used.add(hit)
        else:
            where = f" in {func}" if func else ""
            failures.append(f"{rel}:{line}: new {kind} object '{name}'{where}")
    stale = [f"{ALLOWLIST}:{number}: note: '{entry}' matches nothing (remove it)"
             for entry, number in allowed.items() if entry not in used]
    for message in failures + stale:
        print(message)
    print(f"owner-check: {len(found)} process-wide objects outside main, "
          f"{len(found) - len(failures)} of them in {ALLOWLIST}; "
          f"{len(failures)} new, {len(stale)} stale entries")
    if failures:
        print("owner-check: build the object in main (or StartHost) and hand it down; "
              f"if it must stay, add 'path|name  # why' to {ALLOWLIST}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
