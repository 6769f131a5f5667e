#!/usr/bin/env python3
"""What can be checked of a module that this machine cannot load.

  check_foreign.py macos MODULE EXPORTS_DIR M_PD_H LIBSYSTEM_TBD
  check_foreign.py windows MODULE EXPORTS_DIR M_PD_H

macos: a universal bundle with exactly the x86_64 and arm64 slices; in
each, the exported names are exactly those of EXPORTS_DIR/*.names, every
undefined name is one of Pd's (a function of M_PD_H) or of libSystem's
(LIBSYSTEM_TBD),
libSystem is the only library linked, and the arm64 slice carries a valid
ad-hoc code signature (Apple silicon runs no unsigned code).
windows: the DLL exports exactly the listed names and imports only from
pd.dll (functions of M_PD_H), KERNEL32.dll and msvcrt.dll.
"""
import glob
import hashlib
import re
import struct
import subprocess
import sys

failures = []


def fail(text):
    failures.append(text)


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def listed_names(folder):
    names = set()
    for path in glob.glob(folder + "/*.names"):
        for line in open(path):
            line = line.split("#")[0].strip()
            if line:
                names.add(line)
    return names


def pd_names(header):
    """the functions that m_pd.h declares"""
    return set(re.findall(r"^EXTERN\s[^;(]*?\b([A-Za-z_]\w*)\(", open(header).read(), re.M))


def compare(what, want, got):
    if want != got:
        fail("%s: missing %s, unexpected %s" % (what, sorted(want - got), sorted(got - want)))


# ---- Mach-O ---------------------------------------------------------------

def slices(data):
    """(cputype, offset, size) of each slice of a universal (fat) file"""
    magic, count = struct.unpack(">II", data[:8])
    if magic != 0xCAFEBABE:
        fail("not a universal file (magic %#x)" % magic)
        return []
    out = []
    for i in range(count):
        cpu, _, off, size, _ = struct.unpack(">iiIII", data[8 + 20 * i: 28 + 20 * i])
        out.append((cpu, off, size))
    return out


def load_commands(macho):
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack("<IiiIIIII", macho[:32])
    at, cmds = 32, []
    for _ in range(ncmds):
        cmd, size = struct.unpack("<II", macho[at: at + 8])
        cmds.append((cmd, macho[at: at + size]))
        at += size
    return magic, filetype, cmds


LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB = 0xC, 0x80000018, 0x8000001F
LC_CODE_SIGNATURE = 0x1D
MH_BUNDLE = 8


def check_signature(macho, cmds, arch):
    sig = [c for cmd, c in cmds if cmd == LC_CODE_SIGNATURE]
    if not sig:
        fail("%s: no code signature" % arch)
        return
    dataoff, datasize = struct.unpack("<II", sig[0][8:16])
    blob = macho[dataoff: dataoff + datasize]
    magic, _, count = struct.unpack(">III", blob[:12])
    if magic != 0xFADE0CC0:
        fail("%s: signature is no embedded signature (magic %#x)" % (arch, magic))
        return
    for i in range(count):
        slot, off = struct.unpack(">II", blob[12 + 8 * i: 20 + 8 * i])
        if slot != 0:       # the code directory
            continue
        cd = blob[off:]
        (cmagic, _, _, flags, hash_off, _, _, ncode, limit, hsize, htype, _,
         pshift) = struct.unpack(">IIIIIIIIIBBBB", cd[:40])
        if cmagic != 0xFADE0C02:
            fail("%s: bad code directory" % arch)
            return
        if not flags & 0x2:
            fail("%s: signature is not ad hoc (flags %#x)" % (arch, flags))
        if htype != 2 or hsize != 32:
            fail("%s: code directory hash is not SHA-256" % arch)
            return
        page = 1 << pshift
        for p in range(ncode):
            want = cd[hash_off + 32 * p: hash_off + 32 * (p + 1)]
            got = hashlib.sha256(macho[p * page: min((p + 1) * page, limit)]).digest()
            if want != got:
                fail("%s: page %d of %d does not match its signed hash" % (arch, p, ncode))
                return
        return
    fail("%s: signature has no code directory" % arch)


def check_macos(module, exports_dir, header, tbd):
    data = open(module, "rb").read()
    arches = {0x01000007: "x86_64", 0x0100000C: "arm64"}
    found = {arches.get(cpu, hex(cpu)): (off, size) for cpu, off, size in slices(data)}
    compare("architectures", {"x86_64", "arm64"}, set(found))
    system = set(re.findall(r"(?<![\w$])_[\w$]+|dyld_stub_binder", open(tbd).read()))
    allowed = pd_names(header)
    wanted = listed_names(exports_dir)
    for arch, (off, size) in sorted(found.items()):
        macho = data[off: off + size]
        magic, filetype, cmds = load_commands(macho)
        if magic != 0xFEEDFACF or filetype != MH_BUNDLE:
            fail("%s: not a 64-bit bundle (magic %#x, type %d)" % (arch, magic, filetype))
        libs = set()
        for cmd, c in cmds:
            if cmd in (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB):
                name_off = struct.unpack("<I", c[8:12])[0]
                libs.add(c[name_off:].split(b"\0")[0].decode())
        compare(arch + " libraries", {"/usr/lib/libSystem.B.dylib"}, libs)
        nm = ["llvm-nm-14", "--arch=" + arch, "-j"]
        exported = {n[1:] for n in run(*nm, "-g", "--defined-only", module).split()}
        compare(arch + " exports", wanted, exported)
        for n in run(*nm, "-u", module).split():
            if n[1:] not in allowed and n not in system:
                fail("%s: %s is neither Pd's nor libSystem's" % (arch, n))
        if arch == "arm64":
            check_signature(macho, cmds, arch)
    return len(found)


# ---- PE -------------------------------------------------------------------

def check_windows(module, exports_dir, header):
    dump = run("x86_64-w64-mingw32-objdump", "-p", module)
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    exported = set(re.findall(r"^\s+\[\s*\d+\] (\S+)$", table[1], re.M)) if len(table) > 1 else set()
    compare("exports", listed_names(exports_dir), exported)
    imports, dll = {}, None
    for line in dump.splitlines():
        m = re.match(r"\s+DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            imports[dll] = set()
        elif dll and re.match(r"\s+[0-9a-f]+\s+\d+\s+\S+$", line):
            imports[dll].add(line.split()[-1])
        elif not line.strip():
            dll = None if dll and imports[dll] else dll
    compare("imported libraries", {"pd.dll", "KERNEL32.dll", "msvcrt.dll"}, set(imports))
    extra = imports.get("pd.dll", set()) - pd_names(header)
    if extra:
        fail("from pd.dll but not in %s: %s" % (header, sorted(extra)))


def main():
    kind = sys.argv[1]
    if kind == "macos":
        check_macos(*sys.argv[2:6])
    elif kind == "windows":
        check_windows(*sys.argv[2:5])
    else:
        sys.exit("unknown kind " + kind)
    for f in failures:
        print(f)
    if failures:
        sys.exit(1)
    print("%s module %s: as expected" % (kind, sys.argv[2]))


main()
