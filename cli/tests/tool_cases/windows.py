# SPDX-License-Identifier: MIT
"""Windows' own cases: CR LF and Ctrl-Z through a pipe, long and non-ANSI paths, drive letters,
read-only files and a run ended by the console."""

from .support import *  # noqa: F401,F403


class WindowsOwn(ToolTest):
    """What only the Windows tool has: binary standard streams, wide file
    names and Windows paths, and console control events."""

    STATUS_CONTROL_C_EXIT = 0xC000013A

    def setUp(self):
        if ARGS.system != "windows":
            self.skipTest("the Windows tool's own cases")
        super().setUp()

    def windows_path(self, path):
        # Wine's drive Z: is the Linux root.
        return "Z:" + path.replace("/", "\\")

    def test_crlf_and_ctrl_z_pass_a_pipe_byte_exact(self):
        # Text mode would turn each "\n" written into "\r\n" and stop reading at the Ctrl+Z.
        text = b"first\r\nsecond\n\r\n\x1a after a Ctrl+Z\r\n\r"
        raw = ["--in-format", "raw", "--out-format", "raw"]
        encrypted = self.assertSucceeds(self.run_tool("encrypt", *raw, "--key-file", self.key_file, stdin=text))
        self.assertEqual(encrypted, model_transform(text, self.key))
        # --bytes: the Ctrl+Z is a control character, which decrypted text would warn of.
        back = self.assertSucceeds(self.run_tool("decrypt", *raw, "--bytes", "--key-file", self.key_file,
                                                 stdin=encrypted))
        self.assertEqual(back, text)
        # Records keep each line's own end, CRLF or not.
        lines = [b"one", b"two", b""]
        stdin = b"".join(encode_record("hex", model_transform(r, self.key)) + b"\r\n" for r in lines)
        out = self.assertSucceeds(self.run_tool("decrypt", "--records", "--key-file", self.key_file, stdin=stdin))
        self.assertEqual(out, b"one\r\ntwo\r\n\r\n")
        # --codepage changes nothing on the way to a pipe.
        high = "Grüße".encode("cp1252")
        out = self.assertSucceeds(self.run_tool("decrypt", "--codepage", "866", "--key-file", self.key_file,
                                                stdin=encode("hex", model_transform(high, self.key))))
        self.assertEqual(out, high)

    def test_file_names_outside_the_ansi_code_page(self):
        # Cyrillic, CJK and a character beyond the BMP: no ANSI code page holds all three.
        name = "\u043a\u043b\u044e\u0447-\u9375-\U0001f511"
        key = self.file(name + ".key", b"wide key\r\n")
        source = self.file(name + ".txt", b"from a wide name")
        target = os.path.join(self.dir, name + ".hex")
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", key, source, "-o", target))
        self.assertEqual(decode("hex", self.read(target)), model_transform(b"from a wide name", b"wide key"))
        missing = os.path.join(self.dir, name + ".absent")
        self.assertFails(self.run_tool("encrypt", "--key-file", key, missing), 1, missing + ": cannot open",
                         "No such file or directory")

    def test_paths_beyond_max_path(self):
        # A folder whose full path is well past 260 characters, named with
        # backslashes and forward slashes, and relative to it; -o replaces a file there.
        deep = os.path.join(self.dir, *["a-folder-with-a-long-name-%02d" % n for n in range(12)])
        os.makedirs(deep)
        self.assertGreater(len(self.windows_path(deep)), 300)
        source = os.path.join(deep, "source.txt")
        with open(source, "wb") as f:
            f.write(b"far down")
        target = os.path.join(deep, "target.hex")
        with open(target, "wb") as f:
            f.write(b"replaced")
        for name in (self.windows_path, lambda path: path):
            self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, name(source), "-o",
                                              name(target)))
            self.assertEqual(decode("hex", self.read(target)), model_transform(b"far down", self.key))
            self.assertEqual(self.assertSucceeds(self.run_tool("decrypt", "--key-file", self.key_file,
                                                               name(target))), b"far down")
        self.assertEqual(sorted(os.listdir(deep)), ["source.txt", "target.hex"])

    def test_drive_letters_and_backslashes(self):
        source = self.file("source.txt", b"by a Windows path")
        target = os.path.join(self.dir, "target.hex")
        self.file("target.hex", b"an existing file, replaced")
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.windows_path(self.key_file),
                                          self.windows_path(source), "-o", self.windows_path(target)))
        self.assertEqual(decode("hex", self.read(target)), model_transform(b"by a Windows path", self.key))
        self.assertEqual(sorted(os.listdir(self.dir)), ["key", "source.txt", "target.hex"])
        # "/name" is a path, not an option in the Windows style.
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, "/nonexistent"), 1,
                         "/nonexistent: cannot open")
        self.assertFails(self.run_tool("decrypt", "--codepage", "12345", "--key-file", self.key_file, stdin=b""),
                         2, "--codepage 12345 is not a code page this system has")

    def test_a_read_only_file_is_not_replaced(self):
        # The read-only attribute binds administrators too, so no unprivileged user is needed.
        target = self.file("locked", b"keep me")
        os.chmod(target, 0o444)  # what Wine shows as FILE_ATTRIBUTE_READONLY
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"x"), 1,
                         target, "cannot open for writing", "Permission denied")
        self.assertEqual(self.read(target), b"keep me")
        self.assertEqual(sorted(os.listdir(self.dir)), ["key", "locked"])

    def test_a_run_ended_by_the_console_leaves_no_file(self):
        # Wine gives a program a console when its standard input is a
        # terminal; the run waits there for input that never comes, and the
        # helper ends it once its temporary file is there.
        target = os.path.join(self.dir, "out")
        pattern = self.windows_path(target) + ".orvikcrypto-tmp-*"
        for how in ("ctrl-c", "ctrl-break", "kill"):
            with self.subTest(how=how):
                master, slave = os.openpty()
                try:
                    done = subprocess.run([*ARGS.emulator, ARGS.console_break, how, pattern, ARGS.tool, "encrypt",
                                           "--key-file", self.key_file, "-o", target],
                                          stdin=slave, capture_output=True, timeout=120)
                finally:
                    os.close(slave)
                    os.close(master)
                if done.returncode == 3 and how != "kill":
                    # Printed, so that the log says which events this Wine delivers.
                    print("\n  %s: Wine did not deliver the event %s" % (how, done.stderr.decode().strip()),
                          file=sys.stderr)
                    continue
                self.assertEqual(done.returncode, 0, done.stderr)
                # Ctrl+C and Ctrl+Break end the run with STATUS_CONTROL_C_EXIT,
                # as on Windows, never with 0 (Wine's own handler's status).
                code = int(done.stdout)
                self.assertEqual(code, 9 if how == "kill" else self.STATUS_CONTROL_C_EXIT)
                # The file is delete-pending from its creation and goes when
                # its last handle does; wineserver closes a killed process's
                # handles a moment after its exit code is known.
                deadline = time.monotonic() + 10
                while os.listdir(self.dir) != ["key"] and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(os.listdir(self.dir), ["key"], "neither the output nor a temporary file")
