# SPDX-License-Identifier: MIT
"""The wrong key: the warning on decrypted text, --check-key and --known-value."""

from .support import *  # noqa: F401,F403


class WrongKey(ToolTest):
    """A wrong key decrypts to bytes that are not text.  The fixtures stand
    for its output: records encrypted here so that the key at hand decrypts
    them to text holding a control character, as a wrong key's would."""

    def records(self, texts):
        return b"".join(encode_record("hex", model_transform(t, self.key)) + b"\n" for t in texts)

    def test_decrypted_text_that_is_not_text_names_the_key_first(self):
        target = os.path.join(self.dir, "out")
        cases = [
            (["--records"], self.records([b"fine", b"ab\x01cd", b"\x7f"]), b"fine\nab\x01cd\n\x7f\n",
             "standard input, line 2: the decrypted text holds a control character"),
            ([], encode("hex", model_transform(b"text\x1b[2J", self.key)), b"text\x1b[2J",
             "standard input, offset 4 of the decrypted text: the decrypted text holds a control character"),
            (["--csv", "--field", "2"], b'1,"' + self.records([b"fine"])[:-1] + b'"\n2,' + self.records([b"a\x08"]),
             b'1,"fine"\n2,a\x08\n', "standard input, line 2, field 2: the decrypted text holds a control"),
        ]
        for args, stdin, plain, fragment in cases:
            with self.subTest(args=args):
                # Written, as such data may be meant; but said, once, in a file as on a terminal.
                rc, _, err = self.run_tool("decrypt", *args, "--key-file", self.key_file, "-o", target, stdin=stdin)
                self.assertEqual(rc, 0, err)
                self.assertEqual(self.read(target), plain)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("orvikcrypto: warning: " + fragment), err)
                self.assertIn("; the key is the first thing to check", err)
                self.assertIn("--check-key", err)

    def test_every_control_character_at_every_place_in_a_word(self):
        # Text is what a terminal shows as text: no byte below 0x20 but tab,
        # LF and CR, and no 0x7f.  The tool judges eight bytes at a time, so
        # each byte value goes at each place of an eight-byte word, and
        # after a word that holds a line end and a tab.
        allowed = {0x09, 0x0a, 0x0d}
        values = range(1, 256)
        if ARGS.slow_tool:
            # A second a start under memcheck: every control character, at
            # every place (value % 16 walks them all), and the bytes next to
            # 0x7f; the other printable and high bytes run natively.
            values = [value for value in values if value <= 0x20 or value in (0x7e, 0x7f, 0x80, 0xff)]
        for value in values:
            with self.subTest(value=value):
                offset = 8 + value % 16
                text = b"\tline\n" + b"x" * (offset - 6) + bytes([value]) + b"tail end"
                rc, out, err = self.run_tool("decrypt", "--key-file", self.key_file,
                                             stdin=encode("hex", model_transform(text, self.key)))
                self.assertEqual((rc, out), (0, text))
                if value < 0x20 and value not in allowed or value == 0x7f:
                    self.assertIn("warning: standard input, offset %d of the decrypted text" % offset, err)
                else:
                    self.assertEqual(err, "")

    def test_check_key_stops_before_anything_is_written(self):
        long_text = b"long " * 40000  # past the 64 KiB an output writes at a time
        bad = b"ab\x01cd"
        control = ": the decrypted text holds a control character"
        rejects = ["--keep-going", "--rejects", os.path.join(self.dir, "rejects")]
        cases = [  # arguments, input, where it stops and why
            (["--records"], self.records([long_text, b"fine", bad]), "line 3" + control),
            (["--records"], b"\n" * 20 + self.records([bad]), "line 21" + control),  # empty records do not count
            (["--field", "2", "--delimiter", ","], b"1," + self.records([bad]), "line 1, field 2" + control),
            (["--csv", "--field", "2", "--null", "NULL"], b'1,NULL\n2,"' + self.records([bad]) + b'"\n',
             "line 2, field 2" + control),
            ([], encode("hex", model_transform(long_text[:4000] + bad, self.key)),
             "offset 4002 of the decrypted text" + control),
            # Under --keep-going a wrong key would make every record a reject: the check stops it all the same,
            # and the rejects file is held back as the output is.
            (["--records", *rejects], b"zz\n" + self.records([long_text, bad]), "line 3" + control),
            (["--records", *rejects], self.records([b"fine", b"two\nlines"]),
             "line 2: the decrypted record holds a line break"),
            (["--records", *rejects], self.records([b"fine", b"cr\r"]),
             "line 2: the decrypted record ends with a carriage return"),
        ]
        for args, stdin, place in cases:
            with self.subTest(args=args, place=place):
                # A pipe named by -o is written in place: only holding back keeps it empty.
                # (Windows has no /dev/stdout: there the pipe is standard output, held back the same way.)
                command = ["sh", "-c", 'exec "$0" "$@" -o /dev/stdout', ARGS.tool]
                if ARGS.system == "windows":
                    command = tool_command()
                done = subprocess.run([*command, "decrypt", *args, "--check-key", "--key-file", self.key_file],
                                      input=stdin, capture_output=True, timeout=60, start_new_session=True)
                self.assertFails((done.returncode, done.stdout, done.stderr.decode()), 1, "standard input, " + place,
                                 "the key is the first thing to check", "--check-key stopped the run")
                self.assertEqual(done.stdout, b"", "nothing was written")
                self.assertEqual(os.listdir(self.dir), ["key"])

    def test_check_key_lets_text_through_and_looks_only_at_the_first_records(self):
        texts = [b"record %d" % n for n in range(16)] + [b"ab\x01cd"]
        rc, out, err = self.run_tool("decrypt", "--records", "--check-key", "--key-file", self.key_file,
                                     stdin=self.records(texts))
        self.assertEqual((rc, out), (0, b"".join(t + b"\n" for t in texts)), err)
        self.assertIn("warning: standard input, line 17", err)
        message = b"t" * 4096 + b"\x01"
        rc, out, err = self.run_tool("decrypt", "--check-key", "--key-file", self.key_file,
                                     stdin=encode("hex", model_transform(message, self.key)))
        self.assertEqual((rc, out), (0, message), err)
        self.assertIn("warning: standard input, offset 4096", err)
        text = self.assertSucceeds(self.run_tool("decrypt", "--records", "--check-key", "--key-file", self.key_file,
                                                 stdin=self.records(texts[:16])))
        self.assertEqual(text, b"".join(t + b"\n" for t in texts[:16]))
        # A rejected record is not one checked: line 17 is only the 16th record that decrypted.
        rejects = os.path.join(self.dir, "rejects")
        rc, out, err = self.run_tool("decrypt", "--records", "--check-key", "--keep-going", "--rejects", rejects,
                                     "--key-file", self.key_file, stdin=b"zz\n" + self.records(texts[:15] + texts[16:]))
        self.assertFails((rc, out, err), 1, "standard input, line 17: the decrypted text holds a control character",
                         "--check-key stopped the run")
        self.assertEqual(out, b"")
        self.assertFalse(os.path.exists(rejects))
        rc, out, err = self.run_tool("decrypt", "--records", "--check-key", "--keep-going", "--rejects", rejects,
                                     "--key-file", self.key_file, stdin=self.records(texts) + b"zz\n")
        self.assertEqual((rc, out), (1, b"".join(t + b"\n" for t in texts)), err)
        self.assertIn("warning: standard input, line 17", err)
        self.assertIn(b"line 18, column 1: 'z' is not a hex digit", self.read(rejects))

    def test_check_key_goes_with_decrypting_text(self):
        cases = [
            (["encrypt", "--check-key"], "'--check-key' is not an option of encrypt"),
            (["decrypt", "--check-key", "--bytes"], "--check-key reads the decrypted data as text"),
            (["decrypt", "--check-key=yes"], "--check-key is a flag and takes no value"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(self.run_tool(*args, "--key-file", self.key_file, stdin=b"41"), 2, fragment)


class KnownValue(ToolTest):
    """--known-value: a run succeeds only if some value decrypts to exactly
    the clear text in the file, and writes nothing otherwise."""

    def table(self, values, key=None):
        # Three fields: an id, the value encrypted, and the value in clear, which is not chosen.
        return b"".join(b"%d\t%s\t%s\n" % (n, encode_record("hex", model_transform(v, key or self.key)), v)
                        for n, v in enumerate(values, 1))

    def test_the_run_succeeds_only_where_the_value_is_found(self):
        values = [b"Secret %d" % n for n in range(1, 21)]
        plain = b"".join(b"%d\t%s\t%s\n" % (n, v, v) for n, v in enumerate(values, 1))
        wrong = self.table(values, key=b"another key")
        found = (0, plain)
        refused = "no value decrypted to the --known-value: the key is wrong, or the value is not in the fields chosen"
        held = "none of the first 16 records decrypted to the --known-value"
        hexed = ["--out-format", "hex"]  # what a wrong key gives is no text a line can hold
        cases = [  # the known value's file, the table, options, standard output or -o, what comes out
            (b"Secret 3\n", self.table(values), [], "-", found),
            (BOM + b"Secret 3\r\n", self.table(values), [], "file", found),  # read as a text key file
            (b"Secret 20", self.table(values), [], "file", found),
            (b"Secret 3", wrong, hexed, "file", (1, refused)),
            (b"Secret 3", wrong, hexed, "-", (1, held)),  # a wrong key: 16 records, then the hold ends the run
            (b"Secret 5", self.table(values[:5]), [], "-", (0, plain[:plain.index(b"6\t")])),
            (b"Secret 21", self.table(values[:5]), [], "-", (1, refused)),  # a short table: its end decides
            (b"Secret 20", self.table(values), [], "-", (1, held)),  # past the hold: give -o
            (b"Secret", self.table(values), [], "file", (1, refused)),  # exactly the value, not a part of it
        ]
        for known, table, extra, where, (code, expected) in cases:
            with self.subTest(known=known, where=where, code=code):
                known_file = self.file("known", known)
                source = self.file("t.tsv", table)
                target = os.path.join(self.dir, "out")
                args = ["decrypt", "--field", "2", *extra, "--key-file", self.key_file, "--known-value", known_file,
                        source]
                rc, out, err = self.run_tool(*args, *(["-o", target] if where == "file" else []))
                if code == 0:
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(out if where == "-" else self.read(target), expected)
                else:
                    self.assertFails((rc, out, err), 1, expected)
                    self.assertEqual(out, b"")
                    self.assertNotIn(known.strip().decode(), err.replace(known_file, ""), "the value is never shown")
                if where == "file" and code != 0:
                    self.assertFalse(os.path.exists(target), "nothing is committed")
                if os.path.exists(target):
                    os.unlink(target)

    def test_the_value_goes_with_records_decrypted(self):
        known = self.file("known", b"hunter2\n")
        cases = [
            (["decrypt", "--known-value", known], 2, "--known-value looks for the value among records"),
            (["encrypt", "--records", "--known-value", known], 2, "'--known-value' is not an option of encrypt"),
            (["decrypt", "--records", "--known-value", self.file("empty", b"\n")], 1, "is empty"),
            (["decrypt", "--records", "--known-value", self.file("two", b"a\nb\n")], 1,
             "offset 1: a control character; the file holds the value as one line"),
            (["decrypt", "--records", "--known-value", os.path.join(self.dir, "absent")], 1,
             "--known-value file %s: cannot open" % os.path.join(self.dir, "absent")),
        ]
        for args, code, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(self.run_tool(*args, "--key-file", self.key_file, stdin=b"41\n"), code, fragment)


class WrongKeyOdds(ToolTest):
    def test_the_warning_promises_no_more_than_check_key_looks_at(self):
        # A control character on line 20: --check-key, which looks at 16 records, would not have stopped this run.
        records = b"".join(encode_record("hex", model_transform(t, self.key)) + b"\n"
                           for t in [b"fine"] * 19 + [b"ab\x01cd"])
        rc, _, err = self.run_tool("decrypt", "--records", "--key-file", self.key_file, stdin=records)
        self.assertEqual(rc, 0, err)
        self.assertIn("line 20: the decrypted text holds a control character", err)
        self.assertIn("--check-key stops a run before it writes only if the first 16 records show this", err)
        self.assertIn("--known-value FILE makes sure of the key", err)
