#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Per-call time of the orvikcrypto package against Python's RC4 libraries.

Each peer does the whole job a caller has: a new cipher from the key, then
one call over the data.  Rounds are interleaved (every workload and every
peer once per round, the order rotating), and each round's figure for
orvikcrypto is taken as a ratio to the best peer in the same round, so that
a noisy, shared machine moves both sides of a ratio alike.

    python3 bench/python_bench.py [--rounds N] [--markdown FILE]
    python3 bench/python_bench.py --many COUNT [--size BYTES] [--rounds N]

--many compares, instead, crypto_many() on COUNT values of --size bytes
(1,000,000 of 24 in docs/python.md) with a Python loop calling crypto()
on each, in interleaved rounds; the ratio is taken round by round.  Goal:
at most 0.35 x the loop's time.  It also times crypto_many() beside a
thread that runs Python code all along, and how much of that call the other
thread ran: what the call's GIL releases (the transform of each chunk of
values) give other threads, while taking the values and making the results
holds it.

Run it with a Python that has orvikcrypto installed (python/; see
docs/python.md) and Debian's python3-pycryptodome and python3-cryptography.
Goals: 16 bytes at most 0.5 x the best peer's time, 1 MiB at most 0.9 x.
"""

import argparse
import gc
import os
import platform
import random
import statistics
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import orvikcrypto


# Each subject: a name, the whole job (a new cipher from the key, one call
# over the data, the result as bytes), and a factory for the cipher proper:
# one context keyed once, writing into a buffer made once.


def _cryptography_arc4():
    import cryptography
    from cryptography.hazmat.primitives.ciphers import Cipher
    try:
        # From cryptography 43 on RC4 lives with the other retired algorithms.
        from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.algorithms import ARC4

    def whole(data, key):
        return Cipher(ARC4(key), mode=None).encryptor().update(data)

    def reused(key, length):
        encryptor, out = Cipher(ARC4(key), mode=None).encryptor(), bytearray(length + 16)
        return lambda data: encryptor.update_into(data, out)

    return f"cryptography {cryptography.__version__}", whole, reused


def _pycryptodome_arc4():
    import Cryptodome
    from Cryptodome.Cipher import ARC4

    def whole(data, key):
        return ARC4.new(key).encrypt(data)

    def reused(key, length):
        # Its ARC4 takes no output buffer (3.11 has none); it keeps a
        # result allocation that the others are spared.
        cipher = ARC4.new(key)
        return cipher.encrypt

    return f"pycryptodome {Cryptodome.__version__}", whole, reused


def _orvikcrypto_reused(key, length):
    stream, out = orvikcrypto.Stream(key), bytearray(length)
    return lambda data: stream.transform_into(data, out)


PEERS = [_pycryptodome_arc4, _cryptography_arc4]

# (name, length, what our side calls, threads making calls at once).  The
# whole-job rows are the goals' measure; the last row shows the cipher
# proper, with the cost of a new context and a new result taken out.
WORKLOADS = [
    ("crypto/16", 16, orvikcrypto.crypto, 1),
    ("crypto/256", 256, orvikcrypto.crypto, 1),
    ("crypto_orvik/4096", 4096, orvikcrypto.crypto_orvik, 1),
    ("crypto_orvik/65536", 65536, orvikcrypto.crypto_orvik, 1),
    ("crypto_orvik/1048576", 1 << 20, orvikcrypto.crypto_orvik, 1),
    ("threads:4 crypto_orvik/1048576", 1 << 20, orvikcrypto.crypto_orvik, 4),
    ("reused context, into a buffer/1048576", 1 << 20, None, 1),
]

GOALS = {"crypto/16": 0.5, "crypto_orvik/1048576": 0.9}


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores; Python {platform.python_version()}"


def check_agreement(name, run):
    # A zero byte comes out as its keystream byte in our transform and in
    # plain RC4 alike: both must give the same keystream, or the peer is
    # not doing the same work.
    for length in (1, 16, 1000, 70000):
        key = random.Random(length).randbytes(16)
        zeros = bytes(length)
        if run(zeros, key) != orvikcrypto.crypto_orvik(zeros, key):
            sys.exit(f"python_bench: {name} disagrees with orvikcrypto on the keystream ({length} bytes)")


def calls_for(run, data, key, threads, min_seconds):
    """Calls per measurement so that one takes at least min_seconds."""
    calls = 1
    while True:
        if measure(run, data, key, threads, calls) * calls >= min_seconds * 1e9 or calls >= 1 << 22:
            return calls
        calls *= 2


def measure(run, data, key, threads, calls):
    """Nanoseconds per call, with `threads` threads making `calls` calls in all."""
    if threads == 1:
        start = time.perf_counter_ns()
        for _ in range(calls):
            run(data, key)
        return (time.perf_counter_ns() - start) / calls

    share = max(1, calls // threads)

    def work(_):
        for _ in range(share):
            run(data, key)

    with ThreadPoolExecutor(threads) as pool:
        start = time.perf_counter_ns()
        list(pool.map(work, range(threads)))
        elapsed = time.perf_counter_ns() - start
    return elapsed / (share * threads)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--min-time", type=float, default=0.05, help="seconds per measurement (default 0.05)")
    parser.add_argument("--markdown", help="also write the table to this file")
    parser.add_argument("--many", type=int, default=0, help="compare crypto_many() with a loop on this many values")
    parser.add_argument("--size", type=int, default=24, help="bytes per value with --many (default 24)")
    args = parser.parse_args()
    if args.many:
        compare_many(args.many, args.size, args.rounds)
        return

    peers = []
    for make in PEERS:
        name, whole, reused = make()
        check_agreement(name, whole)
        peers.append((name, whole, reused))

    rng = random.Random(20)
    key = rng.randbytes(16)
    cases = []
    for workload, length, ours, threads in WORKLOADS:
        data = bytes(rng.randrange(1, 256) for _ in range(length))  # a text: no zero byte
        if ours is None:
            made = [("orvikcrypto", _orvikcrypto_reused(key, length))]
            made += [(name, reused(key, length)) for name, _, reused in peers]
            subjects = [(name, lambda data, _key, call=call: call(data)) for name, call in made]
        else:
            subjects = [("orvikcrypto", ours)] + [(name, whole) for name, whole, _ in peers]
        calls = {name: calls_for(run, data, key, threads, args.min_time) for name, run in subjects}
        cases.append((workload, data, threads, subjects, calls))

    times = {(workload, name): [] for workload, _, _, subjects, _ in cases for name, _ in subjects}
    ratios = {workload: [] for workload, *_ in cases}
    gc.disable()
    try:
        for round_number in range(args.rounds):
            for workload, data, threads, subjects, calls in cases:
                shift = round_number % len(subjects)
                order = subjects[shift:] + subjects[:shift]
                this_round = {name: measure(run, data, key, threads, calls[name]) for name, run in order}
                for name, ns in this_round.items():
                    times[(workload, name)].append(ns)
                best_peer = min(ns for name, ns in this_round.items() if name != "orvikcrypto")
                ratios[workload].append(this_round["orvikcrypto"] / best_peer)
            print(f"round {round_number + 1} of {args.rounds}", file=sys.stderr)
    finally:
        gc.enable()

    lines = [
        f"| workload | orvikcrypto | {' | '.join(name for name, *_ in peers)} | ratio to the best peer "
        f"(median, min–max over {args.rounds} rounds) | goal |",
        "| --- | ---: | " + " | ".join("---:" for _ in peers) + " | --- | --- |",
    ]
    for workload, *_ in cases:
        ours = statistics.median(times[(workload, "orvikcrypto")])
        peer_cells = " | ".join(f"{_format_ns(statistics.median(times[(workload, name)]))}" for name, *_ in peers)
        ratio = ratios[workload]
        goal = GOALS.get(workload)
        goal_cell = "–" if goal is None else f"≤ {goal}: {'met' if statistics.median(ratio) <= goal else 'MISSED'}"
        lines.append(f"| {workload} | {_format_ns(ours)} | {peer_cells} | **{statistics.median(ratio):.2f}** "
                     f"({min(ratio):.2f}–{max(ratio):.2f}) | {goal_cell} |")
    lines.append("")
    lines.append(f"Times are medians per call. Machine: {machine()}.")
    table = "\n".join(lines)
    print(table)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(table + "\n")


def compare_many(count, size, rounds):
    rng = random.Random(24)
    key = rng.randbytes(16)
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    values = [bytes(rng.choice(alphabet) for _ in range(size)) for _ in range(count)]
    crypto, crypto_many = orvikcrypto.crypto, orvikcrypto.crypto_many

    def loop():
        return [crypto(value, key) for value in values]

    def many():
        return crypto_many(values, key)

    if loop() != many():
        sys.exit("crypto_many() does not give what a loop over crypto() gives")
    beside = BusyThread()

    def timed(call):
        started = time.perf_counter()
        call()
        return time.perf_counter() - started

    def many_beside_a_busy_thread():
        return beside.during(many)

    # Each subject gives its own time: the one beside a thread, only the call's.
    subjects = [("loop calling crypto()", lambda: timed(loop)), ("crypto_many()", lambda: timed(many)),
                ("crypto_many() beside a busy thread", many_beside_a_busy_thread)]
    times = {name: [] for name, _ in subjects}
    ratios = []
    gc.disable()
    try:
        for round_number in range(rounds):
            order = subjects if round_number % 2 == 0 else subjects[::-1]
            this_round = {}
            for name, run in order:
                this_round[name] = run()
            for name, seconds in this_round.items():
                times[name].append(seconds)
            ratios.append(this_round["crypto_many()"] / this_round["loop calling crypto()"])
    finally:
        gc.enable()
    print(f"{count} values of {size} bytes, 16-byte key, {rounds} rounds")
    for name, _ in subjects:
        print(f"  {name}: median {statistics.median(times[name]):.3f} s "
              f"(min {min(times[name]):.3f}, max {max(times[name]):.3f})")
    print(f"  crypto_many() / loop: median {statistics.median(ratios):.2f} "
          f"(min {min(ratios):.2f}, max {max(ratios):.2f}, round by round); goal <= 0.35")
    shares = beside.shares
    print(f"  the busy thread ran during crypto_many(): median {statistics.median(shares):.0%} of the call "
          f"(min {min(shares):.0%}, max {max(shares):.0%})")
    print(f"  machine: {machine()}; load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


class BusyThread:
    """A thread counting in a Python loop while a call runs, and the share
    of the call's time it got: it runs only while the call has let go of
    the GIL (and while the call waits to take it back), so the share is
    what the call leaves to the other threads of the process.  Its pace
    alone is measured next to each call, as the machine's load changes."""

    def __init__(self):
        self.shares = []

    def _counted_while(self, work):
        box = [0, True]  # the count, and whether to go on

        def count():
            while box[1]:
                box[0] += 1

        thread = threading.Thread(target=count)
        thread.start()
        time.sleep(0.001)  # under way; the count is read with the GIL held, so exactly
        first, started = box[0], time.perf_counter()
        work()
        seconds, counted = time.perf_counter() - started, box[0] - first
        box[1] = False
        thread.join()
        return counted, seconds

    def during(self, call):
        """Runs call beside the thread; the call's time in seconds."""
        alone, alone_seconds = self._counted_while(lambda: time.sleep(0.02))
        during, seconds = self._counted_while(call)
        self.shares.append(min(1.0, during / (alone / alone_seconds) / seconds))
        return seconds


def _format_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e4:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns:.0f} ns"


if __name__ == "__main__":
    main()
