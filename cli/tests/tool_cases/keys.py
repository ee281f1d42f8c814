# SPDX-License-Identifier: MIT
"""Keys: text and hex key files, byte-order marks, the prompt on the controlling terminal, and keys as
Windows tools write and type them."""

from .support import *  # noqa: F401,F403


class Keys(ToolTest):
    def test_a_text_key_file_loses_one_final_line_end(self):
        # What `echo secret > key` writes is the key typed at the prompt.
        cases = [
            (b"secret\n", "text", b"secret"),
            (b"secret\r\n", "text", b"secret"),
            (b"secret", "text", b"secret"),
            (b"secret\n", "binary", b"secret\n"),
            (b"se\ncret\r\n", "binary", b"se\ncret\r\n"),
        ]
        for contents, fmt, key in cases:
            with self.subTest(contents=contents, format=fmt):
                path = self.file("key-" + fmt, contents)
                expected = encode("hex", model_transform(b"message", key))
                self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-file", path, "--key-format", fmt,
                                                                   stdin=b"message")), expected)
                source = self.file("message", b"message")
                self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-file", "-", "--key-format", fmt,
                                                                   source, stdin=contents)), expected)
        self.assertFails(self.run_tool("encrypt", "--key-file", self.file("newline", b"\n"), stdin=b"x"), 1, "empty")


class KeyFiles(ToolTest):
    def test_a_text_key_file_is_one_line_less_a_byte_order_mark(self):
        cases = [
            (BOM + b"secret\r\n", "text", b"secret"),  # as Notepad writes it
            (BOM + b"secret", "binary", BOM + b"secret"),
            (BOM + b"73 65\n", "hex", b"se"),
            (b"\x9f\x013\n", "binary", b"\x9f\x013\n"),  # a random key: binary keeps every byte
            ("s\u00e9cret\n".encode(), "text", "s\u00e9cret".encode()),  # bytes past 0x7f are text
        ]
        for contents, fmt, key in cases:
            with self.subTest(contents=contents, format=fmt):
                path = self.file("key-" + fmt, contents)
                self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-file", path, "--key-format", fmt,
                                                                   stdin=b"message")),
                                 encode("hex", model_transform(b"message", key)))

    def test_control_characters_in_a_text_key_file_are_refused_with_advice(self):
        target = os.path.join(self.dir, "out")
        cases = [
            (b"\x9f\x013\n", 1),  # today's fault: the binary key lost its last byte, a newline
            (b"secret\n\n", 6),  # a second line end is no line end of the key's
            (b"sec\rret", 3),
            (b"pass\tword\n", 4),
            (b"secret\x7f", 6),
            (BOM + b"\x01", 3),  # offsets count the file
        ]
        for contents, offset in cases:
            with self.subTest(contents=contents):
                path = self.file("key-text", contents)
                outcome = self.run_tool("decrypt", "--key-file", path, "-o", target, stdin=b"41")
                self.assertFails(outcome, 1, "key file %s, offset %d: a control character" % (path, offset),
                                 "--key-format binary", "--key-format text")
                self.assertFalse(os.path.exists(target))

    def test_hex_key_errors_give_the_place_and_not_the_characters(self):
        cases = [
            (b"00ff1q\n", "offset 5: not a hex digit"),
            (b"00 ff 1\n\n", "offset 6: an odd number of hex digits"),
            (BOM + b"6b6\n", "offset 5: an odd number of hex digits"),
        ]
        for contents, fragment in cases:
            with self.subTest(contents=contents):
                path = self.file("key-hex", contents)
                outcome = self.run_tool("encrypt", "--key-file", path, "--key-format", "hex", stdin=b"x")
                self.assertFails(outcome, 1, "key file " + path + ", " + fragment)
                self.assertNotIn("'", outcome[2], "no key character is quoted")
        outcome = self.run_tool("encrypt", "--key-env", "ORVIK_KEY", "--key-format", "hex", stdin=b"x",
                                env={"ORVIK_KEY": "abcdeZ"})
        self.assertFails(outcome, 1, "environment variable ORVIK_KEY, offset 5: not a hex digit")
        self.assertNotIn("Z", outcome[2])


class KeyPrompt(ToolTest):
    @posix_only("pseudo-terminals")
    def test_with_standard_input_redirected_the_prompt_asks_on_the_controlling_terminal(self):
        typed = b"typed secret"
        encrypted = encode("hex", model_transform(b"attack at dawn", typed))
        pty = Pty([*tool_command(), "encrypt"], controlling=True, stdin=b"attack at dawn")
        pty.type_after(b"Key: ", 1, typed + b"\n")
        pty.type_after(b"Key again: ", 1, typed + b"\n")
        rc, streams = pty.finish()
        self.assertEqual((rc, streams["stdout"], streams["stderr"]), (0, encrypted, b""), pty.screen)
        self.assertNotIn(typed, pty.screen, "the key must not be echoed")

        pty = Pty([*tool_command(), "decrypt"], controlling=True, stdin=encrypted)
        pty.type_after(b"Key: ", 1, typed + b"\n")
        rc, streams = pty.finish()
        self.assertEqual((rc, streams["stdout"]), (0, b"attack at dawn"), pty.screen)

    def test_without_a_terminal_a_missing_key_is_a_usage_error(self):
        target = os.path.join(self.dir, "out")
        outcome = self.run_tool("decrypt", "-o", target, stdin=b"41")  # a session without a terminal
        self.assertFails(outcome, 2, "no key given, and no terminal to ask for one on", "--key-file FILE",
                         "--key-env NAME")
        self.assertFalse(os.path.exists(target))


class KeysAsTyped(ToolTest):
    """The key the admin typed or wrote, or a loud refusal: never one changed on the way."""

    def test_key_files_written_by_windows_tools(self):
        target = os.path.join(self.dir, "out")
        utf16 = "UTF-16 text (it starts with UTF-16's byte-order mark"
        cases = [  # contents, the key used or the refusal, a warning
            (b"secret \r\n", b"secret ", "ends its line with a space, which is part of the key as read"),  # cmd's echo
            (b"secret\r\n", b"secret", None),
            (b"secret ", b"secret ", None),  # no line end: nothing was added to it
            ("secret\r\n".encode("utf-16"), utf16, None),  # PowerShell 5.1's >
            ("secret".encode("utf-16-be"), "offset 0: a control character", None),  # no mark: not recognised
            (b"\xfe\xff" + "secret".encode("utf-16-be"), utf16, None),
            (b"pass\tword \n", "offset 4: a control character", None),  # a tab stays refused
        ]
        for contents, outcome, warning in cases:
            with self.subTest(contents=contents):
                key_file = self.file("key-typed", contents)
                rc, out, err = self.run_tool("encrypt", "--key-file", key_file, "-o", target, stdin=b"message")
                if isinstance(outcome, bytes):
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(decode("hex", self.read(target)), model_transform(b"message", outcome))
                    if warning is None:
                        self.assertEqual(err, "")
                    else:
                        # (Windows' standard error is a text stream: its lines end in CRLF.)
                        self.assertEqual(err.replace("\r\n", "\n"), "orvikcrypto: warning: key file %s %s (cmd's "
                                         "echo writes one before >; "
                                         "'echo secret> key' or Set-Content -NoNewline writes none)\n"
                                         % (key_file, warning))
                    os.unlink(target)
                else:
                    self.assertFails((rc, out, err), 1, "key file " + key_file, outcome)
                    if outcome == utf16:
                        self.assertIn("write the key in the hosts' code page", err)
                    self.assertFalse(os.path.exists(target))

    def test_key_env_outside_the_ansi_code_page_is_refused_on_windows(self):
        # Linux keeps the bytes as they stand; Windows gives the bytes of its
        # ANSI code page (1252 under Wine's English and C locales), and a value
        # that code page cannot hold is refused rather than turned into '?'.
        cases = [
            ("secret", b"secret"),
            ("k\u00e9y", "k\u00e9y".encode("utf-8") if ARGS.system == "posix" else "k\u00e9y".encode("cp1252")),
            ("\u043a\u043b\u044e\u0447", "\u043a\u043b\u044e\u0447".encode("utf-8")
             if ARGS.system == "posix" else "character 1: not in the ANSI code page (1252)"),
            ("l\u00f3d\u017a", "l\u00f3d\u017a".encode("utf-8")
             if ARGS.system == "posix" else "character 4: not in the ANSI code page (1252)"),  # best fit: z
        ]
        for value, outcome in cases:
            with self.subTest(value=value):
                rc, out, err = self.run_tool("encrypt", "--key-env", "ORVIK_KEY", stdin=b"message",
                                             env={"ORVIK_KEY": value})
                if isinstance(outcome, bytes):
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(out, encode("hex", model_transform(b"message", outcome)))
                else:
                    self.assertFails((rc, out, err), 2, "environment variable ORVIK_KEY, " + outcome)
                    self.assertNotIn(value[-1], err, "the value is never shown")

    def test_a_character_the_code_page_lacks_is_refused_at_the_prompt(self):
        if ARGS.system != "windows":
            self.skipTest("the Windows console's conversion to the code page")
        # Without WC_NO_BEST_FIT_CHARS "\u0142\u00f3d\u017a" became "l\u00f3dz" in code page 1252.
        console = WineConsole(["encrypt", "--codepage", "1252", "-o", os.path.join(self.dir, "out")], errors_too=True)
        console.type_after(b"Key:", 1, "\u0142\u00f3d\u017a".encode("utf-8") + b"\r")
        rc, screen, _ = console.finish()
        self.assertEqual(rc, 2, screen)
        self.assertIn(b"the prompt: character 1 of the key is not in code page 1252", screen)
        self.assertNotIn("\u0142".encode("utf-8"), screen.split(b"Key:", 1)[1], "the key is never shown")
        self.assertEqual(os.listdir(self.dir), ["key"])

    def test_a_console_without_a_window_is_no_terminal_to_ask_on(self):
        if ARGS.system != "windows":
            self.skipTest("a Windows console started with CREATE_NO_WINDOW")
        done = subprocess.run([*ARGS.emulator, ARGS.without_stdin, "--no-window", ARGS.tool, "decrypt",
                               self.key_file], capture_output=True, timeout=60)
        self.assertFails((done.returncode, done.stdout, done.stderr.decode()), 2,
                         "no key given, and no terminal to ask for one on")
