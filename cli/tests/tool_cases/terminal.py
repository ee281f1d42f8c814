# SPDX-License-Identifier: MIT
"""Terminals and consoles: the key prompt, Ctrl-C, raw binary and the progress bar on a POSIX
pseudo-terminal, and the Windows console's code pages under Wine."""

from .support import *  # noqa: F401,F403


class Terminal(ToolTest):
    def setUp(self):
        if ARGS.system != "posix":
            self.skipTest("needs pseudo-terminals: " + POSIX_ONLY["pseudo-terminals"])
        super().setUp()

    def test_key_typed_at_the_prompt_without_echo(self):
        typed = b"typed secret"
        source = self.file("note", b"attack at dawn")
        encrypted = os.path.join(self.dir, "note.hex")
        pty = Pty([*tool_command(), "encrypt", source, "-o", encrypted], stdin_tty=True, stderr_tty=True)
        pty.type_after(b"Key: ", 1, typed + b"\n")
        pty.type_after(b"Key again: ", 1, typed + b"\n")
        rc, _ = pty.finish()
        self.assertEqual(rc, 0, pty.screen)
        self.assertNotIn(typed, pty.screen, "the key must not be echoed")
        self.assertEqual(decode("hex", self.read(encrypted)), self.one_shot.transform(b"attack at dawn", typed))

        # decrypt asks once: nothing is lost by a mistyped key there.
        pty = Pty([*tool_command(), "decrypt", encrypted], stdin_tty=True, stderr_tty=True)
        pty.type_after(b"Key: ", 1, typed + b"\n")
        rc, streams = pty.finish()
        self.assertEqual((rc, streams["stdout"]), (0, b"attack at dawn"), pty.screen)
        self.assertEqual(pty.screen.count(b"Key"), 1)

    def test_prompt_refusals(self):
        source = self.file("note", b"text")
        pty = Pty([*tool_command(), "encrypt", source], stdin_tty=True)
        pty.type_after(b"Key: ", 1, b"one\n")
        pty.type_after(b"Key again: ", 1, b"two\n")
        rc, streams = pty.finish()
        self.assertEqual(rc, 1)
        self.assertIn(b"the two keys differ", streams["stderr"])
        self.assertEqual(streams["stdout"], b"")

        pty = Pty([*tool_command(), "decrypt", source], stdin_tty=True)
        pty.type_after(b"Key: ", 1, b"\n")
        rc, streams = pty.finish()
        self.assertEqual(rc, 1)
        self.assertIn(b"the key typed at the prompt is empty", streams["stderr"])

    def test_prompt_left_with_ctrl_c(self):
        target = os.path.join(self.dir, "out")
        pty = Pty([*tool_command(), "encrypt", self.key_file, "-o", target], stdin_tty=True)
        pty.type_after(b"Key: ", 1, b"")
        self.assertFalse(termios.tcgetattr(pty.master)[3] & termios.ECHO, "echo is off while asking")
        pty.proc.send_signal(signal.SIGINT)
        self.assertEqual(pty.proc.wait(timeout=30), -signal.SIGINT)
        self.assertTrue(termios.tcgetattr(pty.master)[3] & termios.ECHO, "echo is back")
        pty.finish()
        self.assertEqual(os.listdir(self.dir), ["key"], "no output file was made")

    def test_raw_binary_is_not_written_to_a_terminal(self):
        for args in (["encrypt", "--out-format", "raw"], ["decrypt", "--in-format", "raw", "--bytes"]):
            with self.subTest(args=args):
                pty = Pty([*tool_command(), *args, "--key-file", self.key_file], stdout_tty=True, stdin=b"some text")
                rc, streams = pty.finish()
                self.assertEqual(rc, 1)
                self.assertIn(b"not written to a terminal", streams["stderr"])
                self.assertIn(b"--force", streams["stderr"])
                self.assertEqual(pty.screen, b"", "nothing reaches the terminal")
                # --force lets the same bytes through; the terminal turns
                # each line feed into CR LF on the way.
                pty = Pty([*tool_command(), *args, "--force", "--key-file", self.key_file], stdout_tty=True,
                          stdin=b"some text")
                rc, streams = pty.finish()
                self.assertEqual((rc, streams["stderr"]), (0, b""))
                self.assertEqual(pty.screen, model_transform(b"some text", self.key).replace(b"\n", b"\r\n"))

        # Hex is text.
        expected = self.one_shot.transform(b"some text", self.key)
        pty = Pty([*tool_command(), "encrypt", "--key-file", self.key_file], stdout_tty=True, stdin=b"some text")
        self.assertEqual(pty.finish()[0], 0)
        self.assertEqual(pty.screen, encode("hex", expected).replace(b"\n", b"\r\n"))

        # Decrypted text goes to the terminal, unless it holds control characters: a wrong key.
        hex_text = encode("hex", expected)
        pty = Pty([*tool_command(), "decrypt", "--key-file", self.key_file], stdout_tty=True, stdin=hex_text)
        self.assertEqual(pty.finish()[0], 0)
        self.assertEqual(pty.screen, b"some text")
        wrong = self.file("wrong", b"k")
        garbage = encode("hex", self.one_shot.transform(b"\x1b[2J" * 8, b"k"))
        pty = Pty([*tool_command(), "decrypt", "--key-file", wrong], stdout_tty=True, stdin=garbage)
        rc, streams = pty.finish()
        self.assertEqual(rc, 1)
        self.assertIn(b"the key is the first thing to check", streams["stderr"])
        self.assertNotIn(b"\x1b", pty.screen)

    def test_progress_bar_only_on_a_terminal_for_large_known_sizes(self):
        large = self.file("large", b"t" * (20 * 1024 * 1024))
        target = os.path.join(self.dir, "large.hex")
        pty = Pty([*tool_command(), "encrypt", "--key-file", self.key_file, large, "-o", target], stderr_tty=True)
        self.assertEqual(pty.finish()[0], 0, pty.screen)
        self.assertIn(b"%", pty.screen)
        self.assertIn(b"of 20.0 MiB", pty.screen)
        self.assertTrue(pty.screen.endswith(b"\r\x1b[K"), "the bar clears its line")

        for args, stdin in (([large, "--no-progress"], b""), ([], b"t" * (20 * 1024 * 1024))):
            with self.subTest(args=args):
                pty = Pty([*tool_command(), "encrypt", "--key-file", self.key_file, *args, "-o", target], stderr_tty=True,
                          stdin=stdin)
                self.assertEqual(pty.finish()[0], 0)
                self.assertEqual(pty.screen, b"", "no bar when asked not to, nor for a pipe of unknown size")
        rc, _, err = self.run_tool("encrypt", "--key-file", self.key_file, large, "-o", target)
        self.assertEqual((rc, err), (0, ""), "no bar when standard error is not a terminal")


class WindowsConsole(ToolTest):
    """What the Windows tool does on a console: text shown in the hosts' code
    page, and the key read without echo."""

    def setUp(self):
        if ARGS.system != "windows":
            self.skipTest("the Windows console")
        super().setUp()

    def show(self, *args):
        console = WineConsole(["decrypt", "--key-file", self.key_file, *args])
        rc, screen, err = console.finish()
        self.assertEqual((rc, err), (0, b""), screen)
        return screen

    def test_decrypted_text_is_shown_in_the_code_page_chosen(self):
        text = "\u041f\u0440\u0438\u0432\u0435\u0442"  # Cyrillic, as a host on code page 1251 keeps it
        stored = self.file("greeting.hex", encode("hex", model_transform(text.encode("cp1251"), self.key)))
        self.assertEqual(self.show("--codepage", "1251", stored), text.encode("utf-8"))
        western = text.encode("cp1251").decode("cp1252")  # the same bytes read as Western text
        self.assertEqual(self.show("--codepage", "1252", stored), western.encode("utf-8"))
        # Wine's ANSI code page in the English and C locales the tests run it in.
        self.assertEqual(self.show(stored), western.encode("utf-8"))

    def test_a_character_cut_between_two_writes_is_shown_whole(self):
        # Past the 1 MiB that standard output holds, so the text reaches the
        # console in more than one write; the odd first byte puts every cut
        # inside a two-byte character.
        text = "x" + "\u00e9" * 600000
        stored = self.file("long.hex", encode("hex", model_transform(text.encode("utf-8"), self.key)))
        screen = self.show("--codepage", "65001", stored).replace(b"\n", b"")
        # Compared as a verdict: a failure message of 1.2 MB would hide the point.
        self.assertEqual(screen.count("\ufffd".encode("utf-8")), 0, "a character cut in two shows as U+FFFD")
        self.assertTrue(screen == text.encode("utf-8"), "the console shows other text")

    def test_messages_on_the_console_show_file_names_whole(self):
        name = os.path.join(self.dir, "\u043a\u043b\u044e\u0447-\u9375.absent")
        console = WineConsole(["decrypt", "--key-file", self.key_file, name], errors_too=True)
        rc, screen, _ = console.finish()
        self.assertEqual(rc, 1)
        self.assertEqual(screen, ("orvikcrypto: %s: cannot open: No such file or directory\n" % name).encode("utf-8"))

    def test_raw_binary_is_not_written_to_the_console(self):
        console = WineConsole(["encrypt", "--out-format", "raw", "--key-file", self.key_file, self.key_file])
        rc, screen, err = console.finish()
        self.assertEqual((rc, screen), (1, b""))
        self.assertIn(b"not written to a terminal", err)

    def test_the_key_is_typed_at_the_console_without_echo(self):
        # Wine's console sends typed characters as UTF-16; the tool keeps the
        # key in the hosts' code page, here 1252, where it is "k\xe9y secret".
        typed = "k\u00e9y secret".encode("utf-8")
        key = "k\u00e9y secret".encode("cp1252")
        source = self.file("note", b"attack at dawn")
        encrypted = os.path.join(self.dir, "note.hex")
        console = WineConsole(["encrypt", "--codepage", "1252", source, "-o", encrypted])
        console.type_after(b"Key:", 1, typed + b"\r")
        console.type_after(b"Key again:", 1, typed + b"\r")
        rc, screen, err = console.finish()
        self.assertEqual((rc, err), (0, b""), screen)
        self.assertNotIn(b"secret", screen, "the key must not be echoed")
        self.assertEqual(decode("hex", self.read(encrypted)), model_transform(b"attack at dawn", key))

        console = WineConsole(["decrypt", "--codepage", "1252", encrypted])
        console.type_after(b"Key:", 1, typed + b"\r")
        rc, screen, err = console.finish()
        self.assertEqual(rc, 0, err)
        self.assertEqual(screen.count(b"Key"), 1, "decrypt asks once")
        self.assertTrue(screen.endswith(b"attack at dawn"), screen)
        self.assertNotIn(b"secret", screen)
