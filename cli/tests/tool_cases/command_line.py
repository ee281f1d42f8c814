# SPDX-License-Identifier: MIT
"""The command line: usage errors and refusals, standard input and output, the help, the man page
and the completions."""

from .support import *  # noqa: F401,F403


class Refusals(ToolTest):
    def test_zero_byte_in_text_mode(self):
        target = os.path.join(self.dir, "out")
        outcome = self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"ab\0cd")
        self.assertFails(outcome, 1, "standard input", "zero byte at offset 2", "a text ends at its first zero byte",
                         "see its help for what happens to zeros")
        self.assertFalse(os.path.exists(target), "no cut-off output is left behind")
        self.assertEqual(os.listdir(self.dir), ["key"], "nor a temporary file")
        # A zero far into a large input, found after many chunks were written.
        big = self.file("big", b"x" * 300000 + b"\0")
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, big), 1, "big", "offset 300000")
        # Decoded from hex, the offset counts decoded bytes.
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"41 42 00"), 1,
                         "zero byte at offset 2 of the decoded input")

    def test_missing_files(self):
        missing = os.path.join(self.dir, "absent.txt")
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, missing), 1, missing,
                         "No such file or directory")
        self.assertFails(self.run_tool("encrypt", "--key-file", missing, stdin=b"x"), 1, "key file " + missing,
                         "cannot open", "No such file or directory")
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, self.dir), 1, "Is a directory")

    def test_bad_hex_and_base64(self):
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"66\n6z"), 1,
                         "standard input, offset 4", "'z' is not a hex digit")
        # The lone digit is pointed at, not the end of the input after it.
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"66 6\n\n"), 1,
                         "offset 3", "the last, '6', is half a byte")
        self.assertFails(self.run_tool("decrypt", "--in-format", "base64", "--key-file", self.key_file,
                                       stdin=b"Zm9v*"), 1, "offset 4", "'*' is not a base64 character")

    def test_empty_keys(self):
        empty = self.file("empty", b"")
        self.assertFails(self.run_tool("encrypt", "--key-file", empty, stdin=b"x"), 1, "key file " + empty, "empty")
        blank = self.file("blank", b" \n")
        self.assertFails(self.run_tool("encrypt", "--key-file", blank, "--key-format", "hex", stdin=b"x"), 1,
                         "empty")
        self.assertFails(self.run_tool("encrypt", "--key-env", "ORVIK_KEY", stdin=b"x", env={"ORVIK_KEY": ""}), 1,
                         "environment variable ORVIK_KEY is empty")
        env = {k: v for k, v in os.environ.items() if k != "ORVIK_UNSET"}
        done = subprocess.run(tool_command("encrypt", "--key-env", "ORVIK_UNSET"), input=b"x", capture_output=True,
                              env=env)
        self.assertFails((done.returncode, done.stdout, done.stderr.decode()), 1, "ORVIK_UNSET is not set")

    def test_usage_errors(self):
        cases = [
            (["encrypt", "--bogus"], "--bogus"),
            (["encrypt", "--in-format", "octal"], "octal"),
            (["encrypt", "--key-file", self.key_file, "--key-env", "K"], "cannot be given together"),
            (["shred"], "'shred' is not a command"),
            ([], "no command given"),
            (["encrypt", "-o"], "needs a value"),
            (["encrypt", "--key-file", self.key_file, "a", "b"], "one input too many"),
            (["encrypt", "--bytes=yes", "--key-file", self.key_file], "--bytes is a flag and takes no value"),
            (["encrypt", "--bytes=true", "--key-file", self.key_file], "takes no value"),
            (["encrypt", "--records=1", "--key-file", self.key_file], "takes no value"),
            (["encrypt", "--allow-zero-loss", "--key-file", self.key_file], "goes with --bytes"),
            (["decrypt", "--bytes", "--allow-zero-loss", "--key-file", self.key_file], "--allow-zero-loss"),
            (["encrypt", "--key-format", "base32", "--key-file", self.key_file], "text, binary or hex"),
            (["encrypt", "--field", "0", "--key-file", self.key_file], "field numbers from 1"),
            (["encrypt", "--field", "two", "--key-file", self.key_file], "names fields by the header: give --header"),
            (["encrypt", "--delimiter", ",", "--key-file", self.key_file], "goes with --field"),
            (["encrypt", "--field", "2", "--delimiter", ",,", "--key-file", self.key_file], "one character"),
            (["encrypt"], "no key"),  # no terminal at all: nobody to ask
            (["encrypt", "--key-file", "-"], "the input must be a file"),
            (["decrypt", "--codepage", "0", "--key-file", self.key_file], "a code page number from 1 to 65535"),
            (["decrypt", "--codepage", "utf8", "--key-file", self.key_file], "a code page number from 1"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(self.run_tool(*args, stdin=b"x"), 2, fragment, "--help")

    def test_help_and_version(self):
        rc, out, err = self.run_tool("--help")
        self.assertEqual((rc, err), (0, ""))
        self.assertIn(b"encrypt", out)
        self.assertIn(b"decrypt", out)
        rc, out, err = self.run_tool("encrypt", "--help")
        self.assertEqual((rc, err), (0, ""))
        for option in (b"--in-format", b"--out-format", b"--bytes", b"--allow-zero-loss", b"--records", b"--field",
                       b"--delimiter", b"--key-file", b"--key-env", b"--key-format", b"-o"):
            self.assertIn(option, out)
        for args in (["--version"], ["encrypt", "--version"], ["decrypt", "--key-file", self.key_file, "--version"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args), (0, ("orvikcrypto %s\n" % ARGS.version).encode(), ""))


class Invocation(ToolTest):
    def test_empty_names_are_usage_errors_before_any_work(self):
        target = os.path.join(self.dir, "out")
        cases = [
            (["--key-file", ""], "--key-file needs a file name"),
            (["--key-env", ""], "--key-env needs a variable name"),
            (["--key-file", self.key_file, "-o", ""], "--output needs a file name"),
            (["--key-file", self.key_file, "-o", target, ""], "needs an input file name"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.assertFails(self.run_tool("encrypt", *args, stdin=b"x"), 2, fragment, "--help")
                self.assertEqual(os.listdir(self.dir), ["key"])

    def run_with_closed_stdin(self, *args):
        if ARGS.system == "windows":
            # Started with no standard input handle at all, as a service starts a program.
            done = subprocess.run([*ARGS.emulator, ARGS.without_stdin, ARGS.tool, *args], capture_output=True,
                                  timeout=60)
            return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")
        # The shell closes descriptor 0 for the tool alone.
        done = subprocess.run(["sh", "-c", 'exec "$0" "$@" <&-', ARGS.tool, *args], capture_output=True, timeout=60)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")

    def test_closed_standard_input_is_an_error_not_a_key_file_read_as_data(self):
        for verb in ("encrypt", "decrypt"):
            with self.subTest(verb=verb):
                outcome = self.run_with_closed_stdin(verb, "--key-file", self.key_file)
                self.assertFails(outcome, 1, "standard input is closed")
                self.assertEqual(outcome[1], b"")
        source = self.file("message", b"message")
        self.assertFails(self.run_with_closed_stdin("encrypt", "--key-file", "-", source), 1,
                         "standard input is closed")
        # With a named input, a closed standard input does not matter.
        out = self.assertSucceeds(self.run_with_closed_stdin("encrypt", "--key-file", self.key_file, source))
        self.assertEqual(out, encode("hex", model_transform(b"message", self.key)))

    def test_no_output_before_a_failure_on_standard_output(self):
        # Each fault lies past the first 64 KiB read, so pieces before it are
        # done and would be written but for the hold.
        record = encode("hex", model_transform(b"a record", self.key))
        cases = [
            (["decrypt"], b"41" * 50000 + b"4z", "'z' is not a hex digit"),
            (["decrypt", "--records"], record * 5000 + b"4z\n", "line 5001"),
            (["encrypt"], b"text" * 20000 + b"\0", "zero byte at offset 80000"),
        ]
        for args, stdin, fragment in cases:
            with self.subTest(args=args):
                outcome = self.run_tool(*args, "--key-file", self.key_file, stdin=stdin)
                self.assertFails(outcome, 1, fragment)
                self.assertEqual(outcome[1], b"")

    def test_a_stopped_runs_temporary_file_is_removed_by_the_next(self):
        target = os.path.join(self.dir, "out")
        abandoned = self.file("out.orvikcrypto-tmp-Ab12Cd", b"cut off")
        os.utime(abandoned, (time.time() - 3600, time.time() - 3600))
        # A live run's file is locked by its writer; a holder stands in for it here.
        live = self.file("out.orvikcrypto-tmp-Xy34Zw", b"being written")
        os.utime(live, (time.time() - 3600, time.time() - 3600))
        unrelated = self.file("out.tmp-Ab12Cd", b"someone else's")
        young = self.file("out.orvikcrypto-tmp-Ef56Gh", b"just made")  # perhaps not locked yet: kept
        left = ["key", "out", "out.orvikcrypto-tmp-Ef56Gh", "out.orvikcrypto-tmp-Xy34Zw", "out.tmp-Ab12Cd"]
        with open(live, "rb") as holder:
            if ARGS.system == "posix":
                fcntl.flock(holder, fcntl.LOCK_EX)
            else:  # POSIX_ONLY["flock"]: the old file is just one more leftover
                left.remove("out.orvikcrypto-tmp-Xy34Zw")
            rc, _, err = self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"x")
        self.assertEqual(rc, 0, err)
        self.assertIn("removed " + abandoned, err)
        self.assertEqual(sorted(os.listdir(self.dir)), left)
        self.assertEqual(self.read(unrelated), b"someone else's")
        self.assertEqual(self.read(young), b"just made")


class Documentation(ToolTest):
    SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

    def options_in_help(self, verb):
        rc, out, _ = self.run_tool(verb, "--help")
        self.assertEqual(rc, 0)
        return set(re.findall(r"--[a-z][a-z-]+", out.decode()))

    def test_man_page_and_completions_know_every_option(self):
        options = self.options_in_help("encrypt") | self.options_in_help("decrypt")
        self.assertIn("--records", options)
        for name in ("orvikcrypto.1.in", "completion/orvikcrypto.bash", "completion/_orvikcrypto"):
            with self.subTest(file=name):
                with open(os.path.join(self.SOURCE, name), encoding="utf-8") as f:
                    text = f.read().replace("\\-", "-")
                missing = sorted(o for o in options if o not in text)
                self.assertEqual(missing, [], "options %s are not in %s" % (missing, name))

    def test_man_page_renders_without_warnings(self):
        self.assertIsNotNone(shutil.which("groff"), "groff is not installed (Debian groff-base)")
        done = subprocess.run(["groff", "-man", "-ww", "-z", os.path.join(self.SOURCE, "orvikcrypto.1.in")],
                              capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_bash_completes_commands_options_and_values(self):
        script = os.path.join(self.SOURCE, "completion", "orvikcrypto.bash")
        cases = [
            (["orvikcrypto", "de"], ["decrypt"]),
            (["orvikcrypto", "decrypt", "--rec"], ["--records"]),
            (["orvikcrypto", "encrypt", "--allow"], ["--allow-zero-loss"]),
            (["orvikcrypto", "decrypt", "--allow"], []),
            (["orvikcrypto", "decrypt", "--check"], ["--check-key"]),
            (["orvikcrypto", "encrypt", "--check"], []),
            (["orvikcrypto", "encrypt", "--key-format", ""], ["binary", "hex", "text"]),
            (["orvikcrypto", "decrypt", "--keep"], ["--keep-going"]),
            (["orvikcrypto", "encrypt", "--rejects", os.path.join(self.SOURCE, "completion", "orvikcrypto.b")],
             [os.path.join(self.SOURCE, "completion", "orvikcrypto.bash")]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                line = 'source "$1"; COMP_WORDS=(%s); COMP_CWORD=%d; _orvikcrypto; printf "%%s\\n" "${COMPREPLY[@]}"' % (
                    " ".join("'%s'" % w for w in words), len(words) - 1)
                done = subprocess.run(["bash", "-c", line, "bash", script], capture_output=True, timeout=60)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(sorted(w for w in done.stdout.decode().split("\n") if w), expected)

    def test_help_speaks_of_its_own_system(self):
        # Each system's help names its own guide and file protection; on
        # Windows /? is the help, as Windows programs have it.
        windows = ARGS.system != "posix"
        for verb in ([], ["encrypt"], ["decrypt"]):
            with self.subTest(verb=verb):
                rc, out, err = self.run_tool(*verb, "--help")
                self.assertEqual((rc, err), (0, ""))
                text = out.decode()
                if verb:
                    self.assertIn("lets in its owner alone" if windows else "mode 0600", text)
                for foreign in ((b"mode 0600", b"controlling", b"orvikcrypto(1)", b"symbolic link") if windows
                                else (b"owner alone", b"docs\\windows.md", b"console (also")):
                    self.assertNotIn(foreign, out)
                if windows:
                    self.assertEqual(self.run_tool(*verb, "/?"), (0, out, ""))
        rc, out, _ = self.run_tool("--help")
        self.assertIn(b"docs\\tool.md" if windows else b"orvikcrypto(1)", out)

    def test_help_ends_with_examples(self):
        rc, out, _ = self.run_tool("--help")
        self.assertEqual(rc, 0)
        tail = out[out.index(b"Examples:"):]
        self.assertIn(b"orvikcrypto decrypt --records", tail)


class Messages(ToolTest):
    def test_command_line_mistakes_in_the_tools_own_words(self):
        target = os.path.join(self.dir, "out")
        cases = [
            (["-v"], "'-v' is not an option of orvikcrypto, whose options are --help and --version"),
            (["--verbose", "decrypt"], "'--verbose' is not an option"),
            (["encrypt", "--key-file", self.key_file, "-o", target, "-o", target + "2"],
             "--output is given 2 times; give it once"),
            (["decrypt", "--field", "2", "--field", "3", "--key-file", self.key_file], "--field is given 2 times"),
            (["decrypt", "-o", target], "no key given, and no terminal to ask for one on"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                outcome = self.run_tool(*args, stdin=b"41")
                self.assertFails(outcome, 2, fragment, "(see orvikcrypto --help)")
                self.assertNotIn("required", outcome[2], "CLI11's words stay out")
                self.assertEqual(os.listdir(self.dir), ["key"])
