# SPDX-License-Identifier: MIT
"""Calls from many threads at once, with the GIL released under them."""

import random
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import orvikcrypto
import reference

THREADS = 8
LARGE = 40000  # well over the length from which the GIL is released


def test_concurrent_calls_each_give_their_own_result():
    # Every thread its own key, all of them at once, each call long enough
    # to run with the GIL released.
    rng = random.Random(8)
    jobs = []
    for n in range(THREADS):
        key = bytes(rng.randrange(256) for _ in range(n + 1))
        data = bytes(rng.randrange(1, 256) for _ in range(LARGE))
        jobs.append((data, key, reference.transform(data, key)))

    def run(job):
        data, key, expected = job
        for _ in range(10):
            assert orvikcrypto.crypto_orvik(data, key) == expected
            assert orvikcrypto.crypto(data, key) == expected
            stream = orvikcrypto.Stream(key)
            assert stream.transform(data[:LARGE // 2]) + stream.transform(data[LARGE // 2:]) == expected
        return True

    with ThreadPoolExecutor(THREADS) as pool:
        assert all(pool.map(run, jobs * 2))


def test_a_shared_stream_hands_each_call_one_unbroken_run():
    # Zero bytes come out as their keystream bytes, so each output is a run
    # of the keystream.  Calls racing on one Stream may come in any order,
    # but the runs must tile the keystream: none lost, repeated or torn.
    # A race shows only now and then, so it is run a few times over.
    key, size, calls = b"shared", 9000, 6
    keystream = reference.keystream(key, THREADS * calls * size)
    runs = {keystream[start:start + size]: start for start in range(0, len(keystream), size)}
    assert len(runs) == THREADS * calls

    for _ in range(8):
        stream = orvikcrypto.Stream(key)
        barrier = threading.Barrier(THREADS)

        def run(n):
            barrier.wait()
            outs = []
            for call in range(calls):
                if (n + call) % 2:
                    outs.append(stream.transform(bytes(size)))
                else:
                    out = bytearray(size)
                    stream.transform_into(bytes(size), out)
                    outs.append(bytes(out))
            return outs

        with ThreadPoolExecutor(THREADS) as pool:
            outs = [out for thread_outs in pool.map(run, range(THREADS)) for out in thread_outs]
        assert all(out in runs for out in outs), "a call's output is no run of the keystream"
        assert sorted(runs[out] for out in outs) == sorted(runs.values())


def _free_buffer():
    return bytearray(b"\x01") * (32 << 20)


CALLS = {
    # name: (the call, given two large buffers; how many of them it reads or writes)
    "crypto": (lambda buffers: orvikcrypto.crypto(buffers[0], b"k"), 1),
    "crypto_orvik, a large key too": (lambda buffers: orvikcrypto.crypto_orvik(buffers[0], buffers[1]), 2),
    "Stream.transform": (lambda buffers: orvikcrypto.Stream(b"k").transform(buffers[0]), 1),
    "Stream.transform_into": (lambda buffers: orvikcrypto.Stream(b"k").transform_into(buffers[0], buffers[1]), 2),
}


@pytest.mark.parametrize("call, held", CALLS.values(), ids=CALLS.keys())
def test_a_large_call_releases_the_gil_and_holds_its_buffers(call, held):
    # With a switch interval far longer than the test, this thread keeps the
    # GIL until it lets go of it itself.  A second thread, woken just before
    # the call, can then only run during it if the call released the GIL;
    # when it does, it tries to resize the buffers the call is reading and
    # writing, which must fail while the call holds their exports.  One run
    # of the second thread inside the call is proof; a loaded machine may
    # wake it late, so a few attempts are allowed.
    saw_call_running, resize_errors = [], []
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        for _ in range(5):
            buffers = [_free_buffer(), _free_buffer()]
            finished, ready, go = [], threading.Event(), threading.Lock()
            go.acquire()

            def meddle():
                ready.set()
                with go:
                    running = not finished
                saw_call_running.append(running)
                if running:
                    for buffer in buffers[:held]:
                        try:
                            buffer.append(0)
                        except BufferError:
                            resize_errors.append(True)
                        else:
                            resize_errors.append(False)

            other = threading.Thread(target=meddle)
            other.start()
            ready.wait()
            go.release()
            call(buffers)
            finished.append(True)
            other.join()
            if saw_call_running[-1]:
                break
    finally:
        sys.setswitchinterval(previous)
    assert any(saw_call_running), "no other thread ran during a 32 MiB call: the GIL was held"
    assert resize_errors and all(resize_errors), "a buffer could be resized while the call was using it"
