# SPDX-License-Identifier: MIT
"""Output files: what -o may name, and what a run leaves behind when it is stopped, refused or limited."""

from .support import *  # noqa: F401,F403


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
