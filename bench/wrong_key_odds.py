#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How often `decrypt --check-key` lets a wrong key through, measured.

With one key every record gets the same keystream, so a wrong key changes
every record by the same bytes: whether it decrypts a column to text
depends on the kind of values in the column far more than on their number.
For each kind of column (digits, letters, mixed printable values), each
trial encrypts 16 random values (what --check-key looks at) with a random
key, by the project's Python model (python/tests/reference.py), and runs
the tool's `decrypt --records --check-key` on them with another random key;
a trial whose run succeeds is a wrong key let through.  The same wrong keys
are also run with `--known-value` (the first value of the column), which
must never let one through.  The odds come with a 95 % Wilson interval.

    bench/wrong_key_odds.py [--tool PATH] [--trials N] [--jobs J] [--seed S]

--tool defaults to build/native/cli/orvikcrypto (scripts/test native builds
it).  5000 trials of the six columns take about a minute with 4 jobs.
"""
import argparse
import concurrent.futures
import math
import os
import random
import string
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "python", "tests"))
import reference  # noqa: E402

CHECKED = 16  # the records --check-key decrypts before anything is written

PRINTABLE = "".join(chr(c) for c in range(0x21, 0x7f))
COLUMNS = [  # name, alphabet, length of each value
    ("digits, 10", string.digits, 10),
    ("digits, 24", string.digits, 24),
    ("letters, 8", string.ascii_letters, 8),
    ("letters, 16", string.ascii_letters, 16),
    ("letters and digits, 12", string.ascii_letters + string.digits, 12),
    ("printable ASCII, 12", PRINTABLE, 12),
]


def wilson(passed, trials, z=1.96):
    centre = (passed + z * z / 2) / (trials + z * z)
    half = z * math.sqrt(passed * (trials - passed) / trials + z * z / 4) / (trials + z * z)
    return max(0.0, centre - half), min(1.0, centre + half)


def trial(tool, scratch, rng_seed, alphabet, length):
    """(whether --check-key passed the wrong key, whether --known-value did,
    whether the right key passed --check-key)."""
    rng = random.Random(rng_seed)
    right = bytes(rng.randrange(256) for _ in range(16))
    wrong = bytes(rng.randrange(256) for _ in range(16))
    values = ["".join(rng.choice(alphabet) for _ in range(length)).encode() for _ in range(CHECKED)]
    table = b"".join(reference.transform(v, right).hex().encode() + b"\n" for v in values)
    base = os.path.join(scratch, "%d" % rng_seed)
    paths = {}
    for name, contents in (("wrong", wrong), ("right", right), ("known", values[0])):
        paths[name] = base + "." + name
        with open(paths[name], "wb") as f:
            f.write(contents)

    def passes(key, *extra):
        done = subprocess.run([tool, "decrypt", "--records", "--key-format", "binary", "--key-file", key, *extra],
                              input=table, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if done.returncode not in (0, 1):
            raise RuntimeError("the tool failed: %s" % done.stderr.decode(errors="replace"))
        return done.returncode == 0

    outcome = (passes(paths["wrong"], "--check-key"), passes(paths["wrong"], "--known-value", paths["known"]),
               passes(paths["right"], "--check-key", "--known-value", paths["known"]) if rng_seed % 50 == 0 else True)
    for path in paths.values():
        os.unlink(path)
    return outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", default=os.path.join(REPO, "build", "native", "cli", "orvikcrypto"))
    parser.add_argument("--trials", type=int, default=5000, help="wrong keys per column")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("ORVIKCRYPTO_JOBS", "4")))
    parser.add_argument("--seed", type=int, default=20270103)
    args = parser.parse_args()
    print("--check-key against wrong keys: %d trials a column, %d records each, seed %d" %
          (args.trials, CHECKED, args.seed))
    print("| column (values of) | wrong keys let through | odds | 95 % interval | --known-value let through |")
    print("| --- | --- | --- | --- | --- |")
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for number, (name, alphabet, length) in enumerate(COLUMNS):
            seeds = [args.seed * 100 + number * args.trials * 10 + n for n in range(args.trials)]
            outcomes = list(pool.map(lambda s: trial(args.tool, scratch, s, alphabet, length), seeds))
            if not all(right for _, _, right in outcomes):
                raise SystemExit("the right key was refused: the measurement is wrong")
            passed = sum(check for check, _, _ in outcomes)
            known = sum(k for _, k, _ in outcomes)
            low, high = wilson(passed, args.trials)
            odds = "1 in %.0f" % (args.trials / passed) if passed else "none seen"
            print("| %s | %d of %d | %s | %.2f–%.2f %% | %d of %d |" %
                  (name, passed, args.trials, odds, 100 * low, 100 * high, known, args.trials), flush=True)


if __name__ == "__main__":
    main()
