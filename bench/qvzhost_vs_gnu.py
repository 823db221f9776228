#!/usr/bin/env python3
"""qvzhost against GNU base64 and sharutils on one large generated file, in one run.

    python3 bench/qvzhost_vs_gnu.py [--qvzhost PATH] [--size-mib 1024] [--repeat 3]
                                    [--dir FOLDER] [--huge-gib 0] [--flat-gib 1,16]

Makes a file of random bytes, the one-line text of it (base64 -w0) and its text in lines of
76 with CR LF (qvzhost encode --wrap 76), checks once that every output is right, then times
each command a few times with standard output going to /dev/null and prints one Markdown
table: the best wall time of each and its peak memory (the child's maximum resident set).
--huge-gib N also pipes N GiB of zero bytes through qvzhost encode | qvzhost decode and
checks what comes out. --flat-gib A,B streams A and then B GiB of zero bytes (from /dev/zero,
through a pipe) through each command and prints a second table: the peak memory of the
qvzhost command at each size, which stays the same when nothing grows with the stream.
Nothing is asserted: the figures are for the README.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

CHUNK = 1 << 22


TIME = shutil.which("time") or ("/usr/bin/time" if os.path.exists("/usr/bin/time") else None)


def run_timed(argv, stdout=subprocess.DEVNULL):
    """Wall time in seconds and peak memory in KiB (None when unknown) of one run of argv.

    The peak comes from GNU time, which forks the command from its own small process: a
    child forked from this Python process would count Python's pages as its own.
    """
    with tempfile.NamedTemporaryFile("r") as report:
        wrapped = [TIME, "-q", "-f", "%M", "-o", report.name] + argv if TIME else argv
        start = time.perf_counter()
        done = subprocess.run(wrapped, stdout=stdout, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"{' '.join(argv)} failed ({done.returncode}): "
                     f"{done.stderr.decode(errors='replace').strip()}")
        lines = report.read().split()
    return wall, int(lines[-1]) if TIME and lines else None


def digest_of_output(argv):
    child = subprocess.Popen(argv, stdout=subprocess.PIPE)
    digest = hashlib.sha256()
    for chunk in iter(lambda: child.stdout.read(CHUNK), b""):
        digest.update(chunk)
    if child.wait() != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return digest.hexdigest()


def digest_of_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(CHUNK), b""):
            digest.update(chunk)
    return digest.hexdigest()


def write_output(argv, path):
    with open(path, "wb") as out:
        subprocess.run(argv, stdout=out, check=True)


def check(what, got, expected):
    if got != expected:
        sys.exit(f"check failed: {what}")
    print(f"checked: {what}", file=sys.stderr)


def best_of(argv, repeat):
    runs = [run_timed(argv) for _ in range(repeat)]
    peaks = [peak for _, peak in runs if peak is not None]
    return min(wall for wall, _ in runs), max(peaks) if peaks else None


def mib(kib):
    return f"{kib / 1024:.1f} MiB" if kib is not None else "n/a"


def huge_check(q, gib):
    size = gib << 30
    source = subprocess.Popen(["head", "-c", str(size), "/dev/zero"], stdout=subprocess.PIPE)
    encode = subprocess.Popen([q, "encode", "--wrap", "76"], stdin=source.stdout,
                              stdout=subprocess.PIPE)
    decode = subprocess.Popen([q, "decode"], stdin=encode.stdout, stdout=subprocess.PIPE)
    source.stdout.close()
    encode.stdout.close()
    total, nonzero = 0, 0
    start = time.perf_counter()
    for chunk in iter(lambda: decode.stdout.read(CHUNK), b""):
        total += len(chunk)
        nonzero += len(chunk) - chunk.count(0)
    codes = (source.wait(), encode.wait(), decode.wait())
    wall = time.perf_counter() - start
    ok = codes == (0, 0, 0) and total == size and nonzero == 0
    return ok, wall, total


def stream_peak(q, gib, command):
    """Wall time and peak memory of the last qvzhost stage of `command` on `gib` GiB of zero
    bytes: [] for encode, or the stages that make its input (["encode"] ahead of decode)."""
    stages = {
        "encode": ([], [q, "encode"]),
        "encode --wrap 76": ([], [q, "encode", "--wrap", "76"]),
        "decode": ([[q, "encode", "--wrap", "76"]], [q, "decode"]),
        "uuencode": ([], [q, "uuencode", "--mode", "644", "zero.bin"]),
        "uudecode": ([[q, "uuencode", "--mode", "644", "zero.bin"]], [q, "uudecode", "-o", "-"]),
    }
    upstream, last = stages[command]
    source = subprocess.Popen(["head", "-c", str(gib << 30), "/dev/zero"], stdout=subprocess.PIPE)
    feeders = [source]
    for argv in upstream:
        feeders.append(subprocess.Popen(argv, stdin=feeders[-1].stdout, stdout=subprocess.PIPE))
        feeders[-2].stdout.close()
    with tempfile.NamedTemporaryFile("r") as report:
        wrapped = [TIME, "-q", "-f", "%M", "-o", report.name] + last if TIME else last
        start = time.perf_counter()
        done = subprocess.run(wrapped, stdin=feeders[-1].stdout, stdout=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        feeders[-1].stdout.close()
        codes = [f.wait() for f in feeders] + [done.returncode]
        lines = report.read().split()
    if any(codes):
        sys.exit(f"{command} on {gib} GiB of zero bytes failed: {codes}")
    return wall, int(lines[-1]) if TIME and lines else None


def flat_table(q, sizes):
    print(f"\nPeak memory of qvzhost on a stream of zero bytes (through a pipe), "
          f"at {' and '.join(str(g) + ' GiB' for g in sizes)}\n")
    print("| command | " + " | ".join(f"{g} GiB: time | peak" for g in sizes) + " |")
    print("|---|" + "---|---|" * len(sizes))
    for command in ("encode", "encode --wrap 76", "decode", "uuencode", "uudecode"):
        cells = []
        for gib in sizes:
            print(f"streaming: {command}, {gib} GiB", file=sys.stderr)
            wall, peak = stream_peak(q, gib, command)
            cells += [f"{wall:.1f} s", mib(peak)]
        print(f"| {command} | " + " | ".join(cells) + " |")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qvzhost", default=os.path.join(here, "..", "build", "release", "tools",
                                                          "qvzhost"))
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the generated files go")
    parser.add_argument("--huge-gib", type=int, default=0)
    parser.add_argument("--flat-gib", default="1,16",
                        help="stream sizes in GiB for the peak-memory table; empty: none")
    args = parser.parse_args()
    q = os.path.abspath(args.qvzhost)
    for tool in ("base64", "head"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed")
    has_uu = shutil.which("uuencode") is not None and shutil.which("uudecode") is not None

    folder = tempfile.mkdtemp(prefix="qvzhost-bench-", dir=args.dir)
    try:
        data = os.path.join(folder, "data.bin")
        one_line = os.path.join(folder, "data.b64")
        wrapped = os.path.join(folder, "data.crlf.b64")
        uu_text = os.path.join(folder, "data.uu")
        size = args.size_mib << 20
        print(f"making {size} random bytes in {folder}", file=sys.stderr)
        with open(data, "wb") as f:
            left = size
            while left:
                n = min(left, CHUNK)
                f.write(os.urandom(n))
                left -= n
        os.chmod(data, 0o644)
        write_output(["base64", "-w0", data], one_line)
        write_output([q, "encode", "--wrap", "76", data], wrapped)
        data_digest = digest_of_file(data)

        check("qvzhost encode = base64 -w0", digest_of_output([q, "encode", data]),
              digest_of_file(one_line))
        check("qvzhost decode of one line", digest_of_output([q, "decode", one_line]), data_digest)
        check("qvzhost decode of 76 + CR LF", digest_of_output([q, "decode", wrapped]),
              data_digest)
        if has_uu:
            write_output(["uuencode", data, "data.bin"], uu_text)
            check("qvzhost uuencode = sharutils uuencode",
                  digest_of_output([q, "uuencode", data, "data.bin"]), digest_of_file(uu_text))
            check("qvzhost uudecode of sharutils' text",
                  digest_of_output([q, "uudecode", "-o", "-", uu_text]), data_digest)

        cases = [
            ("encode, one line", [q, "encode", data], "base64 -w0", ["base64", "-w0", data]),
            ("encode, 76 + CR LF (base64: 76 + LF)", [q, "encode", "--wrap", "76", data],
             "base64", ["base64", data]),
            ("decode, one line", [q, "decode", one_line], "base64 -d", ["base64", "-d", one_line]),
            ("decode, 76 + CR LF", [q, "decode", wrapped], "base64 -d -i",
             ["base64", "-d", "-i", wrapped]),
        ]
        if has_uu:
            cases += [
                ("uuencode", [q, "uuencode", data, "data.bin"], "uuencode",
                 ["uuencode", data, "data.bin"]),
                ("uudecode", [q, "uudecode", "-o", "-", uu_text],
                 "uudecode", ["uudecode", "-o", "/dev/stdout", uu_text]),
            ]
        rows = []
        for name, ours, peer_name, peer in cases:
            print(f"timing: {name}", file=sys.stderr)
            our_wall, our_peak = best_of(ours, args.repeat)
            peer_wall, peer_peak = best_of(peer, args.repeat)
            rows.append((name, our_wall, our_peak, peer_name, peer_wall, peer_peak))

        print(f"\n{args.size_mib} MiB of random bytes, best of {args.repeat} runs each, "
              "output to /dev/null\n")
        print("| case | qvzhost | peak memory | peer | peer's time | peer's peak | "
              "qvzhost / peer |")
        print("|---|---|---|---|---|---|---|")
        for name, our_wall, our_peak, peer_name, peer_wall, peer_peak in rows:
            print(f"| {name} | {our_wall:.2f} s | {mib(our_peak)} | `{peer_name}` | "
                  f"{peer_wall:.2f} s | {mib(peer_peak)} | {our_wall / peer_wall:.2f} |")
        if args.huge_gib:
            ok, wall, total = huge_check(q, args.huge_gib)
            print(f"\n{args.huge_gib} GiB of zero bytes through `qvzhost encode --wrap 76 | "
                  f"qvzhost decode`: {total} bytes back, {'all' if ok else 'NOT all'} right, "
                  f"{wall:.1f} s")
        flat = [int(g) for g in args.flat_gib.split(",") if g.strip()]
        if flat:
            flat_table(q, flat)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
