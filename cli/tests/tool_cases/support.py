# SPDX-License-Identifier: MIT
"""What every area of the tool's end-to-end cases shares: running the tool (through an emulator,
as user 65534), the model and the one-shot witness, codecs, fixtures, a pseudo-terminal and
Wine's console."""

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


# Filled in place by the driver's command line, so that every module sees it.
ARGS = argparse.Namespace()


# Random messages come from this seed, fixed so that a run can be repeated;
# ORVIKCRYPTO_TEST_SEED chooses another.  The run prints it as it starts.
TEST_SEED = int(os.environ.get("ORVIKCRYPTO_TEST_SEED", "20261220"), 0)


# The project's one Python model of the transform, which the Python
# package's tests hold to RFC 6229 as well.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "python", "tests"))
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


# Under load, Wine's launcher now and then fails to start a program at all
# ("Application could not be started ... ShellExecuteEx failed: Internal
# error.", exit 1) before any of it runs: no outcome of the tool's, which
# never says that, so the start is tried again.  As with the runs that
# cmake/wine-run.sh repeats after Wine died, each is recorded in the
# prefix's .reruns file, which the Windows configurations report.
WINE_START_FAILURE = "ShellExecuteEx failed"
WINE_START_ATTEMPTS = 3


def record_wine_restart(command):
    if len(ARGS.emulator) >= 3 and os.path.basename(ARGS.emulator[0]) == "wine-run.sh":
        with open(ARGS.emulator[2] + ".reruns", "a") as reruns:
            reruns.write("%s (Wine's launcher did not start it; started again)\n" % " ".join(command))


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
        for _ in range(WINE_START_ATTEMPTS):
            done = subprocess.run(command, input=stdin, capture_output=True, env=full_env, timeout=120,
                                  start_new_session=True, **extra)
            err = done.stderr.decode("utf-8", "replace")
            if not (ARGS.system == "windows" and done.returncode == 1 and WINE_START_FAILURE in err):
                break
            record_wine_restart(command)
        return done.returncode, done.stdout, err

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


def records_of(*fields):
    return b"".join(fields)


def encode_record(fmt, data):
    if fmt == "hex":
        return binascii.hexlify(data)
    if fmt == "base64":
        return base64.b64encode(data)
    return data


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


# Keys, files and messages: key files read as their writers write them, the
# prompt on the controlling terminal, what -o keeps and leaves behind, and
# what a wrong key looks like.

BOM = b"\xef\xbb\xbf"  # UTF-8's byte-order mark


NOBODY = 65534


def drop_to_nobody():
    """Run in a child of root (CI runs as root): the tool runs as uid and gid
    65534 and may not do what root may.  Other users run it as themselves."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)
