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
import sys
import unittest

from tool_cases import support
# Every area's cases in this module, so that unittest names them as
# Class.test and the shards below see them all.
from tool_cases.command_line import *  # noqa: F401,F403
from tool_cases.keys import *  # noqa: F401,F403
from tool_cases.outputs import *  # noqa: F401,F403
from tool_cases.records import *  # noqa: F401,F403
from tool_cases.tables import *  # noqa: F401,F403
from tool_cases.terminal import *  # noqa: F401,F403
from tool_cases.transform import *  # noqa: F401,F403
from tool_cases.windows import *  # noqa: F401,F403
from tool_cases.wrong_key import *  # noqa: F401,F403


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
    ARGS, rest = parser.parse_known_args(namespace=support.ARGS)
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
