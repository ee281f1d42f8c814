#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A PostgreSQL text dump through the tool and back into the database.

Values holding tabs, line breaks, carriage returns, backslashes, the text
\\N, non-ASCII letters and NULL go into a table as SQL literals; COPY ... TO
(the default text format) dumps it, `orvikcrypto encrypt --escapes postgres`
encrypts one column, COPY ... FROM loads the result into a second table,
whose column must hold the hex of the model's transform of each value (NULL
staying NULL, the other column untouched).  Then that table is dumped,
decrypted by the tool and loaded into a third, which must equal the first.

    copy_round_trip.py --tool PATH

Runs psql against the server that PGHOST and PGDATABASE name (the
postgres configuration's throwaway cluster).
"""
import argparse
import binascii
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "python", "tests"))
import reference  # noqa: E402

KEY = b"a key for COPY"
VALUES = [
    "plain",
    "tab\there\tand there",
    "two\nlines\n",
    "cr\r and crlf\r\n",
    "back\\slash \\N \\t",
    "\\N",
    "\\",
    "NULL",
    "",
    "naïve ключ",
    None,
    "\x01\x08\x0b\x0c\x7f",
]
NOTE = "note\twith\\ a\nbreak"


def psql(sql, stdin=None):
    done = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", sql], input=stdin,
                          capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit("copy round trip: psql failed on %r: %s" % (sql, done.stderr.decode()))
    return done.stdout


def literal(value):
    return "NULL" if value is None else "$orvik$" + value + "$orvik$"


def column(table):
    """Each row's (id, secret, note) as bytes, NULL as None, read as hex so
    that no byte is taken for psql's formatting."""
    rows = psql("SELECT id, coalesce(encode(convert_to(secret, 'UTF8'), 'hex'), 'null'), "
                "encode(convert_to(note, 'UTF8'), 'hex') FROM %s ORDER BY id" % table)
    out = []
    for line in rows.decode().splitlines():
        ident, secret, note = line.split("|")
        out.append((int(ident), None if secret == "null" else binascii.unhexlify(secret), binascii.unhexlify(note)))
    return out


def tool(args, verb, dump, key_file):
    done = subprocess.run([args.tool, verb, "--escapes", "postgres", "--field", "2", "--key-file", key_file],
                          input=dump, capture_output=True, check=False)
    if done.returncode != 0:
        sys.exit("copy round trip: orvikcrypto %s failed: %s" % (verb, done.stderr.decode()))
    return done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    psql("DROP TABLE IF EXISTS copy_plain, copy_encrypted, copy_decrypted; "
         "CREATE TABLE copy_plain (id int PRIMARY KEY, secret text, note text); "
         "CREATE TABLE copy_encrypted (LIKE copy_plain); CREATE TABLE copy_decrypted (LIKE copy_plain)")
    psql("INSERT INTO copy_plain VALUES " +
         ", ".join("(%d, %s, %s)" % (n, literal(v), literal(NOTE)) for n, v in enumerate(VALUES)))
    with tempfile.TemporaryDirectory() as scratch:
        key_file = os.path.join(scratch, "key")
        with open(key_file, "wb") as f:
            f.write(KEY)
        dump = psql("COPY copy_plain TO STDOUT")
        psql("COPY copy_encrypted FROM STDIN", tool(args, "encrypt", dump, key_file))
        note = NOTE.encode()
        expected = [(n, None if v is None else binascii.hexlify(reference.transform(v.encode(), KEY)), note)
                    for n, v in enumerate(VALUES)]
        if column("copy_encrypted") != expected:
            sys.exit("copy round trip: the encrypted table is not the model's:\n%r\n%r" %
                     (column("copy_encrypted"), expected))
        dump = psql("COPY copy_encrypted TO STDOUT")
        psql("COPY copy_decrypted FROM STDIN", tool(args, "decrypt", dump, key_file))
    expected = [(n, None if v is None else v.encode(), note) for n, v in enumerate(VALUES)]
    if column("copy_decrypted") != expected:
        sys.exit("copy round trip: the decrypted table is not the first:\n%r\n%r" % (column("copy_decrypted"), expected))
    psql("DROP TABLE copy_plain, copy_encrypted, copy_decrypted")
    print("copy round trip: %d values through COPY TO, the tool and COPY FROM, both ways" % len(VALUES))


if __name__ == "__main__":
    main()
