#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The tool's --records mode against the plain host loop, and its --csv
reader against its plain fields, side by side.

Decrypts the same file of hex records (1,000,000 of 24 bytes by default)
with `orvikcrypto decrypt --records` and with bench/records_baseline.c, a C
loop calling crypto() once per record and writing lines through stdio, and
with the compute alone: bench/batch_bench.cpp --loop-only, the same number
of crypto() calls on records of the same size and key, already in memory,
no input or output (the time it prints, not its process's).  Then a table of as many rows of three fields (an id, a name, and the
record's hex) goes through `decrypt --csv --field 3` and through the plain
`decrypt --field 3 --delimiter ,`; a tenth of its names are quoted, which
only --csv reads, so that the plain run gets the same table with those
quotes left out.  All four run in rounds, in a fresh random order each
round, and each ratio is taken round by round (tool over loop and over the
compute alone, csv over plain fields), since the machine is assumed to be shared and noisy.  Every
round's outputs must be the texts.  Peak memory (max RSS) is given for the
whole file and for a tenth of it: the tool's must not grow with the count.

    bench/records_bench.py [--records N] [--size BYTES] [--rounds R] [--build DIR] [--earlier-tool PATH]

--earlier-tool adds another build of the tool (an earlier commit's, say) to
the rounds, running the plain fields and the CSV table, so that a change to
the records code is measured against the code before it.

Builds the tool and the shared library (Release) in DIR, by default
build/records-bench, and the loop against that library.  Needs Debian's
build-essential, cmake, ninja-build and time.
"""
import argparse
import os
import random
import shutil
import statistics
import string
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(directory, jobs):
    subprocess.run(["cmake", "-S", REPO, "-B", directory, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DORVIKCRYPTO_BUILD_TESTS=OFF", "-DORVIKCRYPTO_BUILD_EXAMPLES=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory, "-j", str(jobs), "--target", "orvikcrypto_tool", "orvikcrypto"],
                   check=True, stdout=subprocess.DEVNULL)
    baseline = os.path.join(directory, "records_baseline")
    subprocess.run(["cc", "-std=c99", "-O2", "-Wall", "-Werror", "-I", os.path.join(REPO, "include"),
                    os.path.join(REPO, "bench", "records_baseline.c"), "-o", baseline,
                    "-L", directory, "-lorvikcrypto", "-lstdc++", "-Wl,-rpath," + os.path.abspath(directory)],
                   check=True)
    compute = os.path.join(directory, "batch_bench")
    subprocess.run(["c++", "-std=c++17", "-O3", "-Wall", "-Werror", "-I", REPO, "-I", os.path.join(REPO, "include"),
                    os.path.join(REPO, "bench", "batch_bench.cpp"), "-o", compute,
                    "-L", directory, "-lorvikcrypto", "-Wl,-rpath," + os.path.abspath(directory)],
                   check=True)
    return os.path.join(directory, "cli", "orvikcrypto"), baseline, compute


def timed(args, stdin_path, stdout_path):
    """Wall time in seconds of one run."""
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        started = time.perf_counter()
        subprocess.run(args, stdin=stdin, stdout=stdout, check=True)
        return time.perf_counter() - started


def peak_memory(args, stdin_path):
    """Peak resident memory in KiB of one run.  GNU time reports it: a child
    forked straight from this process would count this process's pages,
    which it holds until its exec, as its own."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", *args], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1])


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s, nproc %d" % (model, os.cpu_count())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--size", type=int, default=24, help="bytes per record")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--build", default=os.path.join(REPO, "build", "records-bench"))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--earlier-tool", help="another build of the tool, run on the plain fields and CSV too")
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.randrange(1 << 32)
    rng = random.Random(seed)
    tool, baseline, compute = build(options.build, int(os.environ.get("ORVIKCRYPTO_JOBS", "4")))

    with tempfile.TemporaryDirectory(dir=options.build) as scratch:
        key = os.path.join(scratch, "key")
        with open(key, "w") as f:
            f.write("a key for the records benchmark\n")
        alphabet = (string.ascii_letters + string.digits).encode()
        texts = os.path.join(scratch, "texts")
        letters = rng.randbytes(options.records * options.size).translate(
            bytes(alphabet[n % len(alphabet)] for n in range(256)))
        with open(texts, "wb") as f:
            size = options.size
            f.write(b"".join(letters[n:n + size] + b"\n" for n in range(0, len(letters), size)))
        # The records come from the tool; the loop's first round checks them.
        records = os.path.join(scratch, "records.hex")
        subprocess.run([tool, "encrypt", "--records", "--key-file", key, texts, "-o", records], check=True)
        tenth = os.path.join(scratch, "tenth.hex")
        with open(records, "rb") as src, open(tenth, "wb") as dst:
            for n, line in enumerate(src):
                if n == options.records // 10:
                    break
                dst.write(line)

        tables = write_tables(scratch, records, texts)
        # name: (command, input, what it must write)
        subjects = {
            "tool": ([tool, "decrypt", "--records", "--key-file", key], records, texts),
            "loop": ([baseline, key], records, texts),
            "csv": ([tool, "decrypt", "--csv", "--field", "3", "--key-file", key], *tables["csv"]),
            "fields": ([tool, "decrypt", "--field", "3", "--delimiter", ",", "--key-file", key], *tables["plain"]),
        }
        compute_only = [compute, "--loop-only", "--messages", str(options.records), "--size", str(options.size),
                        "--key-file", key]
        ratios = {"tool / loop": [], "tool / compute-only crypto() loop": [], "csv / fields": []}
        if options.earlier_tool:
            subjects["earlier"] = ([options.earlier_tool, *subjects["fields"][0][1:]], *tables["plain"])
            subjects["earlier-csv"] = ([options.earlier_tool, *subjects["csv"][0][1:]], *tables["csv"])
            ratios["fields / earlier"] = []
            ratios["csv / earlier"] = []
            ratios["csv / earlier csv"] = []
        times = {name: [] for name in list(subjects) + ["compute"]}
        for round_number in range(options.rounds):
            order = list(subjects) + ["compute"]
            rng.shuffle(order)
            this_round = {}
            for name in order:
                if name == "compute":
                    done = subprocess.run(compute_only, check=True, stdout=subprocess.PIPE, text=True)
                    this_round[name] = float(done.stdout.split()[-1])
                    continue
                args, source, expected = subjects[name]
                out = os.path.join(scratch, name + ".out")
                this_round[name] = timed(args, source, out)
                if round_number == 0 and not filecmp_equal(out, expected):
                    raise SystemExit("%s did not give the records' texts back" % name)
            for name in times:
                times[name].append(this_round[name])
            ratios["tool / loop"].append(this_round["tool"] / this_round["loop"])
            ratios["tool / compute-only crypto() loop"].append(this_round["tool"] / this_round["compute"])
            ratios["csv / fields"].append(this_round["csv"] / this_round["fields"])
            if options.earlier_tool:
                ratios["fields / earlier"].append(this_round["fields"] / this_round["earlier"])
                ratios["csv / earlier"].append(this_round["csv"] / this_round["earlier"])
                ratios["csv / earlier csv"].append(this_round["csv"] / this_round["earlier-csv"])
        rss = {name: peak_memory(args, source) for name, (args, source, _) in subjects.items()}
        rss_tenth = peak_memory(subjects["tool"][0], tenth)

    print("records: %d of %d bytes, %d rounds, seed %d" % (options.records, options.size, options.rounds, seed))
    for name in times:
        print("  %-11s median %.3f s (min %.3f, max %.3f)" % (name, statistics.median(times[name]),
                                                             min(times[name]), max(times[name])))
    for name, values in ratios.items():
        print("  %s: median %.2f (min %.2f, max %.2f, round by round)" % (name, statistics.median(values),
                                                                        min(values), max(values)))
    print("  tool peak memory: %d KiB for %d records, %d KiB for %d; loop %d KiB; csv %d KiB, fields %d KiB" % (
        rss["tool"], options.records, rss_tenth, options.records // 10, rss["loop"], rss["csv"], rss["fields"]))
    print("  machine: %s; load average %s; %s" % (machine(), load_average(), time.strftime("%Y-%m-%d", time.gmtime())))


def write_tables(scratch, records, texts):
    """Three-field tables of the records, encrypted and as their texts: for
    --csv with every tenth name quoted, and the same without the quotes for
    the plain fields.  Returns {kind: (encrypted path, texts path)}."""
    paths = {}
    for kind in ("csv", "plain"):
        paths[kind] = (os.path.join(scratch, kind + ".csv"), os.path.join(scratch, kind + ".texts.csv"))
    with open(records, "rb") as hex_lines, open(texts, "rb") as text_lines, \
            open(paths["csv"][0], "wb") as csv_hex, open(paths["csv"][1], "wb") as csv_text, \
            open(paths["plain"][0], "wb") as plain_hex, open(paths["plain"][1], "wb") as plain_text:
        for n, (hex_line, text_line) in enumerate(zip(hex_lines, text_lines)):
            name = b"user%d" % n
            quoted = b'"' + name + b'"' if n % 10 == 0 else name
            row = b"%d," % n
            csv_hex.write(row + quoted + b"," + hex_line)
            csv_text.write(row + quoted + b"," + text_line)
            plain_hex.write(row + name + b"," + hex_line)
            plain_text.write(row + name + b"," + text_line)
    return paths


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def filecmp_equal(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


if __name__ == "__main__":
    if shutil.which("cc") is None or shutil.which("cmake") is None or not os.path.exists("/usr/bin/time"):
        sys.exit("records_bench.py needs cc, cmake and GNU time (Debian: build-essential cmake ninja-build time)")
    main()
