// SPDX-License-Identifier: MIT
// crypto_many() and crypto_orvik_many(): a list of values transformed at
// once on the library's batch path (cipher/batch.h), each value as its own
// crypto() or crypto_orvik() call transforms it; the key's keystream is
// drawn once a chunk.  Part of orvikcrypto_module.cpp's translation unit, included after
// the argument helpers (Buffer, readKey, takesArguments, bytesOf) it shares
// with the single calls, so that every value is read, and refused, in the
// same words; a refusal names the value's index too.
#ifndef ORVIKCRYPTO_PYTHON_TRANSFORM_MANY_H
#define ORVIKCRYPTO_PYTHON_TRANSFORM_MANY_H

#include <cstdio>
#include <new>

#include "cipher/batch.h"

namespace {

// Values are taken in chunks: each chunk's buffers are held, its results
// made, and then it is transformed with the GIL released.  A chunk bounds
// what is held at once (a Py_buffer is 80 bytes, and a million values would
// otherwise hold a million exports), and is long enough (some 40
// microseconds of work for short values, more for long ones) that giving up
// the GIL and taking it back, well under a microsecond, is lost in it.
constexpr Py_ssize_t kManyChunk = 4096;

struct ChunkState {
    Buffer inputs[kManyChunk];
    std::uint8_t* outputs[kManyChunk];
};

PyObject* transformManyArguments(const char* function, bool textForm, PyObject* const* args, Py_ssize_t nargs) {
    if (!takesArguments(function, nargs, 2)) {
        return nullptr;
    }
    // Any iterable; a list of its items is what is walked, so that a
    // generator is run once and the count is known.
    PyObject* values = PySequence_List(args[0]);
    if (values == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) != 0) {
            PyErr_Clear();
            raiseNamingType(PyExc_TypeError, "%s() %s must be an iterable of bytes-like objects, not '%U'",
                            function, "values", args[0]);
        }
        return nullptr;
    }
    Buffer key;
    const orvik::MaybeScheduleKey scheduleKey = readKey(args[1], function, key);
    const Py_ssize_t count = PyList_Size(values);
    PyObject* results = scheduleKey ? PyList_New(count) : nullptr;
    if (results == nullptr) {
        Py_DECREF(values);
        return nullptr;
    }

    // From Python's allocator, not a std::vector: the module is built
    // without exceptions, and a failed allocation must come back as
    // MemoryError, not end the process.
    void* memory = PyMem_Malloc(sizeof(ChunkState));
    if (memory == nullptr) {
        Py_DECREF(results);
        Py_DECREF(values);
        return PyErr_NoMemory();
    }
    ChunkState& state = *new (memory) ChunkState;
    const orvik::ScheduleKey batchKey = *scheduleKey;
    char name[40];
    bool failed = false;
    for (Py_ssize_t first = 0; first < count && !failed; first += kManyChunk) {
        const Py_ssize_t chunk = count - first < kManyChunk ? count - first : kManyChunk;
        Py_ssize_t taken = 0;
        for (; taken < chunk; ++taken) {
            PyObject* value = PyList_GetItem(values, first + taken);
            Buffer& input = state.inputs[taken];
            // bytes, what a list of values mostly holds, are read in place:
            // they cannot change, so they need no export, and the name for
            // a message is only formatted for the values that may need one.
            if (PyBytes_CheckExact(value) == 0 || !input.readBytes(value)) {
                std::snprintf(name, sizeof name, "values[%zd]", first + taken);
                if (!input.read(value, function, name)) {
                    break;
                }
            }
            const void* zero = textForm && input.size() != 0
                                   ? std::memchr(input.bytes(), 0, static_cast<std::size_t>(input.size()))
                                   : nullptr;
            if (zero != nullptr) {
                std::snprintf(name, sizeof name, "values[%zd]", first + taken);
                PyErr_Format(PyExc_ValueError,
                             "%s() %s has a zero byte at offset %zd, where the text form would end it; "
                             "use crypto_orvik_many() for data that holds zero bytes",
                             function, name,
                             static_cast<Py_ssize_t>(static_cast<const std::uint8_t*>(zero) - input.bytes()));
                input.release();
                break;
            }
            PyObject* result = PyBytes_FromStringAndSize(nullptr, input.size());
            if (result == nullptr) {
                input.release();
                break;
            }
            PyList_SetItem(results, first + taken, result);  // the list owns it from here
            state.outputs[taken] = bytesOf(result);
        }
        failed = taken != chunk;
        if (!failed) {
            // Only the chunk's own buffers and results are touched here, and
            // the buffers are held: a bytearray among them cannot be resized.
            Py_BEGIN_ALLOW_THREADS
            orvik::transformBatch(
                [&state, batchKey](std::size_t n) {
                    return orvik::BatchMessage{state.inputs[n].bytes(), state.outputs[n],
                                               static_cast<std::size_t>(state.inputs[n].size()), batchKey};
                },
                static_cast<std::size_t>(chunk), true);
            Py_END_ALLOW_THREADS
        }
        for (Py_ssize_t n = 0; n < taken; ++n) state.inputs[n].release();
    }
    state.~ChunkState();
    PyMem_Free(memory);
    Py_DECREF(values);
    if (failed) {
        Py_DECREF(results);
        return nullptr;
    }
    return results;
}

PyObject* cryptoMany(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) {
    return transformManyArguments("crypto_many", true, args, nargs);
}

PyObject* cryptoOrvikMany(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) {
    return transformManyArguments("crypto_orvik_many", false, args, nargs);
}

}  // namespace

#endif  // ORVIKCRYPTO_PYTHON_TRANSFORM_MANY_H
