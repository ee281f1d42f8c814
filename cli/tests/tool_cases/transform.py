# SPDX-License-Identifier: MIT
"""The transform itself: the published vector, every encoding, large inputs, keys from files and the
environment, outputs in place, and the zero bytes the counted transform cannot bring back."""

from .support import *  # noqa: F401,F403


class Transform(ToolTest):
    def test_published_vector(self):
        # RC4 with key "Key" on "Plaintext"; no byte meets an equal keystream byte.
        key = self.file("published", b"Key")
        out = self.assertSucceeds(self.run_tool("encrypt", "--key-file", key, stdin=b"Plaintext"))
        self.assertEqual(out, b"bbf316e8d940af0ad3\n")

    def test_an_empty_input_gives_an_empty_output(self):
        # Nothing decoded is still handed to the checks of every byte, in a buffer that was never allocated.
        for verb in ("encrypt", "decrypt"):
            for mode in ([], ["--bytes", "--allow-zero-loss"] if verb == "encrypt" else ["--bytes"]):
                for fmt in ("raw", "hex", "base64"):
                    with self.subTest(verb=verb, mode=mode, format=fmt):
                        out = self.assertSucceeds(self.run_tool(verb, *mode, "--in-format", fmt, "--out-format", fmt,
                                                                "--key-file", self.key_file, stdin=b""))
                        self.assertEqual(out, b"")
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"6"), 1, "offset 0",
                         "the last, '6', is half a byte")

    def test_round_trips_through_every_encoding(self):
        text = "Grüße from the hosts, 0x80 and up: \x80\xff".encode("latin-1") * 40
        counted = bytes(range(256)) * 3  # zeros included
        for mode, message in (("text", text), ("bytes", counted)):
            extra = ["--bytes"] if mode == "bytes" else []
            lossy = ["--allow-zero-loss"] if mode == "bytes" else []
            expected = self.one_shot.transform(message, self.key)
            for in_fmt in ("raw", "hex", "base64"):
                for out_fmt in ("raw", "hex", "base64"):
                    with self.subTest(mode=mode, into=in_fmt, out=out_fmt):
                        args = ["--key-file", self.key_file, "--in-format", in_fmt, "--out-format", out_fmt, *extra]
                        encrypted = self.assertSucceeds(self.run_tool("encrypt", *args, *lossy,
                                                                      stdin=encode(in_fmt, message)))
                        self.assertEqual(decode(out_fmt, encrypted), expected)
                        back = ["--key-file", self.key_file, "--in-format", out_fmt, "--out-format", in_fmt, *extra]
                        decrypted = self.assertSucceeds(self.run_tool("decrypt", *back, stdin=encrypted))
                        # The counted transform gives zeros back as their keystream bytes.
                        self.assertEqual(decode(in_fmt, decrypted), self.one_shot.transform(expected, self.key))
                        if mode == "text":
                            self.assertEqual(decode(in_fmt, decrypted), message)

    def test_verbs_default_to_text_in_hex_out_and_back(self):
        encrypted = self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, stdin=b"attack at dawn"))
        self.assertEqual(encrypted, encode("hex", self.one_shot.transform(b"attack at dawn", self.key)))
        decrypted = self.assertSucceeds(self.run_tool("decrypt", "--key-file", self.key_file, stdin=encrypted))
        self.assertEqual(decrypted, b"attack at dawn")

    def test_large_input_streams_as_one_call(self):
        # Many chunks and a ragged end; hex and base64 groups straddle chunk edges.
        message = random.Random(TEST_SEED).randbytes(5 * 1024 * 1024 + 12345)
        expected = self.one_shot.transform(message, self.key)
        source = self.file("large", message)
        for fmt in ("raw", "hex", "base64"):
            with self.subTest(out=fmt):
                target = os.path.join(self.dir, "large." + fmt)
                self.assertSucceeds(self.run_tool("encrypt", "--bytes", "--allow-zero-loss", "--out-format", fmt,
                                                  "--key-file", self.key_file, source, "-o", target))
                self.assertEqual(decode(fmt, self.read(target)), expected)
                back = os.path.join(self.dir, "back." + fmt)
                self.assertSucceeds(self.run_tool("decrypt", "--bytes", "--in-format", fmt, "--out-format", "raw",
                                                  "--key-file", self.key_file, target, "-o", back))
                self.assertEqual(self.read(back), self.one_shot.transform(expected, self.key))

    def test_key_from_file_or_environment_binary_or_hex(self):
        key = b"\x00\x80 key\n"  # a zero, a high byte and a final newline are all key bytes
        expected = encode("hex", self.one_shot.transform(b"message", key))
        raw_file = self.file("raw-key", key)
        hex_file = self.file("hex-key", b"00 80 20 6B 65 79 0a\n")
        sources = [
            (["--key-file", raw_file, "--key-format", "binary"], {}),
            (["--key-file", hex_file, "--key-format", "hex"], {}),
            (["--key-env", "ORVIK_KEY", "--key-format", "hex"], {"ORVIK_KEY": "0080206b65790a"}),
        ]
        for args, env in sources:
            with self.subTest(args=args):
                self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", *args, stdin=b"message", env=env)),
                                 expected)
        # raw names a data format, not a key format: it is refused, pointing at binary.
        self.assertFails(self.run_tool("encrypt", "--key-file", raw_file, "--key-format", "raw", stdin=b"message"),
                         2, "--key-format binary", "--help")
        # The key may come down a pipe when the input is a file.
        source = self.file("message", b"message")
        self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-file", "-", "--key-format", "binary",
                                                           source, stdin=key)), expected)
        # A raw key from the environment is its bytes as they stand; Windows
        # keeps the environment in UTF-16 and gives it in the ANSI code page,
        # which is 1252 in the English and C locales the tests run Wine in.
        stands = "k\u00e9y".encode("utf-8" if ARGS.system == "posix" else "cp1252")
        self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-env", "ORVIK_KEY", stdin=b"message",
                                                           env={"ORVIK_KEY": "k\u00e9y"})),
                         encode("hex", self.one_shot.transform(b"message", stands)))

    def test_output_may_replace_its_input(self):
        path = self.file("note", b"kept in place")
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, path, "-o", path))
        self.assertEqual(decode("hex", self.read(path)), self.one_shot.transform(b"kept in place", self.key))


    @posix_only("symbolic links")
    def test_output_through_a_link_replaces_the_file_it_names(self):
        real = self.file("real", b"old contents")
        link = os.path.join(self.dir, "link")
        os.symlink("real", link)
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, "-o", link, stdin=b"via a link"))
        self.assertTrue(os.path.islink(link), "the link is kept")
        self.assertEqual(decode("hex", self.read(real)), self.one_shot.transform(b"via a link", self.key))
        # A link to a file not there yet is written through too, as the shell's > does.
        dangling = os.path.join(self.dir, "dangling")
        os.symlink("sub/made", dangling)
        os.mkdir(os.path.join(self.dir, "sub"))
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, "-o", dangling, stdin=b"new"))
        self.assertTrue(os.path.islink(dangling))
        self.assertEqual(decode("hex", self.read(os.path.join(self.dir, "sub", "made"))),
                         self.one_shot.transform(b"new", self.key))

    @posix_only("modes and owners")
    def test_output_keeps_mode_and_owner_and_other_links_keep_the_old_file(self):
        target = self.file("kept", b"old contents")
        os.chmod(target, 0o640)
        owner = (65534, 65534) if os.geteuid() == 0 else (os.getuid(), os.getgid())
        os.chown(target, *owner)  # root replacing a service's file must not take it over
        other = os.path.join(self.dir, "other-name")
        os.link(target, other)
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"new"))
        info = os.stat(target)
        self.assertEqual((info.st_mode & 0o7777, info.st_uid, info.st_gid), (0o640, *owner))
        self.assertEqual(decode("hex", self.read(target)), self.one_shot.transform(b"new", self.key))
        self.assertEqual(self.read(other), b"old contents", "the replacement breaks the hard link")


class ZeroBytes(ToolTest):
    def test_encrypt_bytes_refuses_a_zero_unless_the_loss_is_accepted(self):
        message = b"\x01\x02\x03\x00tail"
        target = os.path.join(self.dir, "out")
        outcome = self.run_tool("encrypt", "--bytes", "--key-file", self.key_file, "-o", target, stdin=message)
        self.assertFails(outcome, 1, "zero byte at offset 3", "decrypting gives that byte back", "--allow-zero-loss")
        self.assertEqual(os.listdir(self.dir), ["key"])
        encrypted = self.assertSucceeds(self.run_tool("encrypt", "--bytes", "--allow-zero-loss", "--out-format", "raw",
                                                      "--key-file", self.key_file, "-o", target, stdin=message))
        self.assertEqual(self.read(target), model_transform(message, self.key))
        # Why: the zero comes back as its keystream byte, which the round trip shows.
        back = self.assertSucceeds(self.run_tool("decrypt", "--bytes", "--in-format", "raw", "--key-file",
                                                 self.key_file, target))
        keystream_byte = model_transform(b"\0" * 4, self.key)[3]
        self.assertNotEqual(keystream_byte, 0, "the fixture's premise: the zero meets a non-zero keystream byte")
        self.assertEqual(back, message[:3] + bytes([keystream_byte]) + message[4:])
        self.assertEqual(encrypted, b"")

    def test_decrypt_bytes_says_what_cannot_come_back(self):
        rc, out, _ = self.run_tool("decrypt", "--help")
        self.assertEqual(rc, 0)
        text = b" ".join(out.split())
        self.assertIn(b"decrypting gives that byte back, not the zero", text)
        self.assertIn(b"zero bytes the data held before it was encrypted come out as keystream bytes", text)
