#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Per-call time of the stable-ABI build of the module against the build for one Python.

Both builds are loaded into one process from the folders given, and each
round times every workload on both, the order alternating; each round's
figure is the stable-ABI build's time over the other's, so that a noisy,
shared machine moves both sides of a ratio alike.

    cd python
    ORVIKCRYPTO_STABLE_ABI=1 python3 setup.py build_ext -b ABI3_DIR -t TEMP1
    ORVIKCRYPTO_STABLE_ABI=0 python3 setup.py build_ext -b VERSION_DIR -t TEMP2
    python3 ../bench/python_abi_bench.py ABI3_DIR VERSION_DIR [--rounds N]

The stable-ABI build is the default while it costs at most 10 % at 16 bytes,
where a call's time is nearly all argument handling (docs/python.md).
"""

import argparse
import gc
import importlib.machinery
import importlib.util
import os
import platform
import random
import statistics
import sys
import time
from pathlib import Path


def load(folder, expected_suffix):
    """The module built into folder, loaded under its own name but kept out of sys.modules."""
    found = sorted(Path(folder).glob("orvikcrypto/_orvikcrypto*.so"))
    if len(found) != 1 or expected_suffix not in found[0].name:
        sys.exit(f"python_abi_bench: want one {expected_suffix} module in {folder}/orvikcrypto, found {found}")
    loader = importlib.machinery.ExtensionFileLoader("orvikcrypto._orvikcrypto", str(found[0]))
    load_plan = importlib.util.spec_from_file_location("orvikcrypto._orvikcrypto", found[0], loader=loader)
    module = importlib.util.module_from_spec(load_plan)
    load_plan.loader.exec_module(module)
    return module


def workloads(module, rng):
    """(name, a call with its arguments bound) for one build."""
    key = rng.randbytes(16)
    short = bytes(rng.randrange(1, 256) for _ in range(16))
    long = bytes(rng.randrange(1, 256) for _ in range(4096))
    stream, out = module.Stream(key), bytearray(16)
    return [
        ("crypto/16", lambda: module.crypto(short, key)),
        ("crypto_orvik/16", lambda: module.crypto_orvik(short, key)),
        ("Stream.transform/16", lambda: stream.transform(short)),
        ("Stream.transform_into/16", lambda: stream.transform_into(short, out)),
        ("crypto_orvik/4096", lambda: module.crypto_orvik(long, key)),
    ]


def measure(call, calls):
    start = time.perf_counter_ns()
    for _ in range(calls):
        call()
    return (time.perf_counter_ns() - start) / calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("abi3", help="folder the stable-ABI build was built into (build_ext -b)")
    parser.add_argument("version_specific", help="folder the build for this Python was built into")
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--calls", type=int, default=20000, help="calls per measurement")
    args = parser.parse_args()

    builds = {"abi3": load(args.abi3, ".abi3."), "version-specific": load(args.version_specific, ".cpython-")}
    subjects = {name: workloads(module, random.Random(21)) for name, module in builds.items()}
    for (label, abi3_call), (_, own_call) in zip(subjects["abi3"], subjects["version-specific"]):
        if label.startswith("crypto") and abi3_call() != own_call():
            sys.exit(f"python_abi_bench: the builds disagree on {label}")

    labels = [label for label, _ in subjects["abi3"]]
    times = {(name, label): [] for name in builds for label in labels}
    ratios = {label: [] for label in labels}
    gc.disable()
    try:
        for round_number in range(args.rounds):
            order = list(builds) if round_number % 2 == 0 else list(reversed(builds))
            for index, label in enumerate(labels):
                this_round = {name: measure(subjects[name][index][1], args.calls) for name in order}
                for name, ns in this_round.items():
                    times[(name, label)].append(ns)
                ratios[label].append(this_round["abi3"] / this_round["version-specific"])
    finally:
        gc.enable()

    print(f"| call | abi3 | version-specific | abi3 / version-specific (median, min–max over {args.rounds} rounds) |")
    print("| --- | ---: | ---: | --- |")
    for label in labels:
        ratio = ratios[label]
        print(f"| {label} | {statistics.median(times[('abi3', label)]):.0f} ns "
              f"| {statistics.median(times[('version-specific', label)]):.0f} ns "
              f"| **{statistics.median(ratio):.3f}** ({min(ratio):.3f}–{max(ratio):.3f}) |")
    print()
    print(f"Times are medians per call. Python {platform.python_version()}, {os.cpu_count()} cores; "
          f"load average {' '.join(f'{load:.1f}' for load in os.getloadavg())}.")


if __name__ == "__main__":
    main()
