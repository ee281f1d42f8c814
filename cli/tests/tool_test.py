#!/usr/bin/env python3
"""End-to-end tests of the orvikcrypto tool, run the way a user runs it.

Expected bytes come from a plain model of the transform written here, and
from the published RC4 vector for key "Key".  Messages too large for the
model to run quickly are checked against one call of the shared library's
cryptoOrvik over the whole message (orvikcrypto_one_shot) instead, which the
library's own tests hold to their reference model; below that size the two
witnesses must agree with each other as well.
Python's binascii and base64 modules encode and decode independently of the
tool's codecs.

    tool_test.py --tool PATH --one-shot PATH --version X.Y.Z [unittest args]
"""
import argparse
import base64
import binascii
import os
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

ARGS = None


def model_transform(data, key):
    """RC4 from its textbook description, keeping a byte that equals its keystream byte."""
    key = key[:256]
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray(len(data))
    i = j = 0
    for p, byte in enumerate(data):
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        k = s[(s[i] + s[j]) % 256]
        out[p] = byte if byte == k else byte ^ k
    return bytes(out)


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
        done = subprocess.run([self._path, key_file], input=data, capture_output=True, check=True, timeout=120)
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

    def run_tool(self, *args, stdin=b"", env=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        done = subprocess.run([ARGS.tool, *args], input=stdin, capture_output=True, env=full_env, timeout=120)
        return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")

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

    def test_round_trips_through_every_encoding(self):
        text = "Grüße from the hosts, 0x80 and up: \x80\xff".encode("latin-1") * 40
        counted = bytes(range(256)) * 3  # zeros included
        for mode, message in (("text", text), ("bytes", counted)):
            extra = ["--bytes"] if mode == "bytes" else []
            expected = self.one_shot.transform(message, self.key)
            for in_fmt in ("raw", "hex", "base64"):
                for out_fmt in ("raw", "hex", "base64"):
                    with self.subTest(mode=mode, into=in_fmt, out=out_fmt):
                        args = ["--key-file", self.key_file, "--in-format", in_fmt, "--out-format", out_fmt, *extra]
                        encrypted = self.assertSucceeds(self.run_tool("encrypt", *args, stdin=encode(in_fmt, message)))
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
        message = os.urandom(5 * 1024 * 1024 + 12345)
        expected = self.one_shot.transform(message, self.key)
        source = self.file("large", message)
        for fmt in ("raw", "hex", "base64"):
            with self.subTest(out=fmt):
                target = os.path.join(self.dir, "large." + fmt)
                self.assertSucceeds(self.run_tool("encrypt", "--bytes", "--out-format", fmt, "--key-file",
                                                  self.key_file, source, "-o", target))
                self.assertEqual(decode(fmt, self.read(target)), expected)
                back = os.path.join(self.dir, "back." + fmt)
                self.assertSucceeds(self.run_tool("decrypt", "--bytes", "--in-format", fmt, "--out-format", "raw",
                                                  "--key-file", self.key_file, target, "-o", back))
                self.assertEqual(self.read(back), self.one_shot.transform(expected, self.key))

    def test_key_from_file_or_environment_raw_or_hex(self):
        key = b"\x00\x80 key\n"  # a zero, a high byte and a final newline are all key bytes
        expected = encode("hex", self.one_shot.transform(b"message", key))
        raw_file = self.file("raw-key", key)
        hex_file = self.file("hex-key", b"00 80 20 6B 65 79 0a\n")
        sources = [
            (["--key-file", raw_file], {}),
            (["--key-file", hex_file, "--key-format", "hex"], {}),
            (["--key-env", "ORVIK_KEY", "--key-format", "hex"], {"ORVIK_KEY": "0080206b65790a"}),
        ]
        for args, env in sources:
            with self.subTest(args=args):
                self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", *args, stdin=b"message", env=env)),
                                 expected)
        # The key may come down a pipe when the input is a file.
        source = self.file("message", b"message")
        self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-file", "-", source, stdin=key)), expected)
        # A raw key from the environment is its bytes as they stand.
        self.assertEqual(self.assertSucceeds(self.run_tool("encrypt", "--key-env", "ORVIK_KEY", stdin=b"message",
                                                           env={"ORVIK_KEY": "k\u00e9y"})),
                         encode("hex", self.one_shot.transform(b"message", "k\u00e9y".encode())))

    def test_output_may_replace_its_input(self):
        path = self.file("note", b"kept in place")
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, path, "-o", path))
        self.assertEqual(decode("hex", self.read(path)), self.one_shot.transform(b"kept in place", self.key))


    def test_output_through_a_link_replaces_the_file_it_names(self):
        real = self.file("real", b"old contents")
        link = os.path.join(self.dir, "link")
        os.symlink("real", link)
        self.assertSucceeds(self.run_tool("encrypt", "--key-file", self.key_file, "-o", link, stdin=b"via a link"))
        self.assertTrue(os.path.islink(link), "the link is kept")
        self.assertEqual(decode("hex", self.read(real)), self.one_shot.transform(b"via a link", self.key))


class Refusals(ToolTest):
    def test_zero_byte_in_text_mode(self):
        target = os.path.join(self.dir, "out")
        outcome = self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"ab\0cd")
        self.assertFails(outcome, 1, "standard input", "zero byte at offset 2", "--bytes")
        self.assertFalse(os.path.exists(target), "no cut-off output is left behind")
        self.assertEqual(os.listdir(self.dir), ["key"], "nor a temporary file")
        # A zero far into a large input, found after many chunks were written.
        big = self.file("big", b"x" * 300000 + b"\0")
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, big), 1, "big", "offset 300000")
        # Decoded from hex, the offset counts decoded bytes.
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"41 42 00"), 1,
                         "zero byte at offset 2 of the decoded input")

    def test_interrupted_run_leaves_no_file(self):
        target = os.path.join(self.dir, "out")
        for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=stop.name):
                proc = subprocess.Popen([ARGS.tool, "encrypt", "--key-file", self.key_file, "-o", target],
                                        stdin=subprocess.PIPE, stderr=subprocess.PIPE)
                proc.stdin.write(b"part of a text that never ends")
                proc.stdin.flush()
                deadline = time.monotonic() + 30
                while not any(".tmp-" in name for name in os.listdir(self.dir)):
                    self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                    time.sleep(0.01)
                proc.send_signal(stop)
                self.assertEqual(proc.wait(timeout=30), -stop)
                proc.stdin.close()
                proc.stderr.close()
                self.assertEqual(os.listdir(self.dir), ["key"])

    def test_read_only_output_is_not_replaced(self):
        if os.geteuid() == 0:
            self.skipTest("root may write any file")
        target = self.file("locked", b"keep me")
        os.chmod(target, 0o444)
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, "-o", target, stdin=b"x"), 1,
                         target, "cannot open for writing", "Permission denied")
        self.assertEqual(self.read(target), b"keep me")

    def test_missing_files(self):
        missing = os.path.join(self.dir, "absent.txt")
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, missing), 1, missing,
                         "No such file or directory")
        self.assertFails(self.run_tool("encrypt", "--key-file", missing, stdin=b"x"), 1, missing,
                         "No such file or directory")
        self.assertFails(self.run_tool("encrypt", "--key-file", self.key_file, self.dir), 1, "Is a directory")

    def test_bad_hex_and_base64(self):
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"66\n6z"), 1,
                         "standard input, offset 4", "'z' is not a hex digit")
        self.assertFails(self.run_tool("decrypt", "--key-file", self.key_file, stdin=b"666"), 1, "half a byte")
        self.assertFails(self.run_tool("decrypt", "--in-format", "base64", "--key-file", self.key_file,
                                       stdin=b"Zm9v*"), 1, "offset 4", "'*' is not a base64 character")
        key = self.file("hexkey", b"00ff1q\n")
        self.assertFails(self.run_tool("encrypt", "--key-file", key, "--key-format", "hex", stdin=b"x"), 1,
                         "key file " + key, "offset 5", "'q' is not a hex digit")

    def test_empty_keys(self):
        empty = self.file("empty", b"")
        self.assertFails(self.run_tool("encrypt", "--key-file", empty, stdin=b"x"), 1, "key file " + empty, "empty")
        blank = self.file("blank", b" \n")
        self.assertFails(self.run_tool("encrypt", "--key-file", blank, "--key-format", "hex", stdin=b"x"), 1,
                         "empty")
        self.assertFails(self.run_tool("encrypt", "--key-env", "ORVIK_KEY", stdin=b"x", env={"ORVIK_KEY": ""}), 1,
                         "environment variable ORVIK_KEY is empty")
        env = {k: v for k, v in os.environ.items() if k != "ORVIK_UNSET"}
        done = subprocess.run([ARGS.tool, "encrypt", "--key-env", "ORVIK_UNSET"], input=b"x", capture_output=True,
                              env=env)
        self.assertFails((done.returncode, done.stdout, done.stderr.decode()), 1, "ORVIK_UNSET is not set")

    def test_usage_errors(self):
        cases = [
            (["encrypt", "--bogus"], "--bogus"),
            (["encrypt", "--in-format", "octal"], "octal"),
            (["encrypt", "--key-file", self.key_file, "--key-env", "K"], "exclude"),
            (["shred"], "shred"),
            ([], "subcommand"),
            (["encrypt"], "no key"),  # standard input is a pipe: nobody to ask
            (["encrypt", "--key-file", "-"], "the input must be a file"),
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
        for option in (b"--in-format", b"--out-format", b"--bytes", b"--key-file", b"--key-env", b"-o"):
            self.assertIn(option, out)
        self.assertEqual(self.run_tool("--version"), (0, ("orvikcrypto %s\n" % ARGS.version).encode(), ""))


class Pty:
    """Runs the tool with some of its standard streams on a pseudo-terminal,
    collecting what it writes there and typing when asked."""

    def __init__(self, args, stdin_tty=False, stdout_tty=False, stderr_tty=False, stdin=b""):
        self.master, slave = os.openpty()
        pipe = subprocess.PIPE
        self.proc = subprocess.Popen(args, stdin=slave if stdin_tty else pipe,
                                     stdout=slave if stdout_tty else pipe,
                                     stderr=slave if stderr_tty else pipe)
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
    def test_key_typed_at_the_prompt_without_echo(self):
        typed = b"typed secret"
        source = self.file("note", b"attack at dawn")
        encrypted = os.path.join(self.dir, "note.hex")
        pty = Pty([ARGS.tool, "encrypt", source, "-o", encrypted], stdin_tty=True, stderr_tty=True)
        pty.type_after(b"Key: ", 1, typed + b"\n")
        pty.type_after(b"Key again: ", 1, typed + b"\n")
        rc, _ = pty.finish()
        self.assertEqual(rc, 0, pty.screen)
        self.assertNotIn(typed, pty.screen, "the key must not be echoed")
        self.assertEqual(decode("hex", self.read(encrypted)), self.one_shot.transform(b"attack at dawn", typed))

        # decrypt asks once: nothing is lost by a mistyped key there.
        pty = Pty([ARGS.tool, "decrypt", encrypted], stdin_tty=True, stderr_tty=True)
        pty.type_after(b"Key: ", 1, typed + b"\n")
        rc, streams = pty.finish()
        self.assertEqual((rc, streams["stdout"]), (0, b"attack at dawn"), pty.screen)
        self.assertEqual(pty.screen.count(b"Key"), 1)

    def test_prompt_refusals(self):
        source = self.file("note", b"text")
        pty = Pty([ARGS.tool, "encrypt", source], stdin_tty=True)
        pty.type_after(b"Key: ", 1, b"one\n")
        pty.type_after(b"Key again: ", 1, b"two\n")
        rc, streams = pty.finish()
        self.assertEqual(rc, 1)
        self.assertIn(b"the two keys differ", streams["stderr"])
        self.assertEqual(streams["stdout"], b"")

        pty = Pty([ARGS.tool, "decrypt", source], stdin_tty=True)
        pty.type_after(b"Key: ", 1, b"\n")
        rc, streams = pty.finish()
        self.assertEqual(rc, 1)
        self.assertIn(b"the key typed at the prompt is empty", streams["stderr"])

    def test_prompt_left_with_ctrl_c(self):
        target = os.path.join(self.dir, "out")
        pty = Pty([ARGS.tool, "encrypt", self.key_file, "-o", target], stdin_tty=True)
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
                pty = Pty([ARGS.tool, *args, "--key-file", self.key_file], stdout_tty=True, stdin=b"some text")
                rc, streams = pty.finish()
                self.assertEqual(rc, 1)
                self.assertIn(b"not written to a terminal", streams["stderr"])
                self.assertIn(b"--force", streams["stderr"])
                self.assertEqual(pty.screen, b"", "nothing reaches the terminal")

        # Hex is text, and --force lets raw bytes through.
        expected = self.one_shot.transform(b"some text", self.key)
        pty = Pty([ARGS.tool, "encrypt", "--key-file", self.key_file], stdout_tty=True, stdin=b"some text")
        self.assertEqual(pty.finish()[0], 0)
        self.assertEqual(pty.screen, encode("hex", expected).replace(b"\n", b"\r\n"))

        # Decrypted text goes to the terminal, unless it holds control characters: a wrong key.
        hex_text = encode("hex", expected)
        pty = Pty([ARGS.tool, "decrypt", "--key-file", self.key_file], stdout_tty=True, stdin=hex_text)
        self.assertEqual(pty.finish()[0], 0)
        self.assertEqual(pty.screen, b"some text")
        wrong = self.file("wrong", b"k")
        garbage = encode("hex", self.one_shot.transform(b"\x1b[2J" * 8, b"k"))
        pty = Pty([ARGS.tool, "decrypt", "--key-file", wrong], stdout_tty=True, stdin=garbage)
        rc, streams = pty.finish()
        self.assertEqual(rc, 1)
        self.assertIn(b"is the key right?", streams["stderr"])
        self.assertNotIn(b"\x1b", pty.screen)

    def test_progress_bar_only_on_a_terminal_for_large_known_sizes(self):
        large = self.file("large", b"t" * (20 * 1024 * 1024))
        target = os.path.join(self.dir, "large.hex")
        pty = Pty([ARGS.tool, "encrypt", "--key-file", self.key_file, large, "-o", target], stderr_tty=True)
        self.assertEqual(pty.finish()[0], 0, pty.screen)
        self.assertIn(b"%", pty.screen)
        self.assertIn(b"of 20.0 MiB", pty.screen)
        self.assertTrue(pty.screen.endswith(b"\r\x1b[K"), "the bar clears its line")

        for args, stdin in (([large, "--no-progress"], b""), ([], b"t" * (20 * 1024 * 1024))):
            with self.subTest(args=args):
                pty = Pty([ARGS.tool, "encrypt", "--key-file", self.key_file, *args, "-o", target], stderr_tty=True,
                          stdin=stdin)
                self.assertEqual(pty.finish()[0], 0)
                self.assertEqual(pty.screen, b"", "no bar when asked not to, nor for a pipe of unknown size")
        rc, _, err = self.run_tool("encrypt", "--key-file", self.key_file, large, "-o", target)
        self.assertEqual((rc, err), (0, ""), "no bar when standard error is not a terminal")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--one-shot", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
