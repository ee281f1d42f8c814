# SPDX-License-Identifier: MIT
"""Tables: plain fields, CSV, headers, NULL markers, --keep-going and its rejects, the record limits,
and tables as a database writes them (its escapes, INI files)."""

from .support import *  # noqa: F401,F403


# Tables: plain fields, CSV as RFC 4180 writes it, headers, several fields,
# NULL markers, --keep-going and the record limits.  Every expected record
# is the model's transform of the value, hex-encoded as a host stores it.


class TableTest(ToolTest):
    """What the table cases share: the model's record, the tool with the
    test's key file, and a table that must encrypt as expected and come
    back whole."""

    def E(self, value):
        """What a host's crypto(value) keeps, in hex."""
        return binascii.hexlify(model_transform(value, self.key))

    def tool(self, verb, *args, stdin):
        return self.run_tool(verb, *args, "--key-file", self.key_file, stdin=stdin)

    def encrypt(self, *args, stdin):
        return self.tool("encrypt", *args, stdin=stdin)

    def decrypt(self, *args, stdin):
        return self.tool("decrypt", *args, stdin=stdin)

    def assertEncryptsAndComesBack(self, args, table, expected):
        out = self.assertSucceeds(self.encrypt(*args, stdin=table))
        self.assertEqual(out, expected)
        self.assertEqual(self.assertSucceeds(self.decrypt(*args, stdin=out)), table)


class Tables(TableTest):

    def test_a_spreadsheets_quoted_lines_go_through_csv_and_are_refused_without_it(self):
        table = b'1,"Smith, John",hunter2\n4,plain,"quoted,pw"\n5,bob,"s3cr3t"\n'
        expected = (b'1,"Smith, John",' + self.E(b"hunter2") + b'\n4,plain,"' + self.E(b"quoted,pw") +
                    b'"\n5,bob,"' + self.E(b"s3cr3t") + b'"\n')
        out = self.assertSucceeds(self.encrypt("--csv", "--field", "3", stdin=table))
        self.assertEqual(out, expected)
        self.assertEqual(self.assertSucceeds(self.decrypt("--csv", "--field", "3", stdin=out)), table)
        target = os.path.join(self.dir, "out.csv")
        for verb, stdin in (("encrypt", table), ("decrypt", out)):
            with self.subTest(verb=verb):
                outcome = self.run_tool(verb, "--field", "3", "--delimiter", ",", "--key-file", self.key_file,
                                        "-o", target, stdin=stdin)
                self.assertFails(outcome, 1, "standard input, line 1, field 2, column 3: a '\"'", "--csv",
                                 "--quotes-are-data")
                self.assertEqual(os.listdir(self.dir), ["key"], "no output file")

    def test_csv_cases_encrypt_as_the_model_and_decrypt_back(self):
        E = self.E
        cases = [
            # RFC 4180, section 2, examples 1 to 7: CRLF, no final line end, a header, quotes, line
            # breaks and doubled quotes inside them.
            ("rfc 1: CRLF records", ["--field", "2"], b"aaa,bbb,ccc\r\nzzz,yyy,xxx\r\n",
             b"aaa," + E(b"bbb") + b",ccc\r\nzzz," + E(b"yyy") + b",xxx\r\n"),
            ("rfc 2: the last record without a line end", ["--field", "2"], b"aaa,bbb,ccc\r\nzzz,yyy,xxx",
             b"aaa," + E(b"bbb") + b",ccc\r\nzzz," + E(b"yyy") + b",xxx"),
            ("rfc 3: a header", ["--header", "--field", "2"],
             b"field_name,field_name,field_name\r\naaa,bbb,ccc\r\n", b"field_name,field_name,field_name\r\naaa," +
             E(b"bbb") + b",ccc\r\n"),
            ("rfc 5: quoted fields stay quoted", ["--field", "2"], b'"aaa","bbb","ccc"\r\nzzz,yyy,xxx\r\n',
             b'"aaa","' + E(b"bbb") + b'","ccc"\r\nzzz,' + E(b"yyy") + b",xxx\r\n"),
            ("rfc 6: a line break inside quotes", ["--field", "2"], b'"aaa","b\r\nbb","ccc"\r\nzzz,yyy,xxx\r\n',
             b'"aaa","' + E(b"b\r\nbb") + b'","ccc"\r\nzzz,' + E(b"yyy") + b",xxx\r\n"),
            ("rfc 7: a doubled quote is one quote", ["--field", "2"], b'"aaa","b""bb","ccc"\r\n',
             b'"aaa","' + E(b'b"bb') + b'","ccc"\r\n'),
            ("the field after a quoted line break", ["--field", "3"], b'1,"two\nlines",pw\n2,x,pw2\n',
             b'1,"two\nlines",' + E(b"pw") + b"\n2,x," + E(b"pw2") + b"\n"),
            ("other fields' quoting kept as read", ["--field", "1"], b'pw,"a",b,"",\n',
             E(b"pw") + b',"a",b,"",\n'),
            ("an empty quoted value stays quoted", ["--field", "2"], b'1,""\n2,\n',
             b'1,""\n2,\n'),
            ("an empty last field after a quoted one", ["--field", "1,2"], b'"1",', b'"' + E(b"1") + b'",'),
            ("a semicolon export", ["--field", "2", "--delimiter", ";"], b'1;"a;b";"x"\n',
             b'1;"' + E(b"a;b") + b'";"x"\n'),
            ("a header record spanning lines", ["--header", "--field", "2"], b'"a\nb",pw\n1,s\n',
             b'"a\nb",pw\n1,' + E(b"s") + b"\n"),
            ("a named field", ["--header", "--field", "password"], b'id,"password"\n1,pw\n',
             b'id,"password"\n1,' + E(b"pw") + b"\n"),
            ("several fields, each its own call", ["--field", "3,1"], b'a,b,"c,d"\n',
             E(b"a") + b',b,"' + E(b"c,d") + b'"\n'),
            ("names and numbers", ["--header", "--field", "pw,1"], b"id,pw\nx,y\n",
             b"id,pw\n" + E(b"x") + b"," + E(b"y") + b"\n"),
            ("NULL markers, unquoted only", ["--field", "2", "--null", "\\N", "--null", ""],
             b'1,\\N\n2,\n3,"\\N"\n4,""\n', b'1,\\N\n2,\n3,"' + E(b"\\N") + b'"\n4,""\n'),
        ]
        for name, args, table, expected in cases:
            with self.subTest(name):
                self.assertEncryptsAndComesBack(["--csv", *args], table, expected)

    def test_csv_decrypt_quotes_values_that_need_it(self):
        E = self.E
        cases = [
            (b"a,b", b'"a,b"'),
            (b'say "hi"', b'"say ""hi"""'),
            (b"two\r\nlines", b'"two\r\nlines"'),
            (b"cr\r", b'"cr\r"'),
            (b"plain", b"plain"),
        ]
        for value, field in cases:
            with self.subTest(value=value):
                out = self.assertSucceeds(self.decrypt("--csv", "--field", "2", stdin=b"1," + E(value) + b",z\n"))
                self.assertEqual(out, b"1," + field + b",z\n")

    def test_plain_fields(self):
        E = self.E
        cases = [
            ("cut's N-: the value of key=value, the delimiter included", ["--delimiter", "=", "--field", "2-"],
             b"db_password=p@ss=word\nempty=\n", b"db_password=" + E(b"p@ss=word") + b"\nempty=\n"),
            ("cut's N-: a quote in the value, with --quotes-are-data",
             ["--delimiter", "=", "--field", "2-", "--quotes-are-data"], b'pw="x=y"\n', b"pw=" + E(b'"x=y"') + b"\n"),
            ("several fields", ["--field", "1,3"], b"a\tb\tc\td\n", E(b"a") + b"\tb\t" + E(b"c") + b"\td\n"),
            ("N- after another field", ["--field", "1,3-"], b"a\tb\tc\td\n",
             E(b"a") + b"\tb\t" + E(b"c\td") + b"\n"),
            ("--quotes-are-data", ["--delimiter", ",", "--field", "2", "--quotes-are-data"], b'"1",x"y\n',
             b'"1",' + E(b'x"y') + b"\n"),
            ("NULL markers", ["--field", "2", "--null", "\\N", "--null", "NULL"], b"1\t\\N\n2\tNULL\n3\tx\n",
             b"1\t\\N\n2\tNULL\n3\t" + E(b"x") + b"\n"),
            ("a header, and a name", ["--header", "--field", "pw"], b"id\tcafe\tpw\n1\t2\tz\n",
             b"id\tcafe\tpw\n1\t2\t" + E(b"z") + b"\n"),
            ("whole lines under a header", ["--records", "--header"], b"cafe\nx\n", b"cafe\n" + E(b"x") + b"\n"),
            ("a CR of the record's before a CRLF line end", ["--records"], b"a\r\r\n", E(b"a\r") + b"\r\n"),
        ]
        for name, args, table, expected in cases:
            with self.subTest(name):
                self.assertEncryptsAndComesBack(args, table, expected)

    def test_a_hex_looking_header_is_not_decrypted(self):
        out = self.assertSucceeds(self.decrypt("--header", "--delimiter", ",", "--field", "2",
                                               stdin=b"id,cafe,pw\n1," + self.E(b"x") + b",y\n"))
        self.assertEqual(out, b"id,cafe,pw\n1,x,y\n")

    def test_refusals_name_the_record(self):
        E = self.E
        target = os.path.join(self.dir, "out")
        cases = [
            (["encrypt", "--csv", "--field", "2"], b'1,ab"c\n', "line 1, field 2, column 5: a '\"' inside a field"),
            (["encrypt", "--csv", "--field", "1"], b'"a"b,c\n', "line 1, field 1, column 4: 'b' after the closing"),
            (["encrypt", "--csv", "--field", "3", "--ragged"], b"ok,ok,ok\n1,2\n",
             "line 2, field 3: the record has 2 fields"),
            (["encrypt", "--csv", "--field", "2"], b"1,a\rb\n", "line 1, field 2, column 4: a carriage return inside"),
            (["decrypt", "--csv", "--field", "2"], b'1,"ab\ncz"\n', "line 2, field 2, column 2: 'z' is not a hex"),
            (["encrypt", "--csv", "--field", "2"], b'1,x\n2,"never closed\n3,y\n',
             "line 2, field 2, column 3: the quoted field that begins here is never closed"),
            (["encrypt", "--delimiter", ",", "--field", "2-"], b'k=v,"x"\n', "line 1, field 2, column 5: a '\"'"),
            (["decrypt", "--delimiter", ",", "--field", "2"], b"1," + E(b'a"b') + b"\n",
             "line 1, field 2: the decrypted record holds a '\"', which a table read without --csv refuses"),
            (["encrypt", "--field", "1", "--null", E(b"x").decode()], b"x\n",
             "line 1, field 1: the encrypted record equals a --null marker"),
            (["encrypt", "--csv", "--header", "--field", "pw"], b"id,password\n1,x\n",
             "line 1: the header has no field named 'pw'"),
            (["encrypt", "--csv", "--header", "--field", "pw"], b"pw,pw\n1,x\n", "line 1: the header names two fields 'pw'"),
        ]
        for args, stdin, fragment in cases:
            with self.subTest(args=args, fragment=fragment):
                outcome = self.run_tool(*args, "--key-file", self.key_file, "-o", target, stdin=stdin)
                self.assertFails(outcome, 1, "standard input, " + fragment)
                self.assertEqual(os.listdir(self.dir), ["key"])

    def test_keep_going_writes_the_rest_and_lists_the_rejects(self):
        E = self.E
        rejects = os.path.join(self.dir, "rejects")
        table = b"id,pw\n1," + E(b"a") + b"\n2,zz\n3\n4," + E(b"d") + b"\r\n5,x,y"
        rc, out, err = self.decrypt("--header", "--delimiter", ",", "--field", "2", "--keep-going",
                                    "--rejects", rejects, stdin=table)
        self.assertEqual(rc, 1, err)
        self.assertEqual(out, b"id,pw\n1,a\n4,d\r\n")
        self.assertIn("3 of 5 records could not be transformed and went to " + rejects, err)
        self.assertEqual(self.read(rejects).split(b"\n"), [
            b"3\tline 3, field 2, column 3: 'z' is not a hex digit (records are read as hex)\t2,zz",
            b"4\tline 4: the line has 1 field where the header has 2 (fields end at ','), so it may be split "
            b"wrong; --ragged if the table's rows may differ\t3",
            b"6\tline 6: the line has 3 fields where the header has 2 (fields end at ','), so it may be split "
            b"wrong; --ragged if the table's rows may differ\t5,x,y",
            b""])
        # A CSV record's rejected lines stay one entry; an unclosed quote stops the run.
        rc, out, err = self.decrypt("--csv", "--field", "2", "--keep-going", "--rejects", rejects,
                                    stdin=b'1,"x\ny"\n2,' + E(b"x") + b"\n")
        self.assertEqual((rc, out), (1, b"2,x\n"), err)
        self.assertEqual(self.read(rejects), b"1\tline 1, field 2, column 4: 'x' is not a hex digit (records are "
                                             b"read as hex)\t1,\"x\ny\"\n")
        outcome = self.decrypt("--csv", "--field", "2", "--keep-going", "--rejects", rejects, "-o",
                               os.path.join(self.dir, "out"), stdin=b'1,' + E(b"x") + b'\n2,"open\n')
        self.assertFails(outcome, 1, "line 2, field 2, column 3: the quoted field that begins here is never closed",
                         "no record after it can be read")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out")))
        # With nothing to reject, the run succeeds and the rejects file is empty.
        self.assertSucceeds(self.decrypt("--records", "--keep-going", "--rejects", rejects, stdin=E(b"x") + b"\n"))
        self.assertEqual(self.read(rejects), b"")

    def test_records_are_transformed_in_batches_and_kept_in_order(self):
        # The tool transforms records thousands at a time (cli/table.cpp):
        # across batch edges every record keeps its place, its own keystream
        # and its rejection, and the first failure is the first bad record.
        E = self.E
        rng = random.Random(2412)
        values = [bytes(rng.randrange(1, 256) for _ in range(rng.randrange(0, 30))) for _ in range(9000)]
        lines, expected, rejected = [], [], []
        for n, value in enumerate(values):
            if n % 997 == 500:
                lines.append(b"%d,zz,tail" % n)
                rejected.append(n + 1)
            elif n % 5 == 0:
                lines.append(b"%d,NULL,tail" % n)
                expected.append(b"%d,NULL,tail" % n)
            else:
                lines.append(b"%d,%s,tail" % (n, E(value)))
                expected.append(b"%d,%s,tail" % (n, binascii.hexlify(value)))
        rejects = os.path.join(self.dir, "rejects")
        rc, out, err = self.decrypt("--delimiter", ",", "--field", "2", "--null", "NULL", "--out-format", "hex",
                                    "--keep-going", "--rejects", rejects, stdin=b"\n".join(lines) + b"\n")
        self.assertEqual(rc, 1, err)
        self.assertEqual(out, b"".join(e + b"\n" for e in expected))
        self.assertEqual([int(entry.split(b"\t")[0]) for entry in self.read(rejects).splitlines()], rejected)
        outcome = self.decrypt("--delimiter", ",", "--field", "2", "--null", "NULL", "--out-format", "hex",
                               stdin=b"\n".join(lines) + b"\n")
        first = rejected[0]
        self.assertFails(outcome, 1, "line %d, field 2, column %d: 'z' is not a hex digit" % (first, len(b"%d," % (first - 1)) + 1))

    def test_uppercase_hex(self):
        expected = encode("hex", model_transform(b"message", self.key)).upper()
        self.assertEqual(self.assertSucceeds(self.encrypt("--uppercase", stdin=b"message")), expected)
        self.assertEqual(self.assertSucceeds(self.decrypt(stdin=expected)), b"message")
        self.assertEqual(self.assertSucceeds(self.encrypt("--records", "--uppercase", stdin=b"a\nb\n")),
                         self.E(b"a").upper() + b"\n" + self.E(b"b").upper() + b"\n")
        out = self.assertSucceeds(self.encrypt("--csv", "--field", "2", "--uppercase", stdin=b'1,"p,w"\n'))
        self.assertEqual(out, b'1,"' + self.E(b"p,w").upper() + b'"\n')
        self.assertEqual(self.assertSucceeds(self.decrypt("--csv", "--field", "2", stdin=out)), b'1,"p,w"\n')

    def test_usage_errors(self):
        cases = [
            (["encrypt", "--csv"], "--csv goes with --field"),
            (["encrypt", "--csv", "--field", "2-"], "with --csv name the fields"),
            (["encrypt", "--csv", "--quotes-are-data", "--field", "1"], "give one of them"),
            (["encrypt", "--quotes-are-data"], "--quotes-are-data goes with --field"),
            (["encrypt", "--header"], "--header goes with --records or --field"),
            (["encrypt", "--null", "x"], "--null goes with --records or --field"),
            (["encrypt", "--records", "--keep-going"], "goes with --rejects FILE"),
            (["encrypt", "--records", "--rejects", "r"], "--rejects goes with --keep-going"),
            (["encrypt", "--records", "--keep-going", "--rejects", "r", "-o", "r"], "one file"),
            (["encrypt", "--uppercase", "--out-format", "base64"], "--uppercase goes with hex output"),
            (["decrypt", "--uppercase"], "--uppercase goes with hex output"),
            (["encrypt", "--field", "3,3"], "names field 3 twice"),
            (["encrypt", "--field", "2-,3"], "2- takes every field after it already"),
            (["encrypt", "--field", "1,"], "joined by commas"),
            (["encrypt", "--field", "2", "--delimiter", '"'], "other than a quote"),
            (["encrypt", "--csv=1", "--field", "2"], "--csv is a flag"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(self.run_tool(*args, "--key-file", self.key_file, stdin=b"x"), 2, fragment, "--help")

    def test_rejects_named_as_the_output_another_way_are_refused(self):
        # Both would be renamed onto one file, and the rejects replace the output.
        out = os.path.join(self.dir, "out")
        existing = os.path.join(self.dir, "existing")
        with open(existing, "wb") as f:
            f.write(b"keep me")
        os.symlink("out", os.path.join(self.dir, "to-out"))  # dangling until out is written
        os.symlink(".", os.path.join(self.dir, "here"))
        files = sorted(os.listdir(self.dir))
        cases = [
            (out, os.path.join(self.dir, ".", "out")),
            (existing, os.path.join(self.dir, "here", "existing")),
        ]
        if ARGS.system == "posix":
            cases.append((out, os.path.join(self.dir, "to-out")))
        else:  # POSIX_ONLY["symbolic links"]; Windows names a file without regard to case
            cases.append((out, os.path.join(self.dir, "OUT")))
        for output, rejects in cases:
            with self.subTest(output=output, rejects=rejects):
                outcome = self.run_tool("encrypt", "--records", "--keep-going", "--rejects", rejects, "-o", output,
                                        "--key-file", self.key_file, stdin=b"x\n")
                self.assertFails(outcome, 2, "--rejects and the output are one file", "--help")
                self.assertEqual(sorted(os.listdir(self.dir)), files)
                self.assertEqual(self.read(existing), b"keep me")
        # Other names in the same places are two files.
        rejects = os.path.join(self.dir, "here", "rejects")
        self.assertSucceeds(self.run_tool("encrypt", "--records", "--keep-going", "--rejects", rejects, "-o", out,
                                          "--key-file", self.key_file, stdin=b"x\n"))
        self.assertEqual((self.read(out), self.read(rejects)), (self.E(b"x") + b"\n", b""))

    def test_record_limits(self):
        # An 8 MiB record is a hex line of exactly 16 MiB, the longest a record may be: it reads back.
        text = b"t" * (8 * 1024 * 1024)
        line = binascii.hexlify(self.one_shot.transform(text, self.key))
        source = self.file("long.txt", text + b"\n")
        encrypted = os.path.join(self.dir, "long.hex")
        self.assertSucceeds(self.run_tool("encrypt", "--records", "--key-file", self.key_file, source,
                                          "-o", encrypted))
        self.assertEqual(self.read(encrypted), line + b"\n")
        for end in (b"\n", b"\r\n", b""):
            with self.subTest(end=end):
                back = self.run_tool("decrypt", "--records", "--key-file", self.key_file, self.file("in", line + end))
                self.assertEqual(self.assertSucceeds(back), text + end)
        # One byte more is refused both ways: encrypt would write what decrypt cannot read.
        longer = self.file("longer.txt", text + b"tt\n")
        self.assertFails(self.run_tool("encrypt", "--records", "--key-file", self.key_file, longer), 1,
                         "line 1: the encrypted line would be over 16 MiB")
        self.assertFails(self.run_tool("decrypt", "--records", "--key-file", self.key_file,
                                       self.file("in", line + b"00\n")), 1, "line 1: a line over 16 MiB")
        self.assertFails(self.run_tool("encrypt", "--csv", "--field", "1", "--key-file", self.key_file,
                                       self.file("in", b'"' + b"x" * (16 * 1024 * 1024))), 1,
                         "line 1: a record over 16 MiB, inside a quoted field")


class TablesAsWritten(TableTest):

    def test_tables_encrypt_as_the_model_and_decrypt_back(self):
        E = self.E
        values = [b"tab\there", b"two\nlines", b"back\\slash", b"cr\r", b"caf\xc3\xa9", b"\\N", b"N", b"x,y"]
        pg_rows = b"".join(b"%d\t%s\t\\N\n" % (n, copy_text_escape(v)) for n, v in enumerate(values))
        pg_encrypted = b"".join(b"%d\t%s\t\\N\n" % (n, E(v)) for n, v in enumerate(values))
        my_rows = b"".join(b"%d\t%s\t\\N\n" % (n, outfile_escape(v)) for n, v in enumerate(values))
        ini = (BOM + b"; settings\r\n[Database]\r\nServer = db1\r\n  Password = \"s3 cr3t\"  \r\n\r\n"
               b"# other\r\n[Mail]\r\npassword=hunter2\r\nPASSWORD_HINT=x\r\nnot a pair\r\n")
        ini_any = (BOM + b"; settings\r\n[Database]\r\nServer = db1\r\n  Password = \"" + E(b"s3 cr3t") +
                   b"\"  \r\n\r\n# other\r\n[Mail]\r\npassword=" + E(b"hunter2") + b"\r\nPASSWORD_HINT=x\r\n"
                   b"not a pair\r\n")
        cases = [
            ("quotes are data where the table says so", ["--field", "2", "--quotes-are-data"], b'1\t"q"\n',
             b"1\t" + E(b'"q"') + b"\n"),
            ("a ragged table", ["--delimiter", ",", "--field", "2", "--ragged"], b"1,a\n2,b,c\n3,d\n",
             b"1," + E(b"a") + b"\n2," + E(b"b") + b",c\n3," + E(b"d") + b"\n"),
            ("N- is not held to the count", ["--delimiter", "=", "--field", "2-"], b"a=b\nc=d=e\n",
             b"a=" + E(b"b") + b"\nc=" + E(b"d=e") + b"\n"),
            ("whole lines are not held to it", ["--records"], b"a\tb\nc\n", E(b"a\tb") + b"\n" + E(b"c") + b"\n"),
            ("a byte-order mark before a CSV header", ["--csv", "--header", "--field", "id"],
             BOM + b'"id",pw\r\n1,x\r\n', BOM + b'"id",pw\r\n' + E(b"1") + b",x\r\n"),
            ("a byte-order mark before plain rows", ["--field", "1"], BOM + b"a\tb\n", BOM + E(b"a") + b"\tb\n"),
            ("a byte-order mark before whole lines", ["--records"], BOM + b"a\n", BOM + E(b"a") + b"\n"),
            ("blank last lines kept", ["--csv", "--header", "--field", "pw"], b"id,pw\n1,x\n\n\r\n",
             b"id,pw\n1," + E(b"x") + b"\n\n\r\n"),
            ("a quoted header name holding a comma", ["--csv", "--header", "--field", '"last, first",2'],
             b'"last, first",pw\n"Doe, J",x\n', b'"last, first",pw\n"' + E(b"Doe, J") + b'",' + E(b"x") + b"\n"),
            ("a quoted name holding a quote", ["--csv", "--header", "--field", '"say ""hi"""'],
             b'"say ""hi""",b\nv,w\n', b'"say ""hi""",b\n' + E(b"v") + b",w\n"),
            ("COPY TO's text format", ["--escapes", "postgres", "--field", "2,3"], pg_rows, pg_encrypted),
            ("COPY TO's text format, a delimiter of its own", ["--escapes", "postgres", "--field", "2",
                                                              "--delimiter", "|"],
             b"1|" + copy_text_escape(b"a|b\t", b"|") + b"\n", b"1|" + E(b"a|b\t") + b"\n"),
            ("a single column", ["--records", "--escapes", "postgres"], b"a\\tb\n\\N\n",
             E(b"a\tb") + b"\n\\N\n"),
            ("INTO OUTFILE, a record spanning lines", ["--escapes", "mysql", "--field", "2,3"], my_rows,
             pg_encrypted),
            ("INI keys in every section, any case", ["--ini", "--field", "password"], ini, ini_any),
            ("an INI key of one section", ["--ini", "--field", "mail.PASSWORD"], b"[Database]\npassword=a\n"
             b"[Mail]\npassword = b\n", b"[Database]\npassword=a\n[Mail]\npassword = " + E(b"b") + b"\n"),
            ("key=value lines, no section", ["--ini", "--field", "db_password,user"], b"db_password=p@ss=w\n"
             b"user=\nhost=h\n", b"db_password=" + E(b"p@ss=w") + b"\nuser=\nhost=h\n"),
        ]
        for name, args, table, encrypted in cases:
            with self.subTest(name):
                self.assertEncryptsAndComesBack(args, table, encrypted)

    def test_the_ini_recipe_of_the_windows_guide_on_a_real_ini_file(self):
        # docs/windows.md: encrypt one section's password in place, then the file with every section's decrypted.
        E = self.E
        head = BOM + b"; Host settings\r\n[Database]\r\nServer=db1.example\r\nPassword = \""
        tail = b"\"\r\n\r\n[Mail]\r\nUser=alerts\r\npassword="
        host = self.file("host.ini", head + b"p@ss; w0rd" + tail + E(b"mail pw") + b"\r\n")
        self.assertSucceeds(self.run_tool("encrypt", "--ini", "--field", "Database.password", "--uppercase",
                                          "--key-file", self.key_file, host, "-o", host))
        self.assertEqual(self.read(host), head + E(b"p@ss; w0rd").upper() + tail + E(b"mail pw") + b"\r\n")
        out = self.assertSucceeds(self.run_tool("decrypt", "--ini", "--field", "password", "--key-file",
                                                self.key_file, host))
        self.assertEqual(out, head + b"p@ss; w0rd" + tail + b"mail pw\r\n")

    def test_escapes_read_every_form_the_database_reads(self):
        E = self.E
        cases = [
            ("postgres", b"\\101\\x42\\x4a3\\7\\q\\\\", b"AB" + b"J3" + b"\x07q\\"),
            ("postgres", b"a\\\tb\\\nc", b"a\tb\nc"),  # COPY FROM takes a backslash before either as the byte
            ("mysql", b"\\Z\\b\\n\\t\\r\\x\\\\", b"\x1a\b\n\t\rx\\"),
        ]
        for dialect, field, value in cases:
            with self.subTest(dialect=dialect, field=field):
                out = self.assertSucceeds(self.tool("encrypt", "--escapes", dialect, "--field", "2",
                                                    stdin=b"1\t" + field + b"\n"))
                self.assertEqual(out, b"1\t" + E(value) + b"\n")

    def test_refusals(self):
        E = self.E
        target = os.path.join(self.dir, "out")
        rejects = os.path.join(self.dir, "rejects")
        excel_tab = b'id\tname\tpw\n1\t"Smith\tJohn"\thunter2\n3\tx\t"pa""ss"\n'
        quote = "a '\"' in a field read as plain text"
        stops = "this stops the run, --keep-going or not"
        cases = [
            ("a quoting TSV", ["encrypt", "--header", "--field", "pw"], excel_tab,
             "line 2, field 2, column 3: " + quote),
            ("a quoting TSV, --keep-going", ["encrypt", "--header", "--field", "pw", "--keep-going", "--rejects",
                                             rejects], excel_tab, "line 2, field 2, column 3: " + quote, stops),
            ("a quote after the chosen field", ["encrypt", "--delimiter", ",", "--header", "--field", "2",
                                                "--keep-going", "--rejects", rejects],
             b'id,pw,note\n1,hunter2,"a\nb,c,d"\n', "line 2, field 3, column 11: " + quote, stops),
            ("a quote in a header", ["encrypt", "--header", "--field", "1"], b'"a"\tb\n1\t2\n',
             "line 1, field 1, column 1: " + quote),
            ("decrypted output holding a quote", ["decrypt", "--field", "2"], b"1\t" + E(b'a"b') + b"\n",
             "line 1, field 2: the decrypted record holds a '\"'"),
            ("more fields than the header", ["encrypt", "--header", "--field", "2"], b"a\tb\n1\t2\t3\n",
             "line 2: the line has 3 fields where the header has 2 (fields end at tab)", "--ragged"),
            ("fewer fields than the first row", ["encrypt", "--delimiter", ";", "--field", "1"], b"1;2\n3\n",
             "line 2: the line has 1 field where the first line has 2"),
            ("a CSV record against its header", ["encrypt", "--csv", "--header", "--field", "1"],
             b'a,b\n"x,y"\n', "line 2: the record has 1 field where the header has 2"),
            ("a blank line that is not the last", ["encrypt", "--field", "1"], b"a\tb\n\nc\td\n",
             "line 2: the line has 1 field where the first line has 2"),
            ("a decoded zero, postgres", ["encrypt", "--escapes", "postgres", "--field", "2"], b"1\ta\\000\n",
             "line 1, field 2, column 4: a zero byte"),
            ("a decoded zero, mysql", ["encrypt", "--escapes", "mysql", "--field", "2"], b"1\t\\0\n",
             "line 1, field 2, column 3: a zero byte"),
            ("a backslash escaping nothing", ["encrypt", "--escapes", "postgres", "--field", "2"], b"1\tab\\",
             "line 1, field 2, column 5: a backslash with nothing after it"),
            ("a UTF-16 INI file", ["encrypt", "--ini", "--field", "password"],
             "\ufeff[db]\r\npassword=x\r\n".encode("utf-16-le"), ": the input is UTF-16", "UTF-8"),
            ("an INI value that would lose its spaces", ["decrypt", "--ini", "--field", "pw"],
             b"pw=" + E(b" x") + b"\n", "line 1: the decrypted value begins or ends with a space"),
            ("an INI value holding a line break", ["decrypt", "--ini", "--field", "pw"],
             b"pw=" + E(b"a\nb") + b"\n", "line 1: the decrypted value holds a line break"),
        ]
        for name, args, stdin, *fragments in cases:
            with self.subTest(name):
                outcome = self.run_tool(*args, "--key-file", self.key_file, "-o", target, stdin=stdin)
                first = fragments[0] if fragments[0].startswith(":") else ", " + fragments[0]
                self.assertFails(outcome, 1, "standard input" + first, *fragments[1:])
                self.assertFalse(os.path.exists(target), "no output file")
        # Rows of another count go to the rejects under --keep-going; the rest go through.
        rc, out, err = self.tool("encrypt", "--delimiter", ",", "--field", "2", "--keep-going", "--rejects", rejects,
                                 stdin=b"1,a\n2,b,c\n3,d\n")
        self.assertEqual((rc, out), (1, b"1," + E(b"a") + b"\n3," + E(b"d") + b"\n"), err)
        self.assertEqual(self.read(rejects), b"2\tline 2: the line has 3 fields where the first line has 2 (fields end "
                                             b"at ','), so it may be split wrong; --ragged if the table's rows may "
                                             b"differ\t2,b,c\n")

    def test_usage_errors(self):
        cases = [
            (["encrypt", "--ragged"], "--ragged goes with --field"),
            (["encrypt", "--escapes", "postgres"], "--escapes goes with --records or --field"),
            (["encrypt", "--escapes", "oracle", "--field", "1"], "--escapes takes postgres or mysql, not 'oracle'"),
            (["encrypt", "--escapes", "mysql", "--csv", "--field", "1"], "give one of them"),
            (["encrypt", "--escapes", "mysql", "--field", "2-"], "with --escapes name the fields"),
            (["encrypt", "--ini"], "--ini goes with --field NAME"),
            (["encrypt", "--ini", "--field", "2"], "not field numbers"),
            (["encrypt", "--ini", "--csv", "--field", "pw"], "--csv does not go with it"),
            (["encrypt", "--ini=1", "--field", "pw"], "--ini is a flag"),
            (["encrypt", "--field", '"open', "--header"], "a quoted name is never closed"),
            (["encrypt", "--field", '"a"b', "--header"], "a comma or the end must follow a quoted name"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(self.run_tool(*args, "--key-file", self.key_file, stdin=b"x"), 2, fragment, "--help")
