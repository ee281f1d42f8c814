#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Rewrites ZIP and .tar.gz archives so that only their contents decide their bytes.

    normalise_archive.py EPOCH ARCHIVE...

Entries in name order, every time EPOCH (SOURCE_DATE_EPOCH), owner root,
modes 0755 for folders and files that any x bit marked, 0644 for the rest,
and for .tar.gz no name or time in the gzip header: what the builder's
clock, umask and user gave the archive is gone.
"""

import gzip
import io
import sys
import tarfile
import time
import zipfile


def mode_of(mode, is_dir):
    return 0o755 if is_dir or mode & 0o111 else 0o644


def normalise_zip(path, epoch):
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in sorted(source.infolist(), key=lambda i: i.filename)]
    with zipfile.ZipFile(path, "w") as target:
        for old, data in entries:
            info = zipfile.ZipInfo(old.filename, date_time=stamp)
            info.create_system = 3
            is_dir = old.filename.endswith("/")
            kind = 0o040000 if is_dir else 0o100000
            info.external_attr = (kind | mode_of(old.external_attr >> 16, is_dir)) << 16 | (0x10 if is_dir else 0)
            info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
            target.writestr(info, data, compresslevel=9)


def normalise_tar_gz(path, epoch):
    with tarfile.open(path, "r:gz") as source:
        members = sorted(source.getmembers(), key=lambda m: m.name)
        entries = [(m, source.extractfile(m).read() if m.isfile() else None) for m in members]
    body = io.BytesIO()
    with tarfile.open(fileobj=body, mode="w", format=tarfile.PAX_FORMAT) as target:
        for member, data in entries:
            member.mtime = epoch
            member.uid = member.gid = 0
            member.uname = member.gname = ""
            member.pax_headers = {}
            if not member.issym():
                member.mode = mode_of(member.mode, member.isdir())
            target.addfile(member, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as out:
        out.write(body.getvalue())


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    epoch = int(argv[1])
    for path in argv[2:]:
        if path.endswith(".zip"):
            normalise_zip(path, epoch)
        elif path.endswith(".tar.gz"):
            normalise_tar_gz(path, epoch)
        else:
            sys.exit(f"normalise_archive.py: {path} is neither a .zip nor a .tar.gz")


if __name__ == "__main__":
    main(sys.argv)
