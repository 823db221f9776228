#!/usr/bin/env python3
"""Fails on any #include that reaches up or sideways across the plug-in's layers.

From the bottom, the plug-in's layers are platform, interface, runtime, host, codecs,
script_functions and frame; each folder may include its own headers and those of the layers
that USES names for it. The simulated host and the tools see the plug-in only through
interface/ (and its export, which is not an include). Tests, benchmarks and fuzz targets
reach inside on purpose and are not checked.

    python3 tools/check_layers.py [SOURCE_DIR]

Prints one line per offending include, "file:line: ...", and exits 1 if there is any.
"""
import pathlib
import re
import sys

# What each folder may include besides itself. codecs is pure code: it uses no other layer.
USES = {
    "platform": set(),
    "interface": set(),
    "runtime": {"interface", "platform"},
    "host": {"runtime", "interface", "platform"},
    "codecs": set(),
    "script_functions": {"codecs", "host", "runtime", "interface", "platform"},
    "frame": {"script_functions", "codecs", "host", "runtime", "interface", "platform"},
    "simhost": {"interface"},
    "tools": {"simhost", "interface"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".mm"}


def included_folder(root, source, name):
    """The top folder of the file an include names: beside the source first, as the
    compiler looks, then from the source root. None for a file outside the tree."""
    for base in (source.parent, root):
        candidate = (base / name).resolve()
        if candidate.is_file():
            try:
                return candidate.relative_to(root).parts[0]
            except ValueError:
                return None
    return name.split("/", 1)[0] if "/" in name else None


def offending_includes(root):
    for folder, uses in USES.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = included_folder(root, path, match.group(1))
                if target is None or target == folder or target in uses:
                    continue
                allowed = ", ".join(sorted(uses)) or "no other layer"
                yield (f"{path.relative_to(root)}:{number}: #include \"{match.group(1)}\" "
                       f"reaches from {folder}/ into {target}/; {folder}/ may use {allowed}")


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parents[1])
    problems = list(offending_includes(root.resolve()))
    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layer rule")
        return 1
    print("check_layers: every include keeps to the layer rule")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
