#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of the orvikcrypto tool, run the way a user runs it.

Expected bytes come from the project's plain Python model of the transform
(python/tests/reference.py), and from the published RC4 vector for key
"Key".  Messages too large for the model to run quickly are checked against
one call of the shared library's cryptoOrvik over the whole message
(orvikcrypto_one_shot) instead, which the library's own tests hold to their
reference model; below that size the two witnesses must agree with each
other as well.
Python's binascii and base64 modules encode and decode independently of the
tool's codecs.

    tool_test.py --tool PATH --tool-program PATH --one-shot PATH --no-unnamed-files PATH --version X.Y.Z
                 [unittest args]
    tool_test.py --tool PATH --tool-program PATH --one-shot PATH --version X.Y.Z [unittest args]
                 --system windows --console-break PATH --emulator WORD...

--tool is what runs the tool (the program, or a wrapper that runs it under
memcheck), --tool-program the program itself.

For a Windows build the same cases run against orvikcrypto.exe through the
build's emulator (Wine), less those that need what only POSIX has, each
skipped with its reason, plus the cases that are Windows' own.
"""
import argparse
import base64
import binascii
import fcntl
import functools
import os
import random
import re
import select
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

ARGS = None

# Random messages come from this seed, fixed so that a run can be repeated;
# ORVIKCRYPTO_TEST_SEED chooses another.  The run prints it as it starts.
TEST_SEED = int(os.environ.get("ORVIKCRYPTO_TEST_SEED", "20261220"), 0)


# The project's one Python model of the transform, which the Python
# package's tests hold to RFC 6229 as well.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "tests"))
import reference  # noqa: E402


# What the POSIX tool does that the Windows one has no counterpart of, or
# Wine cannot show; docs/testing.md says how those paths are kept right.
POSIX_ONLY = {
    "signals": "POSIX signals; the Windows tool's console control events are WindowsOwn's cases",
    "symbolic links": "POSIX symbolic links; Wine shows a link as the file it names",
    "modes and owners": "Unix permissions and owners; a Windows file keeps its ACL, which Wine does not have",
    "flock": "a live run's temporary file is held by Windows file sharing, which no Linux lock stands in for",
    "pseudo-terminals": "a pseudo-terminal's settings (echo, signals) are POSIX's, and Wine gives no console to a "
                        "tool whose standard input is a pipe; the console's own cases are WindowsConsole's",
}


def posix_only(capability):
    """Skips the test, saying why, unless the tool is the POSIX one."""
    reason = POSIX_ONLY[capability]

    def wrap(test):
        @functools.wraps(test)
        def run(self, *args, **kwargs):
            if ARGS.system != "posix":
                self.skipTest("needs %s: %s" % (capability, reason))
            return test(self, *args, **kwargs)
        return run
    return wrap


def tool_command(*args):
    """The command that runs the tool: through the build's emulator, if it has one."""
    return [*ARGS.emulator, ARGS.tool, *args]


def model_transform(data, key):
    """RC4 from its textbook description, keeping a byte that equals its keystream byte."""
    return reference.transform(data, key)


MODEL_LIMIT = 256 * 1024


class OneShot:
    """cryptoOrvik over a whole message in one call: the bytes a stream must match.

    A small host linked with the shared library makes the call; it runs as a
    process of its own, so it works under every build of the library,
    sanitised ones included."""

    def __init__(self, path, scratch):
        self._path = path
        self._scratch = scratch

    def transform(self, data, key):
        key_file = os.path.join(self._scratch, "one-shot-key")
        with open(key_file, "wb") as f:
            f.write(key)
        done = subprocess.run([*ARGS.emulator, self._path, key_file], input=data, capture_output=True, check=True,
                              timeout=120)
        if len(data) <= MODEL_LIMIT and done.stdout != model_transform(data, key):
            raise AssertionError("the library's one-shot call and the model disagree")
        return done.stdout


def encode(fmt, data):
    if fmt == "hex":
        return binascii.hexlify(data) + b"\n"
    if fmt == "base64":
        return base64.encodebytes(data)  # MIME lines of 76, like the tool's
    return data


def decode(fmt, text):
    if fmt == "hex":
        return binascii.unhexlify(b"".join(text.split()))
    if fmt == "base64":
        return base64.b64decode(b"".join(text.split()), validate=True)
    return text


class ToolTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        self._witness_dir = tempfile.TemporaryDirectory()
        self.one_shot = OneShot(ARGS.one_shot, self._witness_dir.name)
        self.key = b"a key for the tests"
        self.key_file = self.file("key", self.key)

    def tearDown(self):
        self._dir.cleanup()
        self._witness_dir.cleanup()

    def file(self, name, contents):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(contents)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def run_tool(self, *args, stdin=b"", env=None, unprivileged=False):
        full_env = dict(os.environ)
        full_env.update(env or {})
        extra = {}
        command = tool_command(*args)
        if unprivileged and os.geteuid() == 0:
            extra["preexec_fn"] = drop_to_nobody
            # A coverage build's runtime writes its counts beside the build,
            # where this user may not: a scratch folder takes them.
            full_env["GCOV_PREFIX"] = self._witness_dir.name
            os.chmod(self._witness_dir.name, 0o777)
            program = self.reachable_by_nobody(ARGS.tool_program)
            if ARGS.tool == ARGS.tool_program:
                command = [*ARGS.emulator, program, *args]
            else:
                # A wrapper (memcheck's) runs the program that it is told.
                command = [*ARGS.emulator, self.reachable_by_nobody(ARGS.tool), *args]
                full_env["ORVIKCRYPTO_TOOL_PROGRAM"] = program
            if "LD_PRELOAD" in full_env:
                full_env["LD_PRELOAD"] = self.reachable_by_nobody(full_env["LD_PRELOAD"])
        # A session of its own has no controlling terminal, where the tool
        # would ask for a key that is not given.
        done = subprocess.run(command, input=stdin, capture_output=True, env=full_env, timeout=120,
                              start_new_session=True, **extra)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")

    def reachable_by_nobody(self, path):
        """A copy of a built file (the tool, its wrapper, a preload library)
        that user 65534 may run or load: the build tree can lie below a folder that only
        its owner may enter (a clone in `mktemp -d`).  The tool links the
        library statically, so the file is all it needs."""
        copy = os.path.join(self._witness_dir.name, "for-nobody-" + os.path.basename(path))
        if not os.path.exists(copy):
            shutil.copy2(path, copy)
            os.chmod(copy, 0o755)
        return copy

    def assertFails(self, outcome, code, *fragments):
        rc, _, err = outcome
        self.assertEqual(rc, code, err)
        self.assertTrue(err.startswith("orvikcrypto: "), err)
        self.assertEqual(err.count("\n"), 1, "one line: " + err)
        for fragment in fragments:
            self.assertIn(fragment, err)

    def assertSucceeds(self, outcome):
        rc, out, err = outcome
        self.assertEqual((rc, err), (0, ""))
        return out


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


def records_of(*fields):
    return b"".join(fields)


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


def encode_record(fmt, data):
    if fmt == "hex":
        return binascii.hexlify(data)
    if fmt == "base64":
        return base64.b64encode(data)
    return data


# Tables: plain fields, CSV as RFC 4180 writes it, headers, several fields,
# NULL markers, --keep-going and the record limits.  Every expected record
# is the model's transform of the value, hex-encoded as a host stores it.


class Tables(ToolTest):
    def E(self, value):
        """What a host's crypto(value) keeps, in hex."""
        return binascii.hexlify(model_transform(value, self.key))

    def encrypt(self, *args, stdin):
        return self.run_tool("encrypt", *args, "--key-file", self.key_file, stdin=stdin)

    def decrypt(self, *args, stdin):
        return self.run_tool("decrypt", *args, "--key-file", self.key_file, stdin=stdin)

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
                out = self.assertSucceeds(self.encrypt("--csv", *args, stdin=table))
                self.assertEqual(out, expected)
                self.assertEqual(self.assertSucceeds(self.decrypt("--csv", *args, stdin=out)), table)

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
                out = self.assertSucceeds(self.encrypt(*args, stdin=table))
                self.assertEqual(out, expected)
                self.assertEqual(self.assertSucceeds(self.decrypt(*args, stdin=out)), table)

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


# Tables read as their writers wrote them: quotes refused in every plain
# field, field counts, a byte-order mark, blank last lines, quoted names,
# backslash-escaped database dumps and INI files.  The escaping is modelled
# here from what the databases document for their text dumps, apart from
# the tool's code.

def copy_text_escape(value, delimiter=b"\t"):
    """A value as PostgreSQL's COPY ... TO writes it in its text format."""
    named = {8: b"\\b", 12: b"\\f", 10: b"\\n", 13: b"\\r", 9: b"\\t", 11: b"\\v", 92: b"\\\\"}
    out = b""
    for byte in value:
        if byte in named:
            out += named[byte]
        else:
            out += (b"\\" if bytes([byte]) == delimiter else b"") + bytes([byte])
    return out


def outfile_escape(value, delimiter=b"\t"):
    """A value as MySQL's SELECT ... INTO OUTFILE writes it (FIELDS ESCAPED
    BY '\\\\'); a CR as \\r, which LOAD DATA reads as one."""
    out = b""
    for byte in value:
        char = bytes([byte])
        if char == b"\r":
            out += b"\\r"
        else:
            out += (b"\\" if char in (b"\\", delimiter, b"\n") else b"") + char
    return out


class TablesAsWritten(ToolTest):
    def E(self, value):
        return binascii.hexlify(model_transform(value, self.key))

    def tool(self, verb, *args, stdin):
        return self.run_tool(verb, *args, "--key-file", self.key_file, stdin=stdin)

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
                out = self.assertSucceeds(self.tool("encrypt", *args, stdin=table))
                self.assertEqual(out, encrypted)
                self.assertEqual(self.assertSucceeds(self.tool("decrypt", *args, stdin=out)), table)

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


class Documentation(ToolTest):
    SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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


class Pty:
    """Runs the tool with some of its standard streams on a pseudo-terminal,
    collecting what it writes there and typing when asked."""

    def __init__(self, args, stdin_tty=False, stdout_tty=False, stderr_tty=False, stdin=b"", controlling=False):
        self.master, slave = os.openpty()
        pipe = subprocess.PIPE
        # The controlling terminal, where /dev/tty leads, is the terminal
        # here or none at all.
        self.proc = subprocess.Popen(args, stdin=slave if stdin_tty else pipe,
                                     stdout=slave if stdout_tty else pipe,
                                     stderr=slave if stderr_tty else pipe, start_new_session=True, pass_fds=(slave,),
                                     preexec_fn=(lambda: fcntl.ioctl(slave, termios.TIOCSCTTY, 0)) if controlling
                                     else None)
        os.close(slave)
        self.screen = b""
        self._lock = threading.Condition()
        threading.Thread(target=self._collect, daemon=True).start()
        self._pipes = {}
        for name in ("stdout", "stderr"):
            stream = getattr(self.proc, name)
            if stream is not None:
                self._pipes[name] = [b""]
                threading.Thread(target=self._drain, args=(stream, self._pipes[name]), daemon=True).start()
        if not stdin_tty:
            try:
                self.proc.stdin.write(stdin)
                self.proc.stdin.close()
            except BrokenPipeError:  # it stopped before reading, as refusals do
                pass

    def _collect(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # EIO: every end of the terminal is closed
                chunk = b""
            with self._lock:
                if not chunk:
                    self._closed = True
                    self._lock.notify_all()
                    return
                self.screen += chunk
                self._lock.notify_all()

    @staticmethod
    def _drain(stream, sink):
        sink[0] = stream.read()
        stream.close()

    def type_after(self, prompt, count, line):
        """Waits until `prompt` has appeared `count` times, then types `line`."""
        deadline = time.monotonic() + 30
        with self._lock:
            while self.screen.count(prompt) < count:
                if not self._lock.wait(timeout=max(0, deadline - time.monotonic())):
                    raise AssertionError("no prompt; the terminal shows %r" % self.screen)
        os.write(self.master, line)

    def finish(self):
        rc = self.proc.wait(timeout=120)
        deadline = time.monotonic() + 10
        with self._lock:
            while not getattr(self, "_closed", False) and time.monotonic() < deadline:
                self._lock.wait(timeout=0.1)
        for thread in threading.enumerate():
            if thread is not threading.current_thread() and thread.daemon:
                thread.join(timeout=10)
        os.close(self.master)
        return rc, {name: sink[0] for name, sink in self._pipes.items()}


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


class WineConsole:
    """Runs the Windows tool with standard input and output on a
    pseudo-terminal, which Wine makes a console of: the tool sees a console
    (GetConsoleMode succeeds), and what it writes there reaches the
    terminal as UTF-8."""

    def __init__(self, args, errors_too=False):
        self.master, slave = os.openpty()
        # Wide enough that a message is one line on the screen.
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
        self.proc = subprocess.Popen(tool_command(*args), stdin=slave, stdout=slave,
                                     stderr=slave if errors_too else subprocess.PIPE)
        os.close(slave)
        self.screen = b""

    def _read(self, until, timeout=60):
        deadline = time.monotonic() + timeout
        while not until():
            if time.monotonic() > deadline:
                raise AssertionError("the console shows %r" % self.screen[-300:])
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:  # EIO: the program is gone
                    chunk = b""
                if not chunk and self.proc.poll() is not None:
                    return
                self.screen += chunk
            elif self.proc.poll() is not None:
                return

    def type_after(self, prompt, count, line):
        self._read(lambda: self.text().count(prompt) >= count)
        # Until Wine's console has the terminal (raw, without the
        # terminal's own echo), typing would be echoed by Linux, not by it.
        deadline = time.monotonic() + 30
        while termios.tcgetattr(self.master)[3] & termios.ECHO:
            if time.monotonic() > deadline:
                raise AssertionError("Wine never took the terminal")
            time.sleep(0.02)
        os.write(self.master, line)

    def text(self):
        # Wine draws with escape sequences of its own (the cursor hidden,
        # shown and moved over a trailing space) and breaks long lines with CRs.
        return re.sub(rb"\x1b\[[0-9?;]*[A-Za-z]|\r", b"", self.screen)

    def finish(self):
        self._read(lambda: False, timeout=120)
        rc = self.proc.wait(timeout=60)
        err = b""
        if self.proc.stderr is not None:
            err = self.proc.stderr.read()
            self.proc.stderr.close()
        os.close(self.master)
        return rc, self.text(), err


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


# Keys, files and messages: key files read as their writers write them, the
# prompt on the controlling terminal, what -o keeps and leaves behind, and
# what a wrong key looks like.

BOM = b"\xef\xbb\xbf"  # UTF-8's byte-order mark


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


class OutputsNeverReplaceInputs(ToolTest):
    """An output that names a file the run reads, by whatever path, is
    refused before anything is read or written; only -o may name the input."""

    def test_an_output_naming_the_key_the_known_value_or_the_input_is_refused(self):
        table = self.file("t.tsv", b"1\t" + encode_record("hex", model_transform(b"hunter2", self.key)) + b"\n")
        known = self.file("known", b"hunter2\n")
        os.link(self.key_file, os.path.join(self.dir, "key-link"))  # the same file by another name
        os.link(table, os.path.join(self.dir, "t-link.tsv"))
        other = [(os.path.join(self.dir, ".", "key"), "the key file"),
                 (os.path.join(self.dir, "key-link"), "the key file"),
                 (os.path.join(self.dir, "sub", "..", "known"), "the --known-value file")]
        if ARGS.system == "posix":
            os.symlink("key", os.path.join(self.dir, "key-symlink"))
            other.append((os.path.join(self.dir, "key-symlink"), "the key file"))
        else:
            other.append((os.path.join(self.dir, "KEY"), "the key file"))  # Windows names files without case
        os.mkdir(os.path.join(self.dir, "sub"))
        rejects = os.path.join(self.dir, "t-link.tsv")
        run = ["decrypt", "--field", "2", "--key-file", self.key_file, "--known-value", known, table]
        cases = [(["-o", path], "-o %s is %s" % (path, what)) for path, what in other]
        cases += [(["-o", os.path.join(self.dir, "out"), "--keep-going", "--rejects", path],
                   "--rejects %s is %s" % (path, what)) for path, what in other]
        cases.append((["--keep-going", "--rejects", rejects], "--rejects %s is the input %s" % (rejects, table)))
        before = {name: self.read(os.path.join(self.dir, name)) for name in os.listdir(self.dir) if name != "sub"}
        for args, fragment in cases:
            with self.subTest(args=args):
                outcome = self.run_tool(*run, *args)
                self.assertFails(outcome, 2, fragment, "and would replace", "give -o the input's name")
                self.assertEqual(outcome[1], b"")
                self.assertEqual({name: self.read(os.path.join(self.dir, name)) for name in before}, before)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted([*before, "sub"]))
        # -o naming the input is still what replaces it in place.
        self.assertSucceeds(self.run_tool(*run, "-o", table))
        self.assertEqual(self.read(table), b"1\thunter2\n")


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


NOBODY = 65534


def drop_to_nobody():
    """Run in a child of root (CI runs as root): the tool runs as uid and gid
    65534 and may not do what root may.  Other users run it as themselves."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class OutputFiles(ToolTest):
    """-o as the file system sees it: the unnamed new file where the file
    system has one, and the named temporary file where it has not (a
    preloaded library stands in for such a file system)."""

    PATHS = ("unnamed", "named")

    def setUp(self):
        super().setUp()
        if ARGS.system == "windows":
            self.PATHS = ("as Windows makes it",)  # one way only: named, marked for deletion
            return
        # The unnamed path needs a file system that has unnamed files; the
        # test directory must be on one, or this test proves nothing.
        try:
            os.close(os.open(self.dir, os.O_TMPFILE | os.O_WRONLY, 0o600))
        except OSError as error:
            self.fail("the test directory's file system has no unnamed files (%s); set TMPDIR" % error)

    def env(self, path):
        if path != "named":
            return {}
        # A sanitizer runtime that is a shared library wants to come first; the
        # preloaded one knows nothing of it.
        asan = os.environ.get("ASAN_OPTIONS", "")
        return {"LD_PRELOAD": ARGS.no_unnamed_files, "ASAN_OPTIONS": asan + ":verify_asan_link_order=0"}

    def open_to_others(self):
        """The test directory and key file, readable by an unprivileged child."""
        os.chmod(self.dir, 0o755)
        os.chmod(self.key_file, 0o644)

    def start(self, path, *args, **popen):
        return subprocess.Popen([ARGS.tool, "encrypt", "--key-file", self.key_file, *args],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env={**os.environ, **self.env(path)}, start_new_session=True, **popen)

    def wait_for_the_new_file(self, proc, path, files=1):
        """Until the run has made its new files: named, they show in the directory;
        unnamed, only among the run's descriptors."""
        real = os.path.realpath(self.dir)
        deadline = time.monotonic() + 30
        while True:
            if path == "named":
                if sum(".orvikcrypto-tmp-" in name for name in os.listdir(self.dir)) >= files:
                    return
            else:
                fds = "/proc/%d/fd" % proc.pid
                links = []
                for fd in os.listdir(fds):
                    try:
                        links.append(os.readlink(os.path.join(fds, fd)))
                    except OSError:
                        pass
                if sum(link.startswith(real + "/#") for link in links) >= files:
                    self.assertEqual(os.listdir(self.dir), ["key"], "the new file has no name")
                    return
            self.assertIsNone(proc.poll(), "the run ended before it made its file")
            self.assertLess(time.monotonic(), deadline, "no new file appeared")
            time.sleep(0.01)

    @posix_only("signals")
    def test_no_file_is_left_by_a_signal_that_ends_the_run(self):
        target = os.path.join(self.dir, "out")
        stops = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ,
                 signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2]
        # With --rejects, two files at once: each is removed, not only the last made.
        runs = [("-o", target), ("--records", "--keep-going", "--rejects", os.path.join(self.dir, "rejects"),
                                 "-o", target)]
        for path in self.PATHS:
            for stop in stops + ([signal.SIGKILL] if path == "unnamed" else []):
                for args in runs:
                    with self.subTest(path=path, signal=stop.name, args=args):
                        proc = self.start(path, *args)
                        proc.stdin.write(b"part of a text that never ends")
                        proc.stdin.flush()
                        self.wait_for_the_new_file(proc, path, files=1 if len(args) == 2 else 2)
                        proc.send_signal(stop)
                        self.assertEqual(proc.wait(timeout=30), -stop)
                        proc.stdin.close()
                        proc.stderr.close()
                        self.assertEqual(os.listdir(self.dir), ["key"])

    @posix_only("signals")
    def test_no_file_is_left_by_a_file_size_limit(self):
        # SIGXFSZ as the kernel sends it, at the first write past the limit.
        target = os.path.join(self.dir, "out")
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        for path in self.PATHS:
            with self.subTest(path=path):
                proc = self.start(path, "-o", target, preexec_fn=limit)
                _, err = proc.communicate(b"x" * 1000000, timeout=60)
                self.assertEqual(proc.returncode, -signal.SIGXFSZ, err)
                self.assertEqual(os.listdir(self.dir), ["key"])

    @posix_only("modes and owners")
    def test_refusals_before_any_work_leave_no_file(self):
        self.open_to_others()
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        # Owned by root, writable by its group: a user of that group may
        # write it but not give a new file to root.
        theirs = os.path.join(shared, "theirs")
        with open(theirs, "wb") as f:
            f.write(b"keep me")
        os.chmod(theirs, 0o664)
        # Write-only for its owner: its user attribute cannot be read to be kept.
        write_only = os.path.join(shared, "write-only")
        with open(write_only, "wb") as f:
            f.write(b"keep me too")
        os.setxattr(write_only, "user.origin", b"host 7")
        os.chmod(write_only, 0o200)
        cases = [(write_only, "cannot replace it keeping its extended attribute user.origin", "Permission denied")]
        if os.geteuid() == 0:
            os.chown(theirs, 0, NOBODY)
            os.chown(write_only, NOBODY, NOBODY)
            cases.append((theirs, "cannot replace it with a file of the same owner (user 0, group %d)" % NOBODY,
                          "Operation not permitted"))
        for path in self.PATHS:
            for target, *fragments in cases:
                with self.subTest(path=path, target=target):
                    outcome = self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"x",
                                            env=self.env(path), unprivileged=True)
                    self.assertFails(outcome, 1, target, *fragments)
                    self.assertEqual(sorted(os.listdir(shared)), ["theirs", "write-only"])
        os.chmod(write_only, 0o600)
        self.assertEqual((self.read(theirs), self.read(write_only)), (b"keep me", b"keep me too"))

    @posix_only("modes and owners")
    def test_read_only_output_is_not_replaced(self):
        # Root may write any file; a child of its own runs without that right.
        self.open_to_others()
        target = self.file("locked", b"keep me")
        os.chmod(target, 0o444)
        for path in self.PATHS:
            with self.subTest(path=path):
                self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"x",
                                               env=self.env(path), unprivileged=True),
                                 1, target, "cannot open for writing", "Permission denied")
                self.assertEqual(self.read(target), b"keep me")
                self.assertEqual(sorted(os.listdir(self.dir)), ["key", "locked"])

    @posix_only("modes and owners")
    def test_access_control_lists_and_extended_attributes_are_kept(self):
        self.assertIsNotNone(shutil.which("setfacl"), "setfacl is not installed (Debian acl)")
        target = self.file("shared-notes", b"old contents")
        os.chmod(target, 0o640)
        # The group may not read it, user 65534 may: the mask (rw) shows in the
        # group bits, and a copy of the mode alone would let the group in.
        subprocess.run(["setfacl", "-m", "u:%d:rw,g::-,m::rw,o::-" % NOBODY, target], check=True)
        os.setxattr(target, "user.origin", b"host 7")

        def attributes():
            acl = subprocess.run(["getfacl", "--omit-header", "--numeric", target], capture_output=True, check=True)
            names = sorted(os.listxattr(target))
            return acl.stdout, os.stat(target).st_mode, {n: os.getxattr(target, n) for n in names}

        before = attributes()
        self.assertIn("system.posix_acl_access", before[2], "the fixture's premise: the file has an ACL")
        self.assertEqual(before[1] & 0o070, 0o060, "the fixture's premise: the mask shows as the group bits")
        self.assertIn(b"group::---", before[0], "the fixture's premise: the group may not read it")
        for path in self.PATHS:
            with self.subTest(path=path):
                self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, "-o", target,
                                                  stdin=path.encode(), env=self.env(path)))
                self.assertEqual(decode("hex", self.read(target)), model_transform(path.encode(), self.key))
                self.assertEqual(attributes(), before)

    @posix_only("modes and owners")
    def test_a_file_that_decrypt_makes_and_a_rejects_file_are_for_the_owner_alone(self):
        encrypted = encode("hex", model_transform(b"a secret", self.key))
        cases = [  # verb, umask, an existing file's mode or None, the mode after
            ("decrypt", 0o022, None, 0o600),
            ("decrypt", 0o000, None, 0o600),
            ("encrypt", 0o022, None, 0o644),
            ("encrypt", 0o000, None, 0o666),
            ("decrypt", 0o077, 0o644, 0o644),  # an existing file keeps its mode
        ]
        for path in self.PATHS:
            for verb, umask, existing, mode in cases:
                with self.subTest(path=path, verb=verb, umask=oct(umask), existing=existing):
                    target = os.path.join(self.dir, "made")
                    if existing is not None:
                        self.file("made", b"old")
                        os.chmod(target, existing)
                    proc = subprocess.run([ARGS.tool, verb, "--key-file", self.key_file, "-o", target],
                                          input=encrypted if verb == "decrypt" else b"a secret",
                                          capture_output=True, env={**os.environ, **self.env(path)},
                                          preexec_fn=lambda: os.umask(umask), timeout=60)
                    self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                    self.assertEqual(os.stat(target).st_mode & 0o7777, mode)
                    os.unlink(target)
        # Rejected records are kept as they were read: clear text, whichever the verb.
        rejects = os.path.join(self.dir, "rejects")
        for path in self.PATHS:
            for verb, stdin in (("decrypt", b"zz\n" + encrypted + b"\n"), ("encrypt", b"a\0secret\n")):
                with self.subTest(path=path, rejects=verb):
                    proc = subprocess.run([ARGS.tool, verb, "--records", "--keep-going", "--rejects", rejects,
                                           "--key-file", self.key_file], input=stdin, capture_output=True,
                                          env={**os.environ, **self.env(path)}, preexec_fn=lambda: os.umask(0o022),
                                          timeout=60)
                    self.assertEqual(proc.returncode, 1, proc.stderr)
                    self.assertIn(b"1 of", proc.stderr)
                    self.assertEqual(os.stat(rejects).st_mode & 0o7777, 0o600)
                    os.unlink(rejects)

    def test_output_onto_an_existing_name_and_a_new_one(self):
        # The unnamed file goes straight to a free name, and past an existing one.
        for path in self.PATHS:
            with self.subTest(path=path):
                target = os.path.join(self.dir, "out")
                for message in (b"first", b"second"):
                    self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, "-o", target,
                                                      stdin=message, env=self.env(path)))
                    self.assertEqual(decode("hex", self.read(target)), model_transform(message, self.key))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["key", "out"])
                os.unlink(target)


# The cases whose outcome rests on what is compiled for each architecture:
# the transform's loops (the i386 and x86-64 forms of the cipher, the batch
# path of records and tables), the sizes the tool counts in, the pieces a
# large input is read and written in, and the key table's fill.  A second
# build of one system for another architecture runs only these
# (--architecture-cases); the others run the same code on either.
ARCHITECTURE_CASES = (
    "Transform.test_published_vector",
    "Transform.test_an_empty_input_gives_an_empty_output",
    "Transform.test_round_trips_through_every_encoding",
    "Transform.test_large_input_streams_as_one_call",
    "Transform.test_key_from_file_or_environment_binary_or_hex",
    "ZeroBytes.test_encrypt_bytes_refuses_a_zero_unless_the_loss_is_accepted",
    "ZeroBytes.test_decrypt_bytes_says_what_cannot_come_back",
    "Records.test_bytes_is_the_counted_transform_per_record",
    "Records.test_many_records_and_a_long_line_stream_through",
    "Tables.test_records_are_transformed_in_batches_and_kept_in_order",
    "Tables.test_record_limits",
    "WrongKey.test_every_control_character_at_every_place_in_a_word",
)


def each_test(suite):
    for item in suite:
        yield from each_test(item) if isinstance(item, unittest.TestSuite) else (item,)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="the command that runs the tool: the program, or a wrapper")
    parser.add_argument("--tool-program", required=True, help="the tool's program itself")
    parser.add_argument("--one-shot", required=True)
    parser.add_argument("--no-unnamed-files", help="POSIX: the preloaded library that hides unnamed files")
    parser.add_argument("--version", required=True)
    parser.add_argument("--system", choices=("posix", "windows"), default="posix")
    parser.add_argument("--emulator", action="append", default=[], help="one word of the command to run programs by")
    parser.add_argument("--console-break", help="Windows: the program that ends the tool by a console event")
    parser.add_argument("--without-stdin", help="Windows: the program that starts the tool with no standard input")
    parser.add_argument("--slow-tool", action="store_true",
                        help="the tool runs under an emulator such as memcheck: cases that only repeat a rule "
                             "already shown take a sample")
    parser.add_argument("--shard", default="1/1", metavar="K/N",
                        help="run only the Kth of N shares of the tests, so that N processes share a slow run")
    parser.add_argument("--architecture-cases", action="store_true",
                        help="run only the cases that differ by architecture (ARCHITECTURE_CASES)")
    ARGS, rest = parser.parse_known_args()
    print(f"ORVIKCRYPTO_TEST_SEED={TEST_SEED}", file=sys.stderr)
    share, shares = (int(n) for n in ARGS.shard.split("/"))
    if shares > 1 or ARGS.architecture_cases:
        every = list(each_test(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])))
        if ARGS.architecture_cases:
            def name(test):
                return "%s.%s" % (type(test).__name__, test._testMethodName)
            unknown = set(ARCHITECTURE_CASES) - {name(test) for test in every}
            if unknown:
                sys.exit("ARCHITECTURE_CASES names no test: " + ", ".join(sorted(unknown)))
            every = [test for test in every if name(test) in ARCHITECTURE_CASES]
        mine = unittest.TestSuite(test for n, test in enumerate(every) if n % shares == share - 1)
        sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(mine).wasSuccessful() else 1)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2 if ARGS.system != "posix" else 1)
