#!/usr/bin/env python3
"""Mutation check: small changes to a source file, one at a time, each built
and run against the tests that cover the file; a change no test notices is a
survivor, a rule nothing guards.

    tools/mutate.py [options] PATH...

PATH is a source file or a folder of them (game/objects/enemy_damage.cpp,
console/). Each change is one of these operators (--ops):

    bound   a comparison at its bound: < and <=, > and >= swapped
    shift   the amount of a shift by one (x >> 3 to >> 2 and >> 4; also
            the last argument of Sra, Sll, Sra64)
    const   an integer constant by one (512 to 511 and 513)
    drop    a statement dropped (a call, an assignment, ++ or --)
    negate  == and != swapped (not in the default set)

The work happens in copies of the tree under --workdir (build-mutate/ by
default), each with a build directory of its own, so neither the sources nor
build/ of the developer are touched. For each change: the file is changed in
a copy, only the object and the test programs that cover it are built
(the test programs of the file's mirror under tests/, then those whose
sources include the file's header), they run with a time-out, and the file
is restored, also on Ctrl-C or a failed build. A change whose object code is
the same as the original's is counted as equivalent and not run. A survivor
is then run against the whole suite (unless --no-suite) and printed with its
file:line and change. Results go to <workdir>/results.jsonl; --resume skips
the changes already there, --summary only prints the table of that file.

Needs python3, cmake, ninja and g++ (objcopy of binutils); the tests need a
display, so without DISPLAY the script runs itself under xvfb-run.
"""

import argparse
import dataclasses
import fcntl
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from collections import defaultdict

# ---------------------------------------------------------------------------
# Lexing: tokens of C++ with their byte offsets, without comments, strings,
# character literals and preprocessor lines.

TOKEN_RE = re.compile(
    r"""
    (?P<ws>[ \t\r\n]+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|[uUL])?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<number>(?:0[xX][0-9a-fA-F']+|0[bB][01']+|\d[\d']*(?:\.\d*)?(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)[a-zA-Z_]*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<op>>>=|<<=|->\*|\.\.\.|<=>|::|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%&|^!~=<>?:;,.(){}\[\]#])
    """,
    re.VERBOSE | re.DOTALL,
)


@dataclasses.dataclass
class Token:
    kind: str
    text: str
    start: int
    end: int


def lex(src):
    tokens = []
    pos = 0
    n = len(src)
    line_start = True
    while pos < n:
        # A preprocessor line (with its continuations) is skipped whole.
        if line_start:
            m = re.match(r"[ \t]*#", src[pos:pos + 200])
            if m:
                end = pos
                while True:
                    nl = src.find("\n", end)
                    if nl < 0:
                        end = n
                        break
                    if src[nl - 1] == "\\":
                        end = nl + 1
                        continue
                    end = nl + 1
                    break
                pos = end
                continue
        m = TOKEN_RE.match(src, pos)
        if not m:
            pos += 1
            line_start = False
            continue
        kind = "op"
        for k in ("ws", "comment", "string", "char", "number", "ident", "op"):
            if m.group(k) is not None:
                kind = k
                break
        text = m.group(0)
        if kind == "ws":
            if "\n" in text:
                line_start = True
        elif kind == "comment":
            pass  # a // comment leaves its newline to the white space after it
        else:
            tokens.append(Token(kind, text, m.start(), m.end()))
            line_start = False
        pos = m.end()
    return tokens


# ---------------------------------------------------------------------------
# Mutation sites.

@dataclasses.dataclass
class Mutant:
    path: str        # relative to the repository
    start: int       # byte range replaced
    end: int
    new: str
    op: str
    line: int
    col: int
    desc: str

    def ident(self, digest):
        return f"{self.path}:{self.start}:{self.end}:{self.op}:{self.new}:{digest}"


SHIFT_CALLS = {"Sra", "Sll", "Sra64"}
TEMPLATE_HEADS = {"static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "template"}
TYPE_TOKENS = {"const", "unsigned", "signed", "int", "char", "short", "long", "bool", "float", "double",
               "void", "auto", "typename", "struct", "class"}
STOP_AT = {";", "{", "}", "&&", "||", "?", "=", "+=", "-=", "|=", "&=", "return"}
NOT_STATEMENT_START = {"return", "break", "continue", "case", "default", "else", "if", "for", "while", "do",
                       "switch", "goto", "const", "constexpr", "static", "inline", "auto", "using", "namespace",
                       "typedef", "struct", "class", "enum", "union", "template", "extern", "static_assert",
                       "unsigned", "signed", "int", "char", "short", "long", "bool", "float", "double", "void",
                       "thread_local", "volatile", "public", "private", "protected", "friend", "operator",
                       "delete", "new", "throw", "try", "catch", "DM_ROUTINES", "DM_ROUTINE"}
ASSIGN_OPS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}


def template_brackets(tokens):
    """Indices of < and > (and >>) that are template brackets, not operators."""
    marked = set()
    for i, t in enumerate(tokens):
        if t.text != "<" or i == 0:
            continue
        prev = tokens[i - 1]
        if prev.kind != "ident" and prev.text not in (">",):
            continue
        if prev.kind == "ident" and prev.text in ("return",):
            continue
        depth = 0
        ok = False
        j = i + 1
        inner = []
        while j < len(tokens) and j < i + 60:
            u = tokens[j]
            if u.text in ("(", "["):
                depth += 1
            elif u.text in (")", "]"):
                depth -= 1
                if depth < 0:
                    break
            elif depth == 0 and u.text in STOP_AT:
                break
            elif depth == 0 and u.text in (">", ">>"):
                ok = True
                break
            elif depth == 0 and u.text == "<":
                # a nested template head
                pass
            inner.append(u)
            j += 1
        if not ok:
            continue
        # Inside: types and constants only.
        good = all(u.kind in ("ident", "number") or u.text in ("::", ",", "*", "&", "<", ">", "(", ")", "[", "]")
                   for u in inner)
        if not good:
            continue
        after = tokens[j + 1] if j + 1 < len(tokens) else None
        # A template's name is followed by its arguments and then a call, a
        # scope, a declared name or the end of an argument list.
        if prev.text not in TEMPLATE_HEADS and not (
                after is not None and (after.kind == "ident" or
                                       after.text in ("(", "{", "::", ">", ">>", ")", ",", ";", "&", "*", "..."))):
            continue
        marked.add(i)
        marked.add(j)
        # Nested brackets inside belong to the template too.
        for k in range(i + 1, j):
            if tokens[k].text in ("<", ">"):
                marked.add(k)
    return marked


def skipped_ranges(tokens):
    """Token index ranges that are not mutated: the routine lists (console
    addresses, checked against the function table) and static_asserts."""
    ranges = []
    for i, t in enumerate(tokens):
        if t.kind == "ident" and t.text in ("DM_ROUTINES", "static_assert") and i + 1 < len(tokens) and \
                tokens[i + 1].text == "(":
            depth = 0
            for j in range(i + 1, len(tokens)):
                if tokens[j].text == "(":
                    depth += 1
                elif tokens[j].text == ")":
                    depth -= 1
                    if depth == 0:
                        ranges.append((i, j))
                        break
    return ranges


def parse_int(text):
    m = re.match(r"(0[xX][0-9a-fA-F']+|0[bB][01']+|\d[\d']*)([uUlL]*)$", text)
    if not m:
        return None
    body, suffix = m.group(1).replace("'", ""), m.group(2)
    if body[:2] in ("0x", "0X"):
        return int(body, 16), "hex", suffix, body[:2], body[2:].isupper() or not any(c.isalpha() for c in body[2:])
    if body[:2] in ("0b", "0B"):
        return int(body[2:], 2), "bin", suffix, body[:2], True
    if len(body) > 1 and body.startswith("0"):
        return None  # octal: none in this tree; leave alone
    return int(body), "dec", suffix, "", True


def format_int(value, fmt, suffix, prefix, upper):
    if fmt == "hex":
        digits = f"{value:X}" if upper else f"{value:x}"
        return f"{prefix}{digits}{suffix}"
    if fmt == "bin":
        return f"{prefix}{value:b}{suffix}"
    return f"{value}{suffix}"


def statement_sites(src, tokens, skip):
    """Statements that can be dropped: those that begin a line, end on a ;
    at depth 0, and are a call, an assignment or an increment, not a
    declaration or a jump."""
    sites = []
    n = len(tokens)
    in_skip = set()
    for a, b in skip:
        in_skip.update(range(a, b + 1))
    brace_kinds = []  # 'code' or 'other' for each open brace
    i = 0
    while i < n:
        t = tokens[i]
        if t.text == "{":
            prev = tokens[i - 1].text if i else ""
            # A function or a statement block: after ) or else/do/try, or
            # after another block's open or close, a ; (a nested block).
            kind = "code" if prev in (")", "else", "do", "try", "const", "noexcept", "override") or \
                (brace_kinds and brace_kinds[-1] == "code" and prev in (";", "{", "}", ":")) else "other"
            # A lambda's body or an initialiser list after = stays other.
            if prev in ("=", ",", "(", "return"):
                kind = "other"
            brace_kinds.append(kind)
            i += 1
            continue
        if t.text == "}":
            if brace_kinds:
                brace_kinds.pop()
            i += 1
            continue
        if not brace_kinds or brace_kinds[-1] != "code" or i in in_skip:
            i += 1
            continue
        prev = tokens[i - 1].text if i else ""
        line_begin = src.rfind("\n", 0, t.start) + 1
        begins_line = src[line_begin:t.start].strip() == ""
        if prev not in (";", "{", "}", ")", "else", ":") or not begins_line or t.text in NOT_STATEMENT_START:
            i += 1
            continue
        if prev == ":" and i >= 2 and tokens[i - 2].text != "default" and not (
                i >= 3 and tokens[i - 3].text == "case"):
            i += 1
            continue
        # Find the end.
        depth = 0
        j = i
        ok = True
        while j < n:
            u = tokens[j]
            if u.text in ("(", "["):
                depth += 1
            elif u.text in (")", "]"):
                depth -= 1
            elif u.text in ("{", "}"):
                ok = False
                break
            elif u.text == ";" and depth == 0:
                break
            j += 1
        if not ok or j >= n or j == i:
            i += 1
            continue
        stmt = tokens[i:j]
        first, second = stmt[0], stmt[1] if len(stmt) > 1 else None
        is_stmt = False
        if first.text in ("++", "--"):
            is_stmt = True
        elif first.kind == "ident" and second is not None:
            if second.kind == "ident" or second.text in ("*", "&", "<"):
                is_stmt = False  # a declaration (or a template type)
            elif second.text == "::":
                # Ns::Call(...) or Type::x = ...; a declaration has an
                # identifier after the qualified name.
                k = 0
                while k + 2 < len(stmt) and stmt[k + 1].text == "::" and stmt[k + 2].kind == "ident":
                    k += 2
                nxt = stmt[k + 1] if k + 1 < len(stmt) else None
                is_stmt = nxt is not None and (nxt.text == "(" or nxt.text in ASSIGN_OPS)
            else:
                top = 0
                for u in stmt:
                    if u.text in ("(", "["):
                        top += 1
                    elif u.text in (")", "]"):
                        top -= 1
                    elif top == 0 and (u.text in ASSIGN_OPS or u.text in ("++", "--")):
                        is_stmt = True
                        break
                if not is_stmt and second.text == "(":
                    is_stmt = True
        if is_stmt:
            sites.append((i, j))
        i = j + 1
    return sites


def find_mutants(path, src, ops):
    tokens = lex(src)
    tmpl = template_brackets(tokens)
    skip = skipped_ranges(tokens)
    skip_idx = set()
    for a, b in skip:
        skip_idx.update(range(a, b + 1))
    line_starts = [0]
    for m in re.finditer("\n", src):
        line_starts.append(m.end())

    def where(offset):
        lo, hi = 0, len(line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if line_starts[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1, offset - line_starts[lo] + 1

    out = []

    def add(start, end, new, op, desc):
        line, col = where(start)
        out.append(Mutant(path, start, end, new, op, line, col, desc))

    shift_literals = set()
    for i, t in enumerate(tokens):
        if i in skip_idx:
            continue
        # Shift amounts: x << N, x >> N, and Sra(x, N).
        if t.text in ("<<", ">>", "<<=", ">>=") and i not in tmpl and i + 1 < len(tokens) and \
                tokens[i + 1].kind == "number":
            shift_literals.add(i + 1)
        if t.kind == "ident" and t.text in SHIFT_CALLS and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            depth = 0
            for j in range(i + 1, min(len(tokens), i + 200)):
                if tokens[j].text in ("(", "["):
                    depth += 1
                elif tokens[j].text in (")", "]"):
                    depth -= 1
                    if depth == 0:
                        if tokens[j - 1].kind == "number" and tokens[j - 2].text == ",":
                            shift_literals.add(j - 1)
                        break

    # The sizes of declared arrays (uint32_t a[8]): a larger one changes
    # nothing, a smaller one only what a sanitizer sees.
    array_sizes = set()
    for i, t in enumerate(tokens):
        if t.kind == "number" and 2 <= i < len(tokens) - 1 and tokens[i - 1].text == "[" and \
                tokens[i + 1].text == "]" and i >= 3 and tokens[i - 2].kind == "ident" and \
                (tokens[i - 3].kind == "ident" or tokens[i - 3].text in ("*", "&", ">")):
            array_sizes.add(i)
    skip_idx |= array_sizes

    for i, t in enumerate(tokens):
        if i in skip_idx:
            continue
        if "bound" in ops and t.text in ("<", "<=", ">", ">=") and i not in tmpl:
            new = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}[t.text]
            add(t.start, t.end, new, "bound", f"'{t.text}' -> '{new}'")
        if "negate" in ops and t.text in ("==", "!="):
            new = "!=" if t.text == "==" else "=="
            add(t.start, t.end, new, "negate", f"'{t.text}' -> '{new}'")
        if t.kind == "number" and (("shift" in ops and i in shift_literals) or
                                   ("const" in ops and i not in shift_literals)):
            parsed = parse_int(t.text)
            if parsed is None:
                continue
            value, fmt, suffix, prefix, upper = parsed
            op = "shift" if i in shift_literals else "const"
            for nv in (value - 1, value + 1):
                if nv < 0 or (op == "shift" and nv == 0 and value == 0):
                    continue
                new = format_int(nv, fmt, suffix, prefix, upper)
                add(t.start, t.end, new, op, f"{t.text} -> {new}")
    if "drop" in ops:
        for a, b in statement_sites(src, tokens, skip):
            start, end = tokens[a].start, tokens[b].end
            text = " ".join(src[start:end].split())
            if len(text) > 70:
                text = text[:67] + "..."
            add(start, end, ";", "drop", f"dropped: {text}")
    out.sort(key=lambda m: (m.start, m.op, m.new))
    return out


# ---------------------------------------------------------------------------
# The tree, its copies and the test programs.

def run(cmd, cwd=None, timeout=None, env=None, log=None):
    """Runs cmd; returns (returncode, output). A time-out gives -999."""
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    if log is not None:
        log.append(proc)
    try:
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        return -999, out.decode("utf-8", "replace")
    finally:
        if log is not None and proc in log:
            log.remove(proc)
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()


def tracked_files(repo):
    out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=repo, check=True,
                         capture_output=True).stdout.decode()
    return [f for f in out.split("\0") if f and os.path.isfile(os.path.join(repo, f))]


def sync_copy(repo, files, dest):
    """Makes dest/src hold exactly the repository's files; returns the
    number of files written."""
    src_root = os.path.join(dest, "src")
    os.makedirs(src_root, exist_ok=True)
    written = 0
    wanted = set(files)
    for f in files:
        a, b = os.path.join(repo, f), os.path.join(src_root, f)
        with open(a, "rb") as fa:
            data = fa.read()
        try:
            with open(b, "rb") as fb:
                if fb.read() == data:
                    continue
        except FileNotFoundError:
            os.makedirs(os.path.dirname(b), exist_ok=True)
        with open(b, "wb") as fb:
            fb.write(data)
        shutil.copymode(a, b)
        written += 1
    for root, dirs, names in os.walk(src_root):
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), src_root)
            if rel not in wanted:
                os.remove(os.path.join(root, name))
    return written


class Tree:
    """What the test programs are and which cover which source."""

    def __init__(self, build, src_root):
        self.src_root = src_root
        self._source_includes = {}
        with open(os.path.join(build, "compile_commands.json")) as f:
            commands = json.load(f)
        self.objects = {}              # source (relative) -> object path (relative to build)
        self.programs_of = defaultdict(set)  # test source -> test programs
        self.program_dir = {}          # program -> its folder in the build
        for c in commands:
            srcf = os.path.relpath(os.path.normpath(os.path.join(c["directory"], c["file"])), src_root)
            out = c.get("output") or re.search(r"-o (\S+)", c["command"]).group(1)
            out_abs = os.path.normpath(os.path.join(c["directory"], out))
            out_rel = os.path.relpath(out_abs, build)
            m = re.search(r"(?:^|/)CMakeFiles/([^/]+)\.dir/", out_rel)
            if not m:
                continue
            target = m.group(1)
            if srcf.startswith("tests/"):
                if target.startswith("test_"):
                    self.programs_of[srcf].add(target)
                    self.program_dir[target] = os.path.join(build, out_rel[:m.start()].rstrip("/") if m.start() else "")
            else:
                self.objects[srcf] = out_rel
        self.includes = {}
        for root, _, names in os.walk(os.path.join(src_root, "tests")):
            for name in names:
                if not name.endswith((".cpp", ".h")):
                    continue
                p = os.path.join(root, name)
                rel = os.path.relpath(p, src_root)
                with open(p, encoding="utf-8", errors="replace") as f:
                    self.includes[rel] = set(re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M))

    def source_includes(self, path):
        if path not in self._source_includes:
            with open(os.path.join(self.src_root, path), encoding="latin-1") as fh:
                self._source_includes[path] = set(re.findall(r'^\s*#\s*include\s+"([^"]+)"', fh.read(), re.M))
        return self._source_includes[path]

    def headers_of(self, path):
        """A module's header; for a module without one, the headers of its
        folder that declare a routine it defines."""
        own = os.path.splitext(path)[0] + ".h"
        if path.endswith(".h") or os.path.exists(os.path.join(self.src_root, own)):
            return [own]
        with open(os.path.join(self.src_root, path), encoding="latin-1") as fh:
            text = fh.read()
        defined = set(re.findall(r"^[A-Za-z_][\w:<>*& ]*?\b(\w+)\s*\([^;]*?\)\s*(?:const\s*)?\{", text, re.M))
        out = []
        folder = os.path.dirname(path)
        for h in sorted(self.source_includes(path)):
            if os.path.dirname(h) != folder:
                continue
            try:
                with open(os.path.join(self.src_root, h), encoding="latin-1") as fh:
                    declared = set(re.findall(r"\b(\w+)\s*\(", fh.read()))
            except FileNotFoundError:
                continue
            if declared & defined:
                out.append(h)
        return out or [own]

    def programs_for(self, path, depth=0):
        """The test programs that cover a source: its mirror's first, then
        those whose sources include its header (also through the tests' own
        headers)."""
        d, base = os.path.split(path)
        stem = os.path.splitext(base)[0]
        mirror = os.path.join("tests", d, stem + "_test.cpp")
        first = sorted(self.programs_of.get(mirror, ()))
        headers = self.headers_of(path)
        reach = set(headers) | ({path} if path.endswith(".h") else set())
        grew = True
        while grew:
            grew = False
            for f, inc in self.includes.items():
                if f.endswith(".h") and f not in reach and inc & reach:
                    reach.add(f)
                    grew = True
        others = set()
        for f, inc in self.includes.items():
            if f.endswith(".cpp") and inc & reach:
                others |= self.programs_of.get(f, set())
        if not first and not others and depth < 2:
            # A module no test names by its header is reached through the
            # modules that include it: their tests.
            callers = []
            for root, _, names in os.walk(self.src_root):
                rel_root = os.path.relpath(root, self.src_root)
                if rel_root.split(os.sep)[0] not in ("core", "platform", "console", "game", "app"):
                    continue
                for name in names:
                    if name.endswith(".cpp"):
                        q = os.path.join(rel_root, name)
                        if q != path and set(headers) & self.source_includes(q):
                            callers.append(q)
            near = []
            for q in sorted(callers):
                f2, o2 = self.programs_for(q, depth + 1)
                near += [x for x in f2 if x not in near]
                others |= set(o2)
            return near, sorted(others - set(near))
        if not first and not others or not os.path.exists(os.path.join(self.src_root, os.path.splitext(path)[0] + ".h")):
            # No test of its own: also every test of its folder.
            folder = os.path.join("tests", d) + "/"
            for f, progs in self.programs_of.items():
                if f.startswith(folder):
                    others |= progs
        return first, sorted(others - set(first))


# ---------------------------------------------------------------------------
# Workers.

STOP = threading.Event()


class Worker:
    def __init__(self, k, args, repo):
        self.k = k
        self.args = args
        self.repo = repo
        self.dir = os.path.join(args.workdir, f"w{k}")
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.procs = []
        self.saved_objects = {}   # source -> (object bytes, stripped digest)
        self.built_all = False

    def log(self, msg):
        print(f"[w{self.k}] {msg}", flush=True)

    def configure(self, files):
        written = sync_copy(self.repo, files, self.dir)
        # A change left behind by a run that was killed: rebuild its object.
        for marker in glob_markers(self.dir):
            rel = open(marker).read().strip()
            p = os.path.join(self.src, rel)
            if os.path.exists(p):
                os.utime(p)
            os.remove(marker)
        if not os.path.exists(os.path.join(self.build, "build.ninja")):
            flags = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     # The developer's optimisation without the debug
                     # information: the same code, built and linked faster.
                     "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG",
                     "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG",
                     "-DDUSKMOOR_TESTS=ON", "-DDUSKMOOR_BENCH=OFF"]
            if shutil.which("ld.lld"):
                flags.append("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld")
            rc, out = run(["cmake", "-S", self.src, "-B", self.build, "-G", "Ninja"] + flags)
            if rc != 0:
                raise SystemExit(f"configure of {self.build} failed:\n{out[-3000:]}")
        return written

    def build_targets(self, targets, jobs):
        rc, out = run(["cmake", "--build", self.build, "--target"] + list(targets) + ["-j", str(jobs)],
                      log=self.procs)
        return rc == 0, out

    def keep_program(self):
        """Marks the program newer than its libraries, so that building a
        test program does not relink it."""
        exe = os.path.join(self.build, "duskmoor")
        if os.path.exists(exe):
            os.utime(exe)

    def renew_program(self):
        """Makes the program older than its libraries: the next build links it."""
        exe = os.path.join(self.build, "duskmoor")
        if os.path.exists(exe):
            os.utime(exe, (0, 0))

    def object_digest(self, obj):
        tmp = obj + ".stripped"
        rc, _ = run(["objcopy", "--strip-debug", obj, tmp])
        if rc != 0:
            return None
        with open(tmp, "rb") as f:
            d = hashlib.sha1(f.read()).hexdigest()
        os.remove(tmp)
        return d


def glob_markers(d):
    return [os.path.join(d, n) for n in os.listdir(d) if n.startswith("changed-")] if os.path.isdir(d) else []


def gtest_failures(out):
    names = []
    for m in re.finditer(r"^\[  FAILED  \] ([\w/.]+)", out, re.M):
        if m.group(1) not in names:
            names.append(m.group(1))
    return names


class Runner:
    def __init__(self, args, repo, tree, baseline):
        self.args = args
        self.repo = repo
        self.tree = tree
        self.baseline = baseline  # program -> {"seconds", "exclude": [...], "broken": bool}
        self.results_lock = threading.Lock()
        self.results = []
        self.done = 0
        self.total = 0
        self.out = open(os.path.join(args.workdir, "results.jsonl"), "a")

    def env(self):
        e = dict(os.environ)
        e.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
        e.setdefault("ALSOFT_DRIVERS", "null")
        # Mesa's software rasteriser on one thread: the copies share the
        # machine's cores.
        e.setdefault("LP_NUM_THREADS", "1")
        return e

    def timeout_for(self, program):
        if self.args.timeout:
            return self.args.timeout
        return max(60.0, 10 * self.baseline[program]["seconds"] + 30)

    def run_program(self, w, program):
        b = self.baseline[program]
        exe = os.path.join(w.build, os.path.relpath(self.tree.program_dir[program], self.tree_build), program)
        cmd = [exe, "--gtest_brief=1"]
        if b["exclude"]:
            cmd.append("--gtest_filter=-" + ":".join(b["exclude"]))
        t0 = time.time()
        rc, out = run(cmd, cwd=os.path.dirname(exe), timeout=self.timeout_for(program), env=self.env(),
                      log=w.procs)
        return rc, out, time.time() - t0

    def record(self, m, digest, status, detail="", original=b""):
        code = original.decode("latin-1").splitlines()[m.line - 1].strip() if original else ""
        r = {"id": m.ident(digest), "path": m.path, "line": m.line, "col": m.col, "op": m.op, "change": m.desc,
             "status": status, "detail": detail, "code": code}
        with self.results_lock:
            self.results.append(r)
            self.done += 1
            self.out.write(json.dumps(r) + "\n")
            self.out.flush()
            tag = {"survived": "SURVIVED", "caught": "caught", "equivalent": "same code", "build": "no build",
                   "timeout": "timed out", "suite": "caught by suite"}.get(status, status)
            if status == "survived" or self.args.verbose:
                print(f"[{self.done}/{self.total}] {tag:15} {m.path}:{m.line}: {m.desc}"
                      + (f"  ({detail})" if detail else ""), flush=True)
                if status == "survived":
                    print(f"    {code}", flush=True)
            elif self.done % 25 == 0:
                print(f"[{self.done}/{self.total}] ...", flush=True)

    def mutate_one(self, w, m, original, digest, programs):
        src_path = os.path.join(w.src, m.path)
        marker = os.path.join(w.dir, "changed-" + hashlib.sha1(m.path.encode()).hexdigest()[:12])
        stat = os.stat(src_path)
        obj_rel = self.tree.objects.get(m.path)
        obj = os.path.join(w.build, obj_rel) if obj_rel else None
        if obj and m.path not in w.saved_objects:
            with open(obj, "rb") as f:
                w.saved_objects[m.path] = (f.read(), w.object_digest(obj))
        mutated = original[:m.start] + m.new.encode() + original[m.end:]
        try:
            with open(marker, "w") as f:
                f.write(m.path)
            with open(src_path, "wb") as f:
                f.write(mutated)
            if obj:
                ok, out = w.build_targets([obj_rel], self.args.build_jobs)
                if STOP.is_set():
                    return "stopped", ""
                if not ok:
                    return "build", first_error(out)
                if w.object_digest(obj) == w.saved_objects[m.path][1]:
                    return "equivalent", "same object code"
            if obj:
                # The program is not relinked for each change: only the few
                # tests that start it as a child would see the change there,
                # and each of its links costs as much as a test program's.
                lib = re.match(r"CMakeFiles/([^/]+)\.dir/", obj_rel)
                if lib:
                    ok, out = w.build_targets([lib.group(1)], self.args.build_jobs)
                    if not ok:
                        return "build", first_error(out)
                w.keep_program()
            # One program at a time, each linked only when the ones before
            # it have not caught the change: most changes are caught by the
            # first, and links are the larger part of a build.
            for p in programs:
                ok, out = w.build_targets([p], self.args.build_jobs)
                if STOP.is_set():
                    return "stopped", ""
                if not ok:
                    return "build", first_error(out)
                rc, out, secs = self.run_program(w, p)
                if STOP.is_set():
                    return "stopped", ""
                if rc == -999:
                    return "timeout", f"{p} after {secs:.0f} s"
                if rc != 0:
                    fails = gtest_failures(out)
                    return "caught", f"{p}: {', '.join(fails[:2]) if fails else 'exit ' + str(rc)}"
            if self.args.suite:
                return self.whole_suite(w, programs)
            return "survived", "module tests: " + ", ".join(programs)
        finally:
            with open(src_path, "wb") as f:
                f.write(original)
            if obj and m.path.endswith(".cpp"):
                os.utime(src_path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
                with open(obj, "wb") as f:
                    f.write(w.saved_objects[m.path][0])
            else:
                os.utime(src_path)  # every object built with the change is rebuilt
            os.remove(marker)

    def whole_suite(self, w, ran=()):
        """Every other test program, the fastest first, until one fails."""
        w.renew_program()
        ok, out = w.build_targets(["all"], self.args.build_jobs)
        if STOP.is_set():
            return "stopped", ""
        if not ok:
            return "build", first_error(out)
        rest = sorted((p for p in self.baseline if p not in ran and not self.baseline[p]["broken"]),
                      key=lambda p: self.baseline[p]["seconds"])
        for p in rest:
            rc, out, secs = self.run_program(w, p)
            if STOP.is_set():
                return "stopped", ""
            if rc == -999:
                return "suite", f"{p} timed out after {secs:.0f} s"
            if rc != 0:
                fails = gtest_failures(out)
                return "suite", f"{p}: {', '.join(fails[:2]) if fails else 'exit ' + str(rc)}"
        return "survived", "whole suite"

    def work(self, w, queue, lock):
        while not STOP.is_set():
            with lock:
                if not queue:
                    return
                m, original, digest, programs = queue.pop(0)
            status, detail = self.mutate_one(w, m, original, digest, programs)
            if status == "stopped":
                return
            self.record(m, digest, status, detail, original)


def first_error(out):
    for line in out.splitlines():
        if "error" in line:
            return line.strip()[:160]
    return out.strip().splitlines()[-1][:160] if out.strip() else "build failed"


# ---------------------------------------------------------------------------
# The summary.

def folder_of(path):
    parts = path.split("/")
    if parts[0] == "game" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def summarise(results, by_file=False):
    rows = defaultdict(lambda: defaultdict(int))
    for r in results:
        key = r["path"] if by_file else folder_of(r["path"])
        rows[key][r["status"]] += 1
        rows[key]["made"] += 1
    cols = ["made", "caught", "timeout", "suite", "equivalent", "build", "untested", "survived"]
    names = {"caught": "caught", "timeout": "timed out", "suite": "by suite", "equivalent": "same code",
             "build": "no build", "untested": "no tests", "survived": "survived"}
    width = max([len(k) for k in rows] + [6])
    print(f"{'':{width}}  " + "  ".join(f"{names.get(c, c):>9}" for c in cols))
    total = defaultdict(int)
    for k in sorted(rows):
        print(f"{k:{width}}  " + "  ".join(f"{rows[k][c]:9d}" for c in cols))
        for c in cols:
            total[c] += rows[k][c]
    print(f"{'all':{width}}  " + "  ".join(f"{total[c]:9d}" for c in cols))


def load_results(workdir):
    p = os.path.join(workdir, "results.jsonl")
    if not os.path.exists(p):
        return []
    latest = {}
    with open(p) as f:
        for line in f:
            line = line.strip()
            if line:
                r = json.loads(line)
                latest[r["id"]] = r
    # A survivor found again in a changed file counts under its new id.
    return [r for r in latest.values() if r["status"] != "moved"]


# ---------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("paths", nargs="*", help="source files or folders")
    ap.add_argument("--ops", default="bound,shift,const,drop", help="operators (bound,shift,const,drop,negate)")
    ap.add_argument("--headers", action="store_true", help="also change the .h files of a folder")
    ap.add_argument("--jobs", "-j", type=int, default=1, help="copies working in parallel (default 1)")
    ap.add_argument("--cores", type=int, default=6, help="cores to use in all (default 6)")
    ap.add_argument("--workdir", default=None, help="copies, builds and results (default build-mutate/)")
    ap.add_argument("--limit", type=int, default=0, help="at most this many changes per file (a sample)")
    ap.add_argument("--sample", type=float, default=1.0, help="this share of each file's changes (0-1)")
    ap.add_argument("--seed", type=int, default=45, help="the sample's seed")
    ap.add_argument("--lines", default=None, help="only lines A-B of the file(s)")
    ap.add_argument("--file-budget", type=float, default=0,
                    help="seconds of testing a file may take (by its first program's own time); "
                         "a file's changes are sampled down to fit (default: no limit)")
    ap.add_argument("--related", type=int, default=6,
                    help="at most this many test programs besides the mirror's (default 6; -1 all)")
    ap.add_argument("--slow", type=float, default=10,
                    help="test programs slower than this many seconds unchanged run only as a file's own "
                         "test (default 10; 0 no limit)")
    ap.add_argument("--timeout", type=float, default=0,
                    help="seconds per test program run (default 10 x its own time + 30, at least 60)")
    ap.add_argument("--no-suite", dest="suite", action="store_false",
                    help="do not run the whole suite for a survivor")
    ap.add_argument("--suite-timeout", type=float, default=900,
                    help="seconds for a test program's unchanged run (default 900)")
    ap.add_argument("--resume", action="store_true", help="skip the changes already in results.jsonl")
    ap.add_argument("--retry", action="store_true",
                    help="run the survivors in results.jsonl (of the named paths) again, after new tests")
    ap.add_argument("--recheck", action="store_true",
                    help="run the survivors in results.jsonl (of the named paths) against the whole suite")
    ap.add_argument("--list", action="store_true", help="only list the changes (and count them)")
    ap.add_argument("--summary", action="store_true", help="only print the table of results.jsonl")
    ap.add_argument("--by-file", action="store_true", help="the table by file, not by folder")
    ap.add_argument("--verbose", "-v", action="store_true", help="print every result, not only survivors")
    args = ap.parse_args()

    repo = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                          cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip()
    args.workdir = os.path.abspath(args.workdir or os.path.join(repo, "build-mutate"))
    os.makedirs(args.workdir, exist_ok=True)
    if args.summary:
        summarise(load_results(args.workdir), args.by_file)
        for r in sorted(load_results(args.workdir), key=lambda r: (r["path"], r["line"])):
            if r["status"] == "survived":
                print(f"SURVIVED {r['path']}:{r['line']}: {r['change']}    | {r.get('code', '')}")
        return 0
    if not args.paths:
        ap.error("name a source file or folder")
    ops = set(args.ops.split(","))
    unknown = ops - {"bound", "shift", "const", "drop", "negate"}
    if unknown:
        ap.error(f"unknown operators: {', '.join(sorted(unknown))}")

    # The files to change.
    files = []
    for p in args.paths:
        rel = os.path.relpath(os.path.abspath(p), repo)
        full = os.path.join(repo, rel)
        if os.path.isdir(full):
            for root, _, names in os.walk(full):
                for n in sorted(names):
                    if n.endswith(".cpp") or (args.headers and n.endswith(".h")):
                        files.append(os.path.relpath(os.path.join(root, n), repo))
        elif os.path.isfile(full):
            files.append(rel)
        else:
            ap.error(f"no such file or folder: {p}")
    files = sorted(set(files))
    lines = None
    if args.lines:
        a, _, b = args.lines.partition("-")
        lines = (int(a), int(b or a))

    rng = random.Random(args.seed)
    plan = []  # (mutant, original bytes, digest)
    digests = {}  # file -> digest of its text now
    for f in files:
        with open(os.path.join(repo, f), "rb") as fh:
            data = fh.read()
        digest = hashlib.sha1(data).hexdigest()[:12]
        digests[f] = digest
        # Latin-1: one character a byte, so that offsets are byte offsets
        # (anything else than ASCII stands only in comments and strings).
        ms = find_mutants(f, data.decode("latin-1"), ops)
        if lines:
            ms = [m for m in ms if lines[0] <= m.line <= lines[1]]
        if args.sample < 1.0:
            ms = [m for m in ms if rng.random() < args.sample]
        if args.limit and len(ms) > args.limit:
            ms = sorted(rng.sample(ms, args.limit), key=lambda m: m.start)
        plan.extend((m, data, digest) for m in ms)

    if args.list:
        counts = defaultdict(lambda: defaultdict(int))
        for m, _, _ in plan:
            counts[m.path][m.op] += 1
            print(f"{m.path}:{m.line}:{m.col}: {m.op}: {m.desc}")
        print()
        allops = ["bound", "shift", "const", "drop", "negate"]
        tot = defaultdict(int)
        for f in sorted(counts):
            print(f"{f:50} " + " ".join(f"{o} {counts[f][o]:4d}" for o in allops if o in ops))
            for o in allops:
                tot[o] += counts[f][o]
        print(f"{'all':50} " + " ".join(f"{o} {tot[o]:4d}" for o in allops if o in ops) + f"  = {len(plan)}")
        return 0

    if not os.environ.get("DISPLAY"):
        if shutil.which("xvfb-run"):
            os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", sys.executable] + sys.argv)
        print("warning: no DISPLAY and no xvfb-run: the tests that open a window will fail", file=sys.stderr)

    # One run at a time in a work folder: two would sync, build and record
    # over each other's copies.
    lock = open(os.path.join(args.workdir, ".lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        ap.error(f"another mutate.py is working in {args.workdir}: wait for it, or give another --workdir")

    tracked = tracked_files(repo)
    if args.recheck or args.retry:
        # The survivors of earlier runs again: against the tests as they are
        # now (--retry), or against the whole suite (--recheck).
        results = load_results(args.workdir)
        survivors = {r["id"] for r in results if r["status"] == "survived"}
        args.suite = args.recheck
        # A survivor's id holds the digest of the file it was made in. One of
        # a file that has changed since is found again in today's file by
        # the same change on a line of the same text at the same column (the
        # nearest such line); one whose line is gone cannot be made again.
        older = defaultdict(list)
        for r in results:
            if r["status"] == "survived" and r["path"] in digests and not r["id"].endswith(":" + digests[r["path"]]):
                older[r["path"]].append(r)
        taken = set()
        moved = []
        for f in sorted(older):
            now = [(m, d, g) for m, d, g in plan if m.path == f and m.ident(g) not in survivors]
            lines_now = now[0][1].decode("latin-1").splitlines() if now else []
            found = 0
            for r in older[f]:
                # The id is path:start:end:op:new text:digest.
                new_text = r["id"].split(":", 4)[4].rsplit(":", 1)[0]
                same = [(m, d, g) for m, d, g in now if m.op == r["op"] and m.desc == r["change"] and m.new == new_text
                        and m.col == r["col"] and lines_now[m.line - 1].strip() == r.get("code", "").strip()
                        and m.ident(g) not in taken]
                if same:
                    m, d, g = min(same, key=lambda e: abs(e[0].line - r["line"]))
                    taken.add(m.ident(g))
                    # The survivor under its new id, and the old one marked as
                    # moved, so that the table counts it once.
                    moved.append(dict(r, id=m.ident(g), line=m.line))
                    moved.append({"id": r["id"], "path": r["path"], "status": "moved", "to": m.ident(g)})
                    found += 1
            gone = len(older[f]) - found
            print(f"  {f}: {len(older[f])} survivors of an earlier version of the file (it changed since): "
                  f"{found} found again" + (f", {gone} whose line is gone (run the file afresh for those)" if gone else ""),
                  file=sys.stderr, flush=True)
        if moved:
            with open(os.path.join(args.workdir, "results.jsonl"), "a") as fh:
                for r in moved:
                    fh.write(json.dumps(r) + "\n")
        plan = [(m, d, g) for m, d, g in plan if m.ident(g) in survivors or m.ident(g) in taken]
    done_ids = {r["id"] for r in load_results(args.workdir)} if args.resume and not (args.recheck or args.retry) else set()
    plan = [(m, d, g) for m, d, g in plan if m.ident(g) not in done_ids]
    if not plan:
        print("nothing to do")
        summarise(load_results(args.workdir))
        return 0
    args.jobs = max(1, args.jobs)
    args.build_jobs = max(1, args.cores // args.jobs)

    # The copies: configured, synced and built.
    workers = [Worker(k, args, repo) for k in range(args.jobs)]
    for w in workers:
        n = w.configure(tracked)
        w.log(f"copy in sync ({n} files written)")
    tree = Tree(workers[0].build, workers[0].src)
    programs_of_file = {}
    needed = set()
    for f in files:
        first, others = tree.programs_for(f)
        programs_of_file[f] = (first, others)
        needed |= set(first) | set(others)
    build_list = sorted(needed | {"duskmoor", "duskmoor-make-demo-disc"})
    if args.suite:
        build_list = ["all"]
    for w in workers:
        w.log(f"building {'everything' if args.suite else str(len(needed)) + ' test programs'} ...")
        ok, out = w.build_targets(build_list, args.cores)
        if not ok:
            raise SystemExit(f"the unchanged tree does not build in {w.build}:\n{first_error(out)}")

    # The baseline: every needed program once, unchanged (kept for the same
    # tree in baseline.json); tests that fail already are left out of the
    # runs that follow, a program that fails as a whole is not used.
    runner = Runner(args, repo, tree, {})
    runner.tree_build = workers[0].build
    if args.suite:
        needed |= set(tree.program_dir)
    tree_digest = hashlib.sha1()
    for f in tracked:
        with open(os.path.join(repo, f), "rb") as fh:
            tree_digest.update(f.encode() + b"\0" + hashlib.sha1(fh.read()).digest())
    tree_digest = tree_digest.hexdigest()
    cache_path = os.path.join(args.workdir, "baseline.json")
    cache = {}
    if os.path.exists(cache_path):
        with open(cache_path) as fh:
            cache = json.load(fh)
        if cache.get("tree") != tree_digest:
            cache = {}
    runner.baseline = {p: e for p, e in cache.get("programs", {}).items() if p in tree.program_dir}
    pending = sorted(needed - set(runner.baseline))
    print(f"baseline: {len(pending)} test programs to run unchanged", flush=True)
    lock = threading.Lock()

    def base():
        while True:
            with lock:
                if not pending:
                    return
                p = pending.pop()
            exe = os.path.join(tree.program_dir[p], p)
            t0 = time.time()
            rc, out = run([exe, "--gtest_brief=1"], cwd=os.path.dirname(exe), timeout=args.suite_timeout,
                          env=runner.env())
            secs = time.time() - t0
            fails = gtest_failures(out)
            entry = {"seconds": secs, "exclude": fails, "broken": rc != 0 and not fails}
            if rc != 0:
                print(f"baseline: {p} fails unchanged ({', '.join(fails) or 'exit ' + str(rc)}): "
                      + ("not used" if entry["broken"] else "those tests left out"), flush=True)
            with lock:
                runner.baseline[p] = entry

    threads = [threading.Thread(target=base) for _ in range(args.cores)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    with open(cache_path, "w") as fh:
        json.dump({"tree": tree_digest, "programs": runner.baseline}, fh, indent=1)

    queue = []
    no_tests = 0
    untested_files = set()
    for m, data, digest in plan:
        first, others = programs_of_file[m.path]
        ordered = [p for p in first if not runner.baseline[p]["broken"]]
        # The tests of the file's own folder first, then the fastest.
        folder = os.path.join("tests", os.path.dirname(m.path)) + "/"
        near = {p for f, ps in tree.programs_of.items() if f.startswith(folder) for p in ps}
        rest = sorted((p for p in others if not runner.baseline[p]["broken"]),
                      key=lambda p: (p not in near, runner.baseline[p]["seconds"]))
        # A slow program (a whole play-through) only as the file's own test.
        rest = [p for p in rest if args.slow <= 0 or runner.baseline[p]["seconds"] <= args.slow]
        if args.related >= 0:
            rest = rest[:args.related]
        programs = ordered + rest
        if not programs:
            no_tests += 1
            untested_files.add(m.path)
            runner.record(m, digest, "untested", "no test program covers the file")
            continue
        queue.append((m, data, digest, programs))
    if args.file_budget > 0:
        # A file whose changes would take longer than the budget to test
        # (by the unchanged run of the first program that tests it) is
        # sampled down to fit.
        by_file = defaultdict(list)
        for item in queue:
            by_file[item[0].path].append(item)
        queue = []
        for path in sorted(by_file):
            items = by_file[path]
            cost = max(1.0, runner.baseline[items[0][3][0]]["seconds"])
            most = max(1, int(args.file_budget / cost))
            if len(items) > most:
                print(f"  {path}: {len(items)} changes at {cost:.0f} s each, {most} sampled", flush=True)
                items = sorted(rng.sample(items, most), key=lambda it: it[0].start)
            queue.extend(items)
    for f in sorted(untested_files):
        print(f"  {f}: not run, no test program that passes unchanged covers it (counted as untested)",
              file=sys.stderr, flush=True)
    runner.total = len(queue) + runner.done
    print(f"{len(queue)} changes over {len({m.path for m, _, _, _ in queue})} files, {args.jobs} copies",
          flush=True)
    for f in files:
        first, others = programs_of_file[f]
        if args.verbose:
            print(f"  {f}: {', '.join(first + others[:args.related if args.related >= 0 else None]) or 'none'}")

    qlock = threading.Lock()
    threads = [threading.Thread(target=runner.work, args=(w, queue, qlock)) for w in workers]
    started = time.time()

    def stop(*_):
        STOP.set()
        for w in workers:
            for p in list(w.procs):
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    signal.signal(signal.SIGTERM, stop)
    for t in threads:
        t.start()
    try:
        while any(t.is_alive() for t in threads):
            for t in threads:
                t.join(0.5)
    except KeyboardInterrupt:
        print("\nstopping: the changed files are being restored", flush=True)
        stop()
        for t in threads:
            t.join()
    elapsed = time.time() - started
    print(f"\n{runner.done} results in {elapsed / 60:.1f} min"
          + (" (stopped early; --resume goes on)" if STOP.is_set() else ""))
    summarise(runner.results)
    surv = sorted((r for r in runner.results if r["status"] == "survived"), key=lambda r: (r["path"], r["line"]))
    for r in surv:
        print(f"SURVIVED {r['path']}:{r['line']}: {r['change']}")
    return 1 if surv else 0


if __name__ == "__main__":
    sys.exit(main())
