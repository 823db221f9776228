#!/usr/bin/env python3
"""Checks one slice of the universal macOS module, as the host would meet it.

    check_macos_slice.py MODULE ARCH SOURCE_DIR KERNEL...

ARCH is x86_64 or arm64; each KERNEL is a kernel folder under SOURCE_DIR/codecs that the
slice must carry (the build passes its list of the architecture's kernels). The slice is
taken out of MODULE with llvm-lipo-14 and must:
- be a dynamic library for ARCH that exports _REALPluginMain and nothing else;
- load no library but libSystem (and the system's libc++, for a build that links it);
- name macOS 11.0 or lower as its minimum;
- on arm64, carry a code signature whose page hashes match the file as it is (and a copy
  with one byte changed must not pass);
- carry each KERNEL: the CodecKernel that the folder's source defines is in the slice's
  symbols, and since the module is linked with dead stripping, one left there is one that
  the dispatch reaches.
Prints one line per finding and exits 1 if any check failed.
"""
import hashlib
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

MH_MAGIC_64 = 0xFEEDFACF
MH_DYLIB = 6
CPU_TYPES = {"x86_64": 0x01000007, "arm64": 0x0100000C}
LC_LOAD_DYLIBS = {0xC, 0x80000018, 0x8000001F, 0x20, 0x80000023}  # load, weak, reexport, lazy, upward
LC_ID_DYLIB = 0xD
LC_BUILD_VERSION = 0x32
LC_VERSION_MIN_MACOSX = 0x24
LC_CODE_SIGNATURE = 0x1D
PLATFORM_MACOS = 1
ALLOWED_LIBRARIES = {"/usr/lib/libSystem.B.dylib", "/usr/lib/libc++.1.dylib"}
MINIMUM_AT_MOST = (11, 0, 0)
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CS_ADHOC = 0x2
CS_HASHTYPE_SHA256 = 2


def load_commands(data):
    magic, cputype, _, filetype, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data, 0)
    if magic != MH_MAGIC_64:
        raise ValueError("not a 64-bit Mach-O file")
    commands, offset = [], 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, offset)
        if size < 8 or offset + size > len(data):
            raise ValueError("a load command runs past the file")
        commands.append((cmd, data[offset:offset + size]))
        offset += size
    return cputype, filetype, commands


def dylib_name(command):
    (name_offset,) = struct.unpack_from("<I", command, 8)
    return command[name_offset:].split(b"\0", 1)[0].decode()


def version_text(encoded):
    return f"{encoded >> 16}.{(encoded >> 8) & 0xFF}.{encoded & 0xFF}"


def minimum_version(commands):
    for cmd, command in commands:
        if cmd == LC_BUILD_VERSION:
            platform, minos = struct.unpack_from("<II", command, 8)
            return (platform, minos)
        if cmd == LC_VERSION_MIN_MACOSX:
            return (PLATFORM_MACOS, struct.unpack_from("<I", command, 8)[0])
    return None


def signature_problem(data, commands):
    """None when the embedded code directory's page hashes match the file."""
    found = [command for cmd, command in commands if cmd == LC_CODE_SIGNATURE]
    if not found:
        return "no code signature"
    dataoff, datasize = struct.unpack_from("<II", found[0], 8)
    blob = data[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        return "the signature is not an embedded signature"
    for index in range(count):
        _, offset = struct.unpack_from(">II", blob, 12 + 8 * index)
        if struct.unpack_from(">I", blob, offset)[0] == CSMAGIC_CODEDIRECTORY:
            return code_directory_problem(data, blob[offset:], dataoff)
    return "the signature has no code directory"


def code_directory_problem(data, directory, signature_offset):
    (_, _, _, flags, hash_offset, _, _, slots, code_limit, hash_size, hash_type, _,
     page_log2) = struct.unpack_from(">IIIIIIIIIBBBB", directory, 0)
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
        return f"code directory hash type {hash_type}, not SHA-256"
    if not flags & CS_ADHOC:
        return "the code directory is not ad hoc"
    if code_limit != signature_offset:
        return f"the signature covers {code_limit} bytes, not the {signature_offset} before it"
    page = 1 << page_log2
    if slots != (code_limit + page - 1) // page:
        return f"{slots} page hashes for {code_limit} bytes"
    for slot in range(slots):
        start = slot * page
        digest = hashlib.sha256(data[start:min(start + page, code_limit)]).digest()
        stored = directory[hash_offset + 32 * slot:hash_offset + 32 * (slot + 1)]
        if digest != stored:
            return f"page {slot} changed after signing"
    return None


def kernel_symbols(source_dir, folders):
    """The symbol of the CodecKernel that each kernel folder's source defines."""
    definition = re.compile(r"^const CodecKernel (k\w+)\b", re.MULTILINE)
    kernels = {}
    for folder in folders:
        names = []
        for path in sorted(pathlib.Path(source_dir, "codecs", folder).glob("*.cpp")):
            names += definition.findall(path.read_text())
        kernels[folder] = ["_" + name for name in names]
    return kernels


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def check(module, arch, source_dir, folders):
    failures = []

    def report(ok, text):
        print(("ok      " if ok else "FAILED  ") + f"{arch}: {text}")
        if not ok:
            failures.append(text)

    with tempfile.TemporaryDirectory() as scratch:
        slice_path = pathlib.Path(scratch, "slice")
        try:
            run("llvm-lipo-14", module, "-thin", arch, "-output", str(slice_path))
        except subprocess.CalledProcessError as error:
            report(False, f"no {arch} slice in a universal file: {error.stderr.strip()}")
            return failures
        data = slice_path.read_bytes()
        symbols = run("llvm-nm-14", str(slice_path))
        exported = run("llvm-nm-14", "--extern-only", "--defined-only", "--just-symbol-name",
                       str(slice_path)).split()

    cputype, filetype, commands = load_commands(data)
    report(cputype == CPU_TYPES[arch] and filetype == MH_DYLIB,
           f"a dynamic library for {arch} (cpu type {cputype:#x}, file type {filetype})")
    report(exported == ["_REALPluginMain"], "exports " + (" ".join(exported) or "nothing"))

    libraries = [dylib_name(command) for cmd, command in commands if cmd in LC_LOAD_DYLIBS]
    report(bool(libraries) and set(libraries) <= ALLOWED_LIBRARIES,
           "loads " + (", ".join(libraries) or "no library"))

    minimum = minimum_version(commands)
    if minimum is None:
        report(False, "names no minimum macOS version")
    else:
        platform, encoded = minimum
        version = (encoded >> 16, (encoded >> 8) & 0xFF, encoded & 0xFF)
        report(platform == PLATFORM_MACOS and version <= MINIMUM_AT_MOST,
               f"minimum macOS {version_text(encoded)} (platform {platform})")

    if arch == "arm64":
        problem = signature_problem(data, commands)
        report(problem is None, problem or "ad hoc code signature matches every page")
        # The check itself: one byte changed in the code must fail it.
        tampered = bytearray(data)
        tampered[len(data) // 3] ^= 0x01
        report(signature_problem(bytes(tampered), commands) is not None,
               "a copy with one byte changed fails the signature check")

    for folder, names in kernel_symbols(source_dir, folders).items():
        if len(names) != 1:
            report(False, f"codecs/{folder} defines {len(names)} kernels, not one")
            continue
        symbol = names[0]
        report(re.search(rf" {re.escape(symbol)}$", symbols, re.MULTILINE) is not None,
               f"carries the {folder} kernel ({symbol})")
    return failures


def main():
    if len(sys.argv) < 5 or sys.argv[2] not in CPU_TYPES:
        sys.exit(__doc__)
    failures = check(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
