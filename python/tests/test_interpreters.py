# SPDX-License-Identifier: MIT
"""What the module declares of itself: it loads into interpreters that each
have their own GIL, and needs no GIL at all.  Each test runs where the
interpreter running it can check the declaration, and is skipped elsewhere."""

import os
import subprocess
import sys
import sysconfig
import textwrap

import pytest

import reference


def _isolated_interpreters():
    """The private module that makes interpreters with their own GIL, or None.

    Both create() calls make an isolated interpreter by default, one that
    imports an extension only if the extension declares that it may.  3.11
    has _xxsubinterpreters too, but its interpreters share one GIL and
    import any extension, so a test there could not fail.
    """
    if sys.version_info < (3, 12):
        return None
    for name in ("_interpreters", "_xxsubinterpreters"):  # 3.13 on; 3.12
        try:
            return __import__(name)
        except ImportError:
            pass
    return None


interpreters = _isolated_interpreters()
needs_interpreters = pytest.mark.skipif(interpreters is None,
                                        reason="this Python cannot make interpreters with their own GIL")


def _run_isolated(code):
    """Runs code in a new interpreter with its own GIL; the error it raised, or None."""
    interpreter = interpreters.create()
    try:
        script = f"import sys\nsys.path[:] = {sys.path!r}\n" + textwrap.dedent(code)
        try:
            # 3.13 returns what went wrong; 3.12 raises it.
            return interpreters.run_string(interpreter, script)
        except Exception as error:  # noqa: BLE001 - 3.12's RunFailedError, whatever it carries
            return error
    finally:
        interpreters.destroy(interpreter)


@needs_interpreters
def test_loads_and_runs_in_an_interpreter_with_its_own_gil():
    expected = reference.transform(b"attack at dawn", b"key")
    failure = _run_isolated(f"""
        import orvikcrypto
        assert orvikcrypto.crypto(b"attack at dawn", b"key") == {expected!r}
        stream = orvikcrypto.Stream(b"key")
        assert stream.transform(b"attack ") + stream.transform(b"at dawn") == {expected!r}
    """)
    assert failure is None, failure


@needs_interpreters
def test_an_isolated_interpreter_refuses_a_module_that_does_not_declare_it():
    # The check above means something only if such an interpreter refuses
    # a module without the declaration; CPython's test module made for
    # this is where the test suite is installed.
    pytest.importorskip("_testsinglephase")
    failure = _run_isolated("import _testsinglephase")
    # The refusal itself, as both 3.12's exception and 3.13's report word
    # it: any other ImportError (a path the new interpreter lacks, say)
    # would make the check above prove nothing.
    assert "module _testsinglephase does not support loading in subinterpreters" in str(failure), failure


@pytest.mark.skipif(not sysconfig.get_config_var("Py_GIL_DISABLED"),
                    reason="needs a free-threaded Python, whose import says whether a module needs the GIL")
def test_importing_it_leaves_a_free_threaded_python_without_a_gil():
    # A free-threaded Python turns the GIL on, with a RuntimeWarning, for
    # a module that does not declare that it runs without one.
    check = ("import sys, orvikcrypto\n"
             "assert orvikcrypto.crypto(b'a', b'k')\n"
             "sys.exit(1 if sys._is_gil_enabled() else 0)\n")
    environment = {name: value for name, value in os.environ.items() if name != "PYTHON_GIL"}
    done = subprocess.run([sys.executable, "-W", "error::RuntimeWarning", "-c", check], check=False,
                          capture_output=True, text=True, env=environment)
    assert done.returncode == 0, done.stderr
