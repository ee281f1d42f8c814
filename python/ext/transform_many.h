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

// Values are taken in chunks: each chunk's values are read and its results
// made, and then it is transformed with the GIL released.  A chunk bounds
// what is held at once, and is long enough (some 40 microseconds of work
// for short values, more for long ones) that giving up the GIL and taking
// it back, well under a microsecond, is lost in it.
constexpr Py_ssize_t kManyChunk = 4096;

// One chunk's messages.  A bytes value is read in place and held until the
// chunk is transformed; any other value was copied into its result when it
// was taken, and is transformed there.
struct ChunkState {
    const std::uint8_t* inputs[kManyChunk];
    std::uint8_t* outputs[kManyChunk];
    std::size_t lengths[kManyChunk];
    PyObject* held[kManyChunk];
};

// The values, one at a time.  A list or tuple is walked through a copy of
// its items, so that what runs while the GIL is released cannot change
// which objects they are, and its length sizes the results at once; any
// other iterable is pulled value by value, so that a generator runs only as
// far as the values taken.
class Values {
public:
    Values() = default;
    ~Values() {
        Py_XDECREF(items_);
        Py_XDECREF(iterator_);
    }
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    // False with an exception set where `iterable` is not one.
    bool open(PyObject* iterable) {
        if (PyList_CheckExact(iterable) != 0 || PyTuple_CheckExact(iterable) != 0) {
            items_ = PySequence_List(iterable);
            return items_ != nullptr;
        }
        iterator_ = PyObject_GetIter(iterable);
        return iterator_ != nullptr;
    }

    // The count where it is known ahead, else 0.
    [[nodiscard]] Py_ssize_t knownCount() const { return items_ != nullptr ? PyList_Size(items_) : 0; }

    // The next value (a new reference), or nullptr at the end (no exception
    // set) or where the iterator raised.
    PyObject* next() {
        if (items_ != nullptr) {
            if (taken_ == PyList_Size(items_)) {
                return nullptr;
            }
            PyObject* value = PyList_GetItem(items_, taken_++);
            Py_INCREF(value);
            return value;
        }
        return PyIter_Next(iterator_);
    }

private:
    PyObject* items_ = nullptr;
    PyObject* iterator_ = nullptr;
    Py_ssize_t taken_ = 0;
};

// Puts `result` (a new reference, which it takes) at `index` of `results`,
// which is either sized ahead or as long as `index`.
bool storeResult(PyObject* results, Py_ssize_t index, PyObject* result) {
    if (index < PyList_Size(results)) {
        PyList_SetItem(results, index, result);
        return true;
    }
    const int appended = PyList_Append(results, result);
    Py_DECREF(result);
    return appended == 0;
}

// Reads `value`, which is values[index], into slot `slot` of `state` and
// makes its result in `results`; false with the single call's error, naming
// the index, where it is refused.  A value other than bytes may change
// after it is taken (a generator refilling one bytearray is the common
// case), so its bytes are copied into its result here and now, and its
// buffer is let go at once.
bool takeValue(const char* function, bool textForm, PyObject* value, Py_ssize_t index, PyObject* results,
               ChunkState& state, Py_ssize_t slot) {
    char name[40];
    const char* data = nullptr;
    Py_ssize_t length = 0;
    const bool inPlace = PyBytes_CheckExact(value) != 0;
    Buffer buffer;
    if (inPlace) {
        char* bytes = nullptr;
        if (PyBytes_AsStringAndSize(value, &bytes, &length) != 0) {
            return false;
        }
        data = bytes;
    } else {
        std::snprintf(name, sizeof name, "values[%zd]", index);
        if (!buffer.read(value, function, name)) {
            return false;
        }
        data = reinterpret_cast<const char*>(buffer.bytes());
        length = buffer.size();
    }
    const void* zero = textForm && length != 0 ? std::memchr(data, 0, static_cast<std::size_t>(length)) : nullptr;
    if (zero != nullptr) {
        std::snprintf(name, sizeof name, "values[%zd]", index);
        PyErr_Format(PyExc_ValueError,
                     "%s() %s has a zero byte at offset %zd, where the text form would end it; "
                     "use crypto_orvik_many() for data that holds zero bytes",
                     function, name, static_cast<Py_ssize_t>(static_cast<const char*>(zero) - data));
        return false;
    }
    PyObject* result = PyBytes_FromStringAndSize(inPlace ? nullptr : data, length);
    if (result == nullptr) {
        std::snprintf(name, sizeof name, "values[%zd]", index);
        noteArgument(function, name);
        return false;
    }
    std::uint8_t* output = bytesOf(result);
    if (!storeResult(results, index, result)) {
        return false;
    }
    state.inputs[slot] = inPlace ? reinterpret_cast<const std::uint8_t*>(data) : output;
    state.outputs[slot] = output;
    state.lengths[slot] = static_cast<std::size_t>(length);
    if (inPlace) {
        Py_INCREF(value);
        state.held[slot] = value;
    }
    return true;
}

PyObject* transformManyArguments(const char* function, bool textForm, PyObject* const* args, Py_ssize_t nargs) {
    if (!takesArguments(function, nargs, 2)) {
        return nullptr;
    }
    Values values;
    if (!values.open(args[0])) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) != 0) {
            PyErr_Clear();
            raiseNamingType(PyExc_TypeError, "%s() %s must be an iterable of bytes-like objects, not '%U'",
                            function, "values", args[0]);
        }
        return nullptr;
    }
    Buffer key;
    const orvik::MaybeScheduleKey scheduleKey = readKey(args[1], function, key);
    PyObject* results = scheduleKey ? PyList_New(values.knownCount()) : nullptr;
    if (results == nullptr) {
        return nullptr;
    }

    // From Python's allocator, not a std::vector: the module is built
    // without exceptions, and a failed allocation must come back as
    // MemoryError, not end the process.
    void* memory = PyMem_Malloc(sizeof(ChunkState));
    if (memory == nullptr) {
        Py_DECREF(results);
        return PyErr_NoMemory();
    }
    auto& state = *new (memory) ChunkState;
    const orvik::ScheduleKey batchKey = *scheduleKey;
    bool failed = false;
    bool ended = false;
    for (Py_ssize_t first = 0; !ended && !failed; first += kManyChunk) {
        Py_ssize_t taken = 0;
        for (; taken < kManyChunk; ++taken) {
            state.held[taken] = nullptr;
            PyObject* value = values.next();
            if (value == nullptr) {
                failed = PyErr_Occurred() != nullptr;
                ended = true;
                break;
            }
            const bool took = takeValue(function, textForm, value, first + taken, results, state, taken);
            Py_DECREF(value);
            if (!took) {
                failed = true;
                break;
            }
        }
        if (!failed && taken != 0) {
            // Only the chunk's own inputs and results are touched here: the
            // bytes read in place are held and cannot change, the rest are
            // the results' own copies.
            Py_BEGIN_ALLOW_THREADS
            orvik::transformBatch(
                [&state, batchKey](std::size_t n) {
                    return orvik::BatchMessage{state.inputs[n], state.outputs[n], state.lengths[n], batchKey};
                },
                static_cast<std::size_t>(taken), true);
            Py_END_ALLOW_THREADS
        }
        for (Py_ssize_t n = 0; n < taken; ++n) {
            Py_XDECREF(state.held[n]);
        }
    }
    state.~ChunkState();
    PyMem_Free(memory);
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
