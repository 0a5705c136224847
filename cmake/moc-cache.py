#!/usr/bin/env python3
"""moc with a result cache, for AUTOMOC.

Every target runs moc on its own sources, and moc spends most of its time
reading Qt's headers; a fresh checkout therefore runs it a few hundred times
for output that an earlier checkout on the same machine already made. This
wrapper keeps moc's results beside the compiler cache and hands them out
again when nothing moc read has changed, the way ccache's direct mode does:

* the key holds moc's own identity, the arguments (with the checkout's and
  the build folder's paths written relative to them), the input's contents
  and where the output lies relative to the input (moc writes that path
  into the output);
* each key keeps a list of results, each with the files moc read (its
  dependency file): a result is served only when every one of those files is
  unchanged (contents for the project's files, size and time for the
  system's headers, which only packages replace).

Calls of another shape, failures and warnings go to moc unchanged and are
not kept. Outputs that name the checkout's absolute path are not kept
either, since another checkout must not receive them.

usage: moc-cache.py --moc MOC --source DIR --binary DIR -- [moc arguments]
"""

import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
import time

FORMAT = "1"
MAX_RESULTS_PER_KEY = 8
MAX_AGE_DAYS = 30
UMASK = os.umask(0)
os.umask(UMASK)


def run_moc(moc, args):
    os.execv(moc, [moc] + args)


def cache_dir():
    d = os.environ.get("ZUB_MOC_CACHE_DIR")
    if d:
        return d
    base = os.environ.get("CCACHE_DIR")
    if not base:
        try:
            base = subprocess.run(["ccache", "-k", "cache_dir"], capture_output=True,
                                  text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            return None
    return os.path.join(base, "zub-moc") if base else None


def parse(args):
    """(output, input, dep file requested) for the shape AUTOMOC uses, else None."""
    out = inp = None
    dep = False
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-o" and i + 1 < len(args):
            out = args[i + 1]
            i += 2
            continue
        if a == "--output-dep-file":
            dep = True
        elif a[:2] in ("-D", "-I", "-U", "-F") and len(a) > 2:
            pass
        elif not a.startswith("-") and i == len(args) - 1:
            inp = a
        else:
            return None
        i += 1
    if not out or not inp or not os.path.isfile(inp):
        return None
    return out, inp, dep


class Paths:
    def __init__(self, source, binary):
        # The build folder first: it often lies inside the checkout.
        self.roots = [("@B@", os.path.realpath(binary)), ("@S@", os.path.realpath(source))]

    def norm(self, p):
        rp = os.path.realpath(p) if os.path.isabs(p) else p
        for tag, root in self.roots:
            if rp == root or rp.startswith(root + os.sep):
                return tag + rp[len(root):]
        return p

    def denorm(self, p):
        for tag, root in self.roots:
            if p.startswith(tag):
                return root + p[len(tag):]
        return p

    def own(self, normed):
        return normed.startswith("@")


def file_hash(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        h.update(f.read())
    return h.hexdigest()


def identity(paths, normed):
    """What counts as "unchanged" for one file moc read."""
    path = paths.denorm(normed)
    try:
        if paths.own(normed):
            return file_hash(path)
        st = os.stat(path)
        return "%d:%d" % (st.st_size, st.st_mtime_ns)
    except OSError:
        return None


def read_deps(path, out):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    head = out + ":"
    if not text.startswith(head):
        return None
    deps, cur, esc = [], "", False
    for ch in text[len(head):]:
        if esc:
            cur += ch
            esc = False
        elif ch == "\\":
            esc = True
        elif ch.isspace():
            if cur:
                deps.append(cur)
            cur = ""
        else:
            cur += ch
    if cur:
        deps.append(cur)
    return deps


def write_atomic(path, data):
    d = os.path.dirname(path) or "."
    os.makedirs(d, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=d, prefix=".tmp-")
    try:
        # mkstemp makes the file private; it gets the mode moc's own would have.
        os.fchmod(fd, 0o666 & ~UMASK)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def write_depfile(out, deps):
    esc = [d.replace(" ", "\\ ") for d in deps]
    write_atomic(out + ".d", (out + ": " + " \\\n  ".join(esc) + "\n").encode("utf-8"))


def prune(root):
    limit = time.time() - MAX_AGE_DAYS * 86400
    for dirpath, _, files in os.walk(root):
        for name in files:
            p = os.path.join(dirpath, name)
            try:
                if os.stat(p).st_mtime < limit:
                    os.unlink(p)
            except OSError:
                pass


def main(argv):
    try:
        sep = argv.index("--")
        opts = dict(zip(argv[:sep:2], argv[1:sep:2]))
        moc, source, binary = opts["--moc"], opts["--source"], opts["--binary"]
    except (ValueError, KeyError):
        sys.stderr.write(__doc__)
        return 2
    args = argv[sep + 1:]
    shape = parse(args)
    root = cache_dir()
    if shape is None or root is None:
        run_moc(moc, args)
    out, inp, dep_wanted = shape
    paths = Paths(source, binary)

    st = os.stat(moc)
    key = hashlib.sha256()
    for part in [FORMAT, os.path.realpath(moc), str(st.st_size), str(st.st_mtime_ns),
                 os.path.relpath(os.path.realpath(inp), os.path.dirname(os.path.realpath(out))),
                 file_hash(inp), str(dep_wanted)]:
        key.update(part.encode("utf-8") + b"\0")
    for a in args:
        if a[:2] in ("-I", "-F"):
            a = a[:2] + paths.norm(a[2:])
        elif os.path.isabs(a):
            a = paths.norm(a)
        key.update(a.encode("utf-8") + b"\0")
    key = key.hexdigest()
    manifest = os.path.join(root, key[:2], key + ".json")

    try:
        with open(manifest, encoding="utf-8") as f:
            results = json.load(f)
    except (OSError, ValueError):
        results = []
    known = {}
    for r in results:
        ok = True
        for normed, ident in r["deps"]:
            if normed not in known:
                known[normed] = identity(paths, normed)
            if known[normed] != ident:
                ok = False
                break
        if not ok:
            continue
        blob = os.path.join(root, r["out"][:2], r["out"] + ".out")
        try:
            with open(blob, "rb") as f:
                data = f.read()
        except OSError:
            continue
        write_atomic(out, data)
        if dep_wanted:
            write_depfile(out, [paths.denorm(d) for d, _ in r["deps"]])
        now = time.time()
        for p in (manifest, blob):
            try:
                os.utime(p, (now, now))
            except OSError:
                pass
        return 0

    # Not known: moc runs, with a dependency file of its own when the caller
    # asked for none.
    tmpdep = None
    run_args = list(args)
    if dep_wanted:
        depfile = out + ".d"
    else:
        fd, tmpdep = tempfile.mkstemp(prefix="zub-moc-", suffix=".d")
        os.close(fd)
        depfile = tmpdep
        run_args[-1:-1] = ["--output-dep-file", "--dep-file-path", tmpdep]
    try:
        p = subprocess.run([moc] + run_args, capture_output=True)
        sys.stdout.buffer.write(p.stdout)
        sys.stderr.buffer.write(p.stderr)
        if p.returncode != 0 or p.stdout or p.stderr or not os.path.isfile(out):
            return p.returncode
        deps = read_deps(depfile, out)
    finally:
        if tmpdep:
            try:
                os.unlink(tmpdep)
            except OSError:
                pass
    with open(out, "rb") as f:
        data = f.read()
    if deps is None or any(root_path.encode() in data for _, root_path in paths.roots):
        return 0
    entry_deps = []
    for d in deps:
        normed = paths.norm(d)
        ident = identity(paths, normed)
        if ident is None:
            return 0
        entry_deps.append([normed, ident])
    blob_name = hashlib.sha256(data).hexdigest()
    try:
        write_atomic(os.path.join(root, blob_name[:2], blob_name + ".out"), data)
        results = [{"deps": entry_deps, "out": blob_name}] + results[:MAX_RESULTS_PER_KEY - 1]
        write_atomic(manifest, json.dumps(results).encode("utf-8"))
        if random.random() < 0.01:
            prune(root)
    except OSError:
        pass  # a cache that cannot be written costs only time
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
