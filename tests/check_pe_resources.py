#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads a PE file's version resource (and a program's manifest) back.

    check_pe_resources.py VERSION FILE...

Each FILE must carry a VERSIONINFO whose fixed file and product versions
and FileVersion/ProductVersion strings are VERSION, with ProductName
orvikcrypto, OriginalFilename its own name and the license in
LegalCopyright.  A .exe must also carry its manifest: asInvoker,
longPathAware, and no activeCodePage (the system's code page stays).
"""

import os
import struct
import sys

RT_VERSION, RT_MANIFEST = 16, 24


def sections_and_resources(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    sections = []
    for n in range(count):
        entry = optional + optional_size + 40 * n
        size, address, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        sections.append((address, max(size, raw_size), raw_offset))
    return sections, rva


def offset_of(sections, rva):
    for address, size, raw in sections:
        if address <= rva < address + size:
            return raw + rva - address
    raise ValueError("address 0x%x is in no section" % rva)


def resources(data):
    """{type: [bytes of each resource of that type]}."""
    sections, root_rva = sections_and_resources(data)
    if root_rva == 0:
        return {}
    root = offset_of(sections, root_rva)
    found = {}

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for n in range(named + numbered):
            yield struct.unpack_from("<II", data, directory + 16 + 8 * n)

    def leaves(target):
        if target & 0x80000000:
            for _, child in entries(root + (target & 0x7FFFFFFF)):
                yield from leaves(child)
        else:
            rva, size = struct.unpack_from("<II", data, root + target)
            start = offset_of(sections, rva)
            yield data[start:start + size]

    for name, target in entries(root):
        found[name] = list(leaves(target))
    return found


def version_strings(block):
    """The VS_FIXEDFILEINFO versions and every StringFileInfo value."""
    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = block.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = block.index(b"\0\0", end + 1)
        key = block[at + 6:end].decode("utf-16-le")
        value = (end + 2 + 3) & ~3
        return length, value_length, kind, key, value

    length, value_length, _, key, value = node(0)
    if key != "VS_VERSION_INFO":
        raise ValueError("the version resource starts with %r" % key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", block, value)
    if signature != 0xFEEF04BD:
        raise ValueError("no VS_FIXEDFILEINFO")

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}

    def walk(at, end, depth):
        while at < end:
            length, value_length, kind, key, value = node(at)
            if length == 0:
                break
            if depth == 2:
                text = block[value:value + 2 * value_length].decode("utf-16-le")
                strings[key] = text.rstrip("\0")
            elif key in ("StringFileInfo",) or depth == 1:
                walk(value, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk((value + value_length + 3) & ~3, length, 0)
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), strings


def check(version, path):
    problems = []
    with open(path, "rb") as f:
        data = f.read()
    found = resources(data)
    blocks = found.get(RT_VERSION, [])
    if len(blocks) != 1:
        return ["%d version resources" % len(blocks)]
    fixed_file, fixed_product, strings = version_strings(blocks[0])
    four = version + ".0"
    for what, got, want in [("the fixed file version", fixed_file, four),
                            ("the fixed product version", fixed_product, four),
                            ("FileVersion", strings.get("FileVersion"), version),
                            ("ProductVersion", strings.get("ProductVersion"), version),
                            ("ProductName", strings.get("ProductName"), "orvikcrypto"),
                            ("OriginalFilename", strings.get("OriginalFilename"), os.path.basename(path))]:
        if got != want:
            problems.append("%s is %r, not %r" % (what, got, want))
    if "MIT" not in strings.get("LegalCopyright", ""):
        problems.append("LegalCopyright %r names no license" % strings.get("LegalCopyright"))
    manifests = found.get(RT_MANIFEST, [])
    if path.lower().endswith(".exe"):
        if len(manifests) != 1:
            problems.append("%d manifests" % len(manifests))
        else:
            text = manifests[0].decode("utf-8")
            for needed in ('level="asInvoker"', "<longPathAware", ">true</longPathAware>"):
                if needed not in text:
                    problems.append("the manifest lacks %s" % needed)
            if "activeCodePage" in text:
                problems.append("the manifest sets the active code page")
    elif manifests:
        problems.append("a DLL with a manifest")
    if not problems:
        print("resources: %s: version %s, %s%s" % (os.path.basename(path), version, strings.get("FileDescription"),
                                                   ", manifest asInvoker, longPathAware" if manifests else ""))
    return problems


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    failed = False
    for path in argv[2:]:
        for problem in check(argv[1], path):
            print("resources: %s: %s" % (path, problem), file=sys.stderr)
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv)
