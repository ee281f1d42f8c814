# SPDX-License-Identifier: MIT
"""Records: every line its own message, --field, and the refusals that name the line."""

from .support import *  # noqa: F401,F403


class Records(ToolTest):
    # Every line a record: a zero-free text (crypto() on it), empty lines,
    # CRLF ends, a last line without an end, bytes past 0x7f.
    LINES = [b"alpha", b"", b"a password with spaces", "Grüße \x80\xff".encode("latin-1"), b"x" * 300, b"last"]
    ENDS = [b"\n", b"\r\n", b"\n", b"\r\n", b"\n", b""]

    def expected_lines(self, records, fmt, ends):
        return b"".join(encode_record(fmt, model_transform(r, self.key)) + e for r, e in zip(records, ends))

    def test_every_line_is_its_own_message_in_every_format(self):
        # Raw output goes one way only: encrypted bytes may hold a line break.
        encrypted = [model_transform(r, self.key) for r in self.LINES]
        for in_fmt in ("raw", "hex", "base64"):
            for out_fmt in ("raw", "hex", "base64"):
                if in_fmt == "raw" and out_fmt == "raw":
                    continue
                verb, records, results = ("decrypt", encrypted, self.LINES) if out_fmt == "raw" else \
                    ("encrypt", self.LINES, encrypted)
                with self.subTest(verb=verb, into=in_fmt, out=out_fmt):
                    stdin = b"".join(encode_record(in_fmt, r) + e for r, e in zip(records, self.ENDS))
                    args = ["--records", "--in-format", in_fmt, "--out-format", out_fmt, "--key-file", self.key_file]
                    out = self.assertSucceeds(self.run_tool(verb, *args, stdin=stdin))
                    self.assertEqual(out, b"".join(encode_record(out_fmt, r) + e for r, e in zip(results, self.ENDS)))

    def test_decrypt_reads_hex_lines_and_writes_the_texts(self):
        stdin = self.expected_lines(self.LINES, "hex", self.ENDS)
        out = self.assertSucceeds(self.run_tool("decrypt", "--records", "--key-file", self.key_file, stdin=stdin))
        self.assertEqual(out, b"".join(r + e for r, e in zip(self.LINES, self.ENDS)))
        # The whole-input mode reads the same file as one message: record 1 right, the rest garbage.
        whole = self.run_tool("decrypt", "--key-file", self.key_file, stdin=stdin)
        self.assertNotEqual(whole[1], out)
        self.assertEqual(self.assertSucceeds(self.run_tool("decrypt", "--records", "--key-file", self.key_file,
                                                           stdin=b"")), b"")

    def test_bytes_is_the_counted_transform_per_record(self):
        records = [b"\x00\x00", b"a\x00b", b"\xff" * 40, b""]
        stdin = b"".join(encode_record("hex", r) + b"\n" for r in records)
        args = ["--records", "--bytes", "--in-format", "hex", "--out-format", "hex", "--key-file", self.key_file]
        self.assertFails(self.run_tool("encrypt", *args, stdin=stdin), 1, "line 1", "zero byte at offset 0",
                         "--allow-zero-loss")
        out = self.assertSucceeds(self.run_tool("encrypt", *args, "--allow-zero-loss", stdin=stdin))
        self.assertEqual(out, self.expected_lines(records, "hex", [b"\n"] * 4))
        self.assertEqual(self.assertSucceeds(self.run_tool("decrypt", *args, stdin=stdin)), out)
        # Text mode takes none: crypto() would stop at the zero.
        self.assertFails(self.run_tool("decrypt", "--records", "--key-file", self.key_file, stdin=stdin), 1,
                         "line 1", "zero byte at offset 0 of the decoded record", "a text ends at its first zero")

    def test_field_is_transformed_and_every_other_byte_kept(self):
        secret = [b"hunter2", b"", b"s3cr\xe9t"]
        for delimiter, flag in ((b"\t", []), (b",", ["--delimiter", ","]), (b";", ["--delimiter", ";"])):
            with self.subTest(delimiter=delimiter):
                d = delimiter
                plain = [b"1" + d + b"alice" + d + secret[0] + d + b" note\n",
                         b"2" + d + b"bob" + d + secret[1] + b"\r\n",
                         b"3" + d + d + secret[2] + d + d]
                stdin = b"".join(p.replace(s, encode_record("hex", model_transform(s, self.key)) if s else b"", 1)
                                 if s else p for p, s in zip(plain, secret))
                out = self.assertSucceeds(self.run_tool("decrypt", "--field", "3", "--ragged", *flag,
                                                        "--key-file", self.key_file, stdin=stdin))
                self.assertEqual(out, b"".join(plain))
                back = self.assertSucceeds(self.run_tool("encrypt", "--records", "--field", "3", "--ragged", *flag,
                                                         "--key-file", self.key_file, stdin=out))
                self.assertEqual(back, stdin)

    def test_refusals_name_the_line_and_leave_no_file(self):
        target = os.path.join(self.dir, "out")
        good = encode_record("hex", model_transform(b"fine", self.key))
        # Fixtures: records whose decrypted text breaks the line format.
        with_newline = encode_record("hex", model_transform(b"two\nlines", self.key))
        with_comma = encode_record("hex", model_transform(b"a,b", self.key))
        ending_cr = encode_record("hex", model_transform(b"cr\r", self.key))
        cases = [
            (["decrypt", "--records"], good + b"\n" + good + b"\n6g\n", "line 3, column 2: 'g' is not a hex digit"),
            (["decrypt", "--records"], good + b"\n616\n", "line 2, column 3: an odd number of hex digits"),
            (["decrypt", "--records"], good + b"\n" + with_newline + b"\n", "line 2: the decrypted record holds a line"),
            (["decrypt", "--records"], with_newline + b"\n", "line 1: the decrypted record holds a line break, which "
             "would split the line; the key is the first thing to check"),
            (["decrypt", "--records"], ending_cr + b"\n", "line 1: the decrypted record ends with a carriage return"),
            (["decrypt", "--field", "2", "--delimiter", ","], b"1," + good + b"\n2," + with_comma + b"\n",
             "line 2, field 2: the decrypted record holds the delimiter ','"),
            (["decrypt", "--field", "3", "--ragged"], b"a\tb\t" + good + b"\nonly\tone\n",
             "line 2, field 3: the line has 2 fields"),
            (["encrypt", "--records"], b"ok\nno\0here\n", "line 2, column 3: a zero byte; a text ends"),
            (["decrypt", "--records", "--in-format", "base64"], b"Zm9v\nZm9v*\n", "line 2, column 5"),
        ]
        for args, stdin, fragment in cases:
            with self.subTest(args=args, fragment=fragment):
                outcome = self.run_tool(*args, "--key-file", self.key_file, "-o", target, stdin=stdin)
                self.assertFails(outcome, 1, "standard input, " + fragment)
                self.assertEqual(os.listdir(self.dir), ["key"])
        # A carriage return inside a record is no line end, nor one at the end of the last, unended line.
        inner = encode_record("hex", model_transform(b"in\rside", self.key))
        self.assertEqual(self.assertSucceeds(self.run_tool("decrypt", "--records", "--key-file", self.key_file,
                                                           stdin=inner + b"\n" + ending_cr)), b"in\rside\ncr\r")

    def test_many_records_and_a_long_line_stream_through(self):
        rng = random.Random(1234)
        records = [bytes(rng.randrange(1, 256) for _ in range(rng.randrange(0, 40))) for _ in range(3000)]
        records.insert(1500, bytes(rng.randrange(1, 256) for _ in range(200000)))  # past the 64 KiB read
        stdin = b"".join(encode_record("hex", r) + b"\n" for r in records)
        source = self.file("records.hex", stdin)
        target = os.path.join(self.dir, "records.out")
        self.assertSucceeds(self.run_tool("decrypt", "--records", "--bytes", "--out-format", "base64",
                                          "--key-file", self.key_file, source, "-o", target))
        self.assertEqual(self.read(target), self.expected_lines(records, "base64", [b"\n"] * len(records)))
