// SPDX-License-Identifier: MIT
// orvikcrypto._orvikcrypto: the transform for Python, built from the
// generator and buffer loops in cipher/, the code the shared library runs.
//
// Every bytes-like argument is read through the buffer protocol, and the
// export is held until the call returns: while it is held a bytearray cannot
// be resized or freed, so its pointer stays good with the GIL released.
// Nothing here keeps state between calls except a Stream's generator,
// which its own lock guards; every generator is wiped when it goes, as in
// the C functions.  With no state outside its objects the module loads into
// any number of interpreters, each with its own GIL, and runs without one.
//
// The source builds against the stable ABI (Py_LIMITED_API, set by
// python/setup.py) or the full API of one Python: the few macros that
// reach into an object's layout have their function forms below.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

// setup.py writes this header on each build from project()'s VERSION, and
// rewrites it only when the version changes, which rebuilds the module.
#include "orvikcrypto_version.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/transform.h"
#include "cipher/transform_message.h"

namespace {

// Inputs from this length on are transformed with the GIL released.  Letting
// go of it and taking it back costs about 0.1 us with no other thread
// waiting (measured: crypto_orvik on 8192 bytes against 8191, median of 41
// interleaved rounds, 1.01 x the time), and more with one: below 8 KiB the
// hand-over would be a growing share of a call that is over in microseconds.
constexpr Py_ssize_t kReleaseGilFrom = 8192;

// Raises `error` with `format`, which takes the function's name, the
// argument's, and last (as %U) the name of `object`'s type: the type's
// fields are out of reach of the stable ABI, its __name__ is not.
void raiseNamingType(PyObject* error, const char* format, const char* function, const char* name, PyObject* object) {
    PyObject* type = PyType_GetName(Py_TYPE(object));
    if (type != nullptr) {
        PyErr_Format(error, format, function, name, type);
        Py_DECREF(type);
    }
}

// Adds a note naming the argument to the exception being raised, where the
// error is not this module's own (a closed mmap's, a released view's, a
// failed allocation) and so its message cannot name it: the type, and code
// that catches it, stay as they are, and the traceback shows the argument.
void noteArgument(const char* function, const char* name) {
    const auto addNote = [function, name](PyObject* error) {
        PyObject* done = PyObject_CallMethod(error, "add_note", "(N)",
                                             PyUnicode_FromFormat("raised for %s() %s", function, name));
        if (done == nullptr) {
            PyErr_Clear();  // the error itself matters more than its note
        }
        Py_XDECREF(done);
    };
#if PY_VERSION_HEX >= 0x030C0000 && (!defined(Py_LIMITED_API) || Py_LIMITED_API >= 0x030C0000)
    PyObject* error = PyErr_GetRaisedException();
    if (error != nullptr) {
        addNote(error);
    }
    PyErr_SetRaisedException(error);
#else
    // 3.11's API has only the three-part form, which 3.12 deprecates.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    PyObject* type = nullptr;
    PyObject* error = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &error, &traceback);
    PyErr_NormalizeException(&type, &error, &traceback);
    if (error != nullptr) {
        addNote(error);
    }
    PyErr_Restore(type, error, traceback);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif
}

// A buffer export, released when the call that took it returns.
class Buffer {
public:
    Buffer() = default;
    ~Buffer() {
        if (view_.obj != nullptr) {
            PyBuffer_Release(&view_);
        }
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Takes the bytes of `object`; false with an exception set when it has
    // none.  A str gets its own message: the hosts' texts are in their code
    // page, so no encoding could be picked here without corrupting some.
    bool read(PyObject* object, const char* function, const char* name) {
        if (PyUnicode_Check(object) != 0) {
            PyErr_Format(PyExc_TypeError,
                         "%s() %s must be a bytes-like object, not str: encode it with the hosts' "
                         "code page first, for example %s.encode('cp1252')",
                         function, name, name);
            return false;
        }
        return take(object, function, name) && contiguous(object, function, name);
    }

    // The same for an output.  It is asked for without PyBUF_WRITABLE: an
    // exporter asked for a writable buffer it cannot give refuses in words
    // and a type of its own (bytes: BufferError), where its readonly flag
    // says the same plainly; and the protocol binds the flag, so a buffer
    // said to be writable is, whoever asked.
    bool write(PyObject* object, const char* function, const char* name) {
        if (!take(object, function, name)) {
            return false;
        }
        if (view_.readonly != 0) {
            raiseNamingType(PyExc_TypeError, "%s() %s must be a writable bytes-like object, not read-only '%U'",
                            function, name, object);
            return false;
        }
        return contiguous(object, function, name);
    }

    [[nodiscard]] const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(view_.buf); }
    [[nodiscard]] std::uint8_t* writableBytes() const { return static_cast<std::uint8_t*>(view_.buf); }
    [[nodiscard]] Py_ssize_t size() const { return view_.len; }

private:
    // Asks for the buffer in whatever layout it has (strides, sub-offsets),
    // so that an exporter refuses only for a reason of its own, a closed
    // mmap or a released view, and that error is the caller's to see.  A
    // layout the loops cannot take is then refused here, in one way for
    // every exporter, where each exporter would word and type it its own.
    bool take(PyObject* object, const char* function, const char* name) {
        if (PyObject_CheckBuffer(object) == 0) {
            raiseNamingType(PyExc_TypeError, "%s() %s must be a bytes-like object, not '%U'", function, name,
                            object);
            return false;
        }
        if (PyObject_GetBuffer(object, &view_, PyBUF_INDIRECT) != 0) {
            noteArgument(function, name);
            return false;
        }
        return true;
    }

    bool contiguous(PyObject* object, const char* function, const char* name) {
        if (PyBuffer_IsContiguous(&view_, 'C') != 0) {
            return true;
        }
        raiseNamingType(PyExc_BufferError, "%s() %s must be one contiguous buffer, not a strided view of '%U'",
                        function, name, object);
        return false;
    }

    Py_buffer view_{};
};

// The key in `object`, held in `key`, as the generator takes it; none, with
// the Python error set, where it is not a bytes-like object or is empty.
orvik::MaybeScheduleKey readKey(PyObject* object, const char* function, Buffer& key) {
    if (!key.read(object, function, "key")) {
        return orvik::ScheduleKey::of(nullptr, 0);
    }
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key.bytes(), static_cast<std::size_t>(key.size()));
    if (!scheduleKey) {
        // The schedule repeats the key across its table; an empty one
        // defines no keystream.
        PyErr_Format(PyExc_ValueError, "%s() key is empty: a key needs at least one byte", function);
    }
    return scheduleKey;
}

bool takesArguments(const char* function, Py_ssize_t given, Py_ssize_t expected) {
    if (given == expected) {
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s() takes exactly %zd argument%s (%zd given)", function, expected,
                 expected == 1 ? "" : "s", given);
    return false;
}

// Runs `work` with the GIL released when `length` is large enough to repay
// the hand-over.  `work` touches no Python object.
template <typename Work>
void runReleasingGil(Py_ssize_t length, Work work) {
    if (length < kReleaseGilFrom) {
        work();
        return;
    }
    Py_BEGIN_ALLOW_THREADS
    work();
    Py_END_ALLOW_THREADS
}

// Keys a fresh generator and transforms `length` bytes: one call of the C
// functions, minus their Result buffer.
void transformOnce(orvik::ScheduleKey key, const std::uint8_t* input, std::uint8_t* output, Py_ssize_t length) {
    orvik::transformMessage(input, static_cast<std::size_t>(length), key, output);
}

// The bytes of a bytes object this module has just made.
std::uint8_t* bytesOf(PyObject* bytes) {
#ifdef Py_LIMITED_API
    return reinterpret_cast<std::uint8_t*>(PyBytes_AsString(bytes));
#else
    return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
#endif
}

// crypto() and crypto_orvik(): the arguments, a result as long as the
// input, and one keyed transform, with the GIL released for a large input.
// The text form refuses a zero byte: the C function would end the text
// there and return the rest untouched and unseen, and here that is an
// error, not lost data.
PyObject* transformArguments(const char* function, const char* inputName, bool textForm, PyObject* const* args,
                             Py_ssize_t nargs) {
    Buffer input;
    Buffer key;
    if (!takesArguments(function, nargs, 2) || !input.read(args[0], function, inputName)) {
        return nullptr;
    }
    const orvik::MaybeScheduleKey scheduleKey = readKey(args[1], function, key);
    if (!scheduleKey) {
        return nullptr;
    }
    const Py_ssize_t length = input.size();
    PyObject* result = PyBytes_FromStringAndSize(nullptr, length);
    if (result == nullptr) {
        return nullptr;
    }
    const void* zero = nullptr;
    runReleasingGil(length, [&] {
        if (textForm && length != 0) {
            zero = std::memchr(input.bytes(), 0, static_cast<std::size_t>(length));
        }
        if (zero == nullptr) {
            transformOnce(*scheduleKey, input.bytes(), bytesOf(result), length);
        }
    });
    if (zero != nullptr) {
        Py_DECREF(result);
        PyErr_Format(PyExc_ValueError,
                     "crypto() text has a zero byte at offset %zd, where the text form would end it; "
                     "use crypto_orvik() for data that holds zero bytes",
                     static_cast<Py_ssize_t>(static_cast<const std::uint8_t*>(zero) - input.bytes()));
        return nullptr;
    }
    return result;
}

PyObject* crypto(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) {
    return transformArguments("crypto", "text", true, args, nargs);
}

PyObject* cryptoOrvik(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) {
    return transformArguments("crypto_orvik", "data", false, args, nargs);
}

}  // namespace

#include "transform_many.h"

namespace {

// Stream: one generator across calls, kept inside the object (a plain
// struct, as CPython lays its objects out).  `lock` makes each call's steps
// one unbroken run of the keystream, also when the call runs with the GIL
// released.
// NOLINTBEGIN(misc-non-private-member-variables-in-classes)
struct StreamObject {
    PyObject_HEAD
    PyThread_type_lock lock;
    bool keyed;
    alignas(orvik::KeyStream) unsigned char storage[sizeof(orvik::KeyStream)];

    orvik::KeyStream& keyStream() { return *std::launder(reinterpret_cast<orvik::KeyStream*>(storage)); }
};
// NOLINTEND(misc-non-private-member-variables-in-classes)

// Holds a Stream's lock.  A thread that finds it taken waits with the GIL
// released, since the holder may itself need the GIL back to finish.
class StreamLock {
public:
    explicit StreamLock(PyThread_type_lock lock) : lock_(lock) {
        if (PyThread_acquire_lock(lock_, NOWAIT_LOCK) == 0) {
            Py_BEGIN_ALLOW_THREADS
            PyThread_acquire_lock(lock_, WAIT_LOCK);
            Py_END_ALLOW_THREADS
        }
    }
    ~StreamLock() { PyThread_release_lock(lock_); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    PyThread_type_lock lock_;
};

// A Stream is keyed by __init__, once: a second __init__ would either
// silently keep the old keystream or restart a message half-way through, and
// it raises instead.  __new__ alone gives a Stream without a key, which
// refuses to transform.
PyObject* streamNew(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) {
    PyThread_type_lock lock = PyThread_allocate_lock();
    if (lock == nullptr) {
        return PyErr_NoMemory();
    }
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    auto* self = reinterpret_cast<StreamObject*>(alloc(type, 0));
    if (self == nullptr) {
        PyThread_free_lock(lock);
        return nullptr;
    }
    self->lock = lock;
    self->keyed = false;
    return reinterpret_cast<PyObject*>(self);
}

// The keyword refusals of Stream and its methods, worded as CPython words
// those of the module's functions ("orvikcrypto.crypto() takes no keyword
// arguments"); CPython itself would name a method by its class alone.
// False with TypeError set where `count` keywords were given.
bool takesNoKeywords(const char* function, Py_ssize_t count) {
    if (count == 0) {
        return true;
    }
    PyErr_Format(PyExc_TypeError, "orvikcrypto.%s() takes no keyword arguments", function);
    return false;
}

int streamInit(PyObject* object, PyObject* args, PyObject* kwargs) {
    auto* self = reinterpret_cast<StreamObject*>(object);
    if (!takesNoKeywords("Stream", kwargs == nullptr ? 0 : PyDict_Size(kwargs))) {
        return -1;
    }
    Buffer key;
    if (!takesArguments("Stream", PyTuple_Size(args), 1)) {
        return -1;
    }
    const orvik::MaybeScheduleKey scheduleKey = readKey(PyTuple_GetItem(args, 0), "Stream", key);
    if (!scheduleKey) {
        return -1;
    }
    StreamLock hold(self->lock);
    if (self->keyed) {
        PyErr_SetString(PyExc_TypeError,
                        "Stream.__init__() on a keyed Stream: its keystream cannot be restarted or re-keyed; "
                        "make a new Stream(key)");
        return -1;
    }
    new (self->storage) orvik::KeyStream(*scheduleKey);
    self->keyed = true;
    return 0;
}

// False with ValueError set for a Stream that __init__ never keyed.  Called
// with the Stream's lock held.
bool isKeyed(const StreamObject* self) {
    if (!self->keyed) {
        PyErr_SetString(PyExc_ValueError, "this Stream has no key: it was made by __new__ without __init__");
    }
    return self->keyed;
}

void streamDealloc(PyObject* object) {
    auto* self = reinterpret_cast<StreamObject*>(object);
    PyTypeObject* type = Py_TYPE(object);
    if (self->keyed) {
        self->keyStream().~KeyStream();  // wipes the state derived from the key
    }
    if (self->lock != nullptr) {
        PyThread_free_lock(self->lock);
    }
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(object);
    Py_DECREF(type);
}

PyObject* streamTransform(PyObject* object, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* self = reinterpret_cast<StreamObject*>(object);
    Buffer data;
    if (!takesNoKeywords("Stream.transform", kwnames == nullptr ? 0 : PyTuple_Size(kwnames)) ||
        !takesArguments("transform", nargs, 1) || !data.read(args[0], "transform", "data")) {
        return nullptr;
    }
    const Py_ssize_t length = data.size();
    PyObject* result = PyBytes_FromStringAndSize(nullptr, length);
    if (result == nullptr) {
        return nullptr;
    }
    StreamLock hold(self->lock);
    if (!isKeyed(self)) {
        Py_DECREF(result);
        return nullptr;
    }
    runReleasingGil(length, [&] {
        orvik::transform(self->keyStream(), data.bytes(), bytesOf(result), static_cast<std::size_t>(length));
    });
    return result;
}

PyObject* streamTransformInto(PyObject* object, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* self = reinterpret_cast<StreamObject*>(object);
    Buffer data;
    Buffer out;
    if (!takesNoKeywords("Stream.transform_into", kwnames == nullptr ? 0 : PyTuple_Size(kwnames)) ||
        !takesArguments("transform_into", nargs, 2) || !data.read(args[0], "transform_into", "data") ||
        !out.write(args[1], "transform_into", "out")) {
        return nullptr;
    }
    const Py_ssize_t length = data.size();
    if (out.size() < length) {
        PyErr_Format(PyExc_ValueError, "transform_into() out holds %zd bytes, fewer than the %zd of data",
                     out.size(), length);
        return nullptr;
    }
    // The loops take input and output as one buffer or as two apart; views
    // of one bytearray a few bytes apart are neither, so the input is
    // copied first.  The copy holds the caller's data and goes as the
    // keystream block does, wiped.
    const std::uint8_t* input = data.bytes();
    std::uint8_t* copy = nullptr;
    const auto in = reinterpret_cast<std::uintptr_t>(input);
    const auto to = reinterpret_cast<std::uintptr_t>(out.writableBytes());
    const auto span = static_cast<std::uintptr_t>(length);
    if (in != to && in < to + span && to < in + span) {
        copy = static_cast<std::uint8_t*>(PyMem_Malloc(static_cast<std::size_t>(length)));
        if (copy == nullptr) {
            return PyErr_NoMemory();
        }
        std::memcpy(copy, input, static_cast<std::size_t>(length));
        input = copy;
    }
    bool keyed = false;
    {
        StreamLock hold(self->lock);
        keyed = isKeyed(self);
        if (keyed) {
            runReleasingGil(length, [&] {
                orvik::transform(self->keyStream(), input, out.writableBytes(), static_cast<std::size_t>(length));
            });
        }
    }
    if (copy != nullptr) {
        orvik::secureWipe(copy, static_cast<std::size_t>(length));
        PyMem_Free(copy);
    }
    return keyed ? PyLong_FromSsize_t(length) : nullptr;
}

// METH_FASTCALL functions take a different signature from PyCFunction;
// the method table stores them as one, and Python calls them by the flag.
template <typename Function>
PyCFunction asMethod(Function function) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyMethodDef streamMethods[] = {
    {"transform", asMethod(streamTransform), METH_FASTCALL | METH_KEYWORDS,
     "transform($self, data, /)\n--\n\n"
     "Transform the next len(data) bytes of the message and return them.\n\n"
     "The keystream continues where the previous call stopped, so a message\n"
     "fed in pieces of any sizes comes out as crypto_orvik() gives it whole.\n"
     "Zero bytes are transformed like any other."},
    {"transform_into", asMethod(streamTransformInto), METH_FASTCALL | METH_KEYWORDS,
     "transform_into($self, data, out, /)\n--\n\n"
     "Transform the next len(data) bytes of the message into out.\n\n"
     "Writes len(data) bytes to the start of out, a writable bytes-like object\n"
     "at least that long, and returns that count.  data and out may be the\n"
     "same buffer, which transforms it in place."},
    {nullptr, nullptr, 0, nullptr},
};

const char kStreamDoc[] =
    "Stream(key, /)\n--\n\n"
    "One keystream across any number of calls.\n\n"
    "crypto() and crypto_orvik() key a fresh generator on every call; a Stream\n"
    "keys one from key and keeps it, so that a message can be transformed in\n"
    "pieces without holding all of it.  Only the first 256 key bytes count; an\n"
    "empty key raises ValueError.  A Stream is keyed once: __init__ again\n"
    "raises TypeError.  Threads may share a Stream: each call takes one\n"
    "unbroken run of the keystream, in whatever order the calls arrive.";

PyType_Slot streamSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(streamNew)},
    {Py_tp_init, reinterpret_cast<void*>(streamInit)},
    {Py_tp_dealloc, reinterpret_cast<void*>(streamDealloc)},
    {Py_tp_methods, streamMethods},
    {Py_tp_doc, const_cast<char*>(kStreamDoc)},
    {0, nullptr},
};

#ifdef Py_TPFLAGS_IMMUTABLETYPE
constexpr unsigned long kStreamFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
#else
constexpr unsigned long kStreamFlags = Py_TPFLAGS_DEFAULT;
#endif

PyType_Spec streamSpec = {"orvikcrypto.Stream", sizeof(StreamObject), 0, kStreamFlags, streamSlots};

PyMethodDef moduleMethods[] = {
    {"crypto", asMethod(crypto), METH_FASTCALL,
     "crypto(text, key, /)\n--\n\n"
     "Encrypt or decrypt a text, as the C function crypto() does.\n\n"
     "text and key are bytes-like.  The result has text's length and holds no\n"
     "zero byte, and crypto(crypto(text, key), key) == text.  A zero byte in\n"
     "text raises ValueError naming its offset (the C function would end the\n"
     "text there); a str raises TypeError: encode it with the hosts' code page.\n"
     "Only the first 256 key bytes count; an empty key raises ValueError."},
    {"crypto_orvik", asMethod(cryptoOrvik), METH_FASTCALL,
     "crypto_orvik(data, key, /)\n--\n\n"
     "Encrypt or decrypt any bytes, as the C function cryptoOrvik() does.\n\n"
     "data and key are bytes-like; data may hold zero bytes.  A data byte\n"
     "equal to its keystream byte is kept, any other is XORed with it.  A zero\n"
     "data byte comes out as its keystream byte, which a second call keeps:\n"
     "the call undoes itself only on data without zero bytes.  Only the first\n"
     "256 key bytes count; an empty key raises ValueError."},
    {"crypto_many", asMethod(cryptoMany), METH_FASTCALL,
     "crypto_many(values, key, /)\n--\n\n"
     "crypto(value, key) for every value of values, as a list.\n\n"
     "values is an iterable of bytes-like objects.  Each comes out exactly as\n"
     "its own crypto() call gives it, but the key's keystream is drawn once\n"
     "for many values, with the GIL released: much faster than a loop for\n"
     "many short values.  Each value is read as it is taken, so a generator\n"
     "may refill one buffer for every value.  A value crypto() would refuse\n"
     "raises the same error, naming its index (values[3]); nothing is returned\n"
     "then."},
    {"crypto_orvik_many", asMethod(cryptoOrvikMany), METH_FASTCALL,
     "crypto_orvik_many(values, key, /)\n--\n\n"
     "crypto_orvik(value, key) for every value of values, as a list.\n\n"
     "As crypto_many(), for values that may hold zero bytes."},
    {nullptr, nullptr, 0, nullptr},
};

// The functions are made here rather than listed in the module definition,
// so that they belong to "orvikcrypto", as the package presents them: that
// is the name CPython's own errors give them ("orvikcrypto.crypto() takes no
// keyword arguments"), and the one pickle looks them up by.
int addFunctions(PyObject* module) {
    PyObject* owner = PyUnicode_FromString("orvikcrypto");
    if (owner == nullptr) {
        return -1;
    }
    int status = 0;
    for (PyMethodDef* def = moduleMethods; def->ml_name != nullptr && status == 0; ++def) {
        PyObject* function = PyCFunction_NewEx(def, module, owner);
        status = function == nullptr ? -1 : PyModule_AddObjectRef(module, def->ml_name, function);
        Py_XDECREF(function);
    }
    Py_DECREF(owner);
    return status;
}

int moduleExec(PyObject* module) {
    if (addFunctions(module) < 0) {
        return -1;
    }
    // One Stream type for each module object, so that interpreters share
    // no object.
    PyObject* stream = PyType_FromSpec(&streamSpec);
    if (stream == nullptr) {
        return -1;
    }
    const int added = PyModule_AddObjectRef(module, "Stream", stream);
    Py_DECREF(stream);
    if (added < 0) {
        return -1;
    }
    return PyModule_AddStringConstant(module, "__version__", ORVIKCRYPTO_VERSION);
}

// What the module declares of itself, where the Python running it knows
// the declaration: that it loads into interpreters with a GIL of their own
// (3.12 on), and that it needs no GIL at all (3.13 on, free-threaded
// builds).  The stable-ABI build compiles against headers older than the
// first and runs on Pythons that have it, so the slots are chosen when the
// module loads; slot numbers and values are part of the stable ABI.  A
// module built for 3.13 or later has the headers for both.
#ifdef Py_mod_multiple_interpreters
constexpr int kMultipleInterpretersSlot = Py_mod_multiple_interpreters;
void* const kPerInterpreterGil = Py_MOD_PER_INTERPRETER_GIL_SUPPORTED;
#else
constexpr int kMultipleInterpretersSlot = 3;
void* const kPerInterpreterGil = reinterpret_cast<void*>(2);
#endif
constexpr unsigned long kFirstWithPerInterpreterGil = 0x030C0000;

PyModuleDef_Slot slotsBefore312[] = {
    {Py_mod_exec, reinterpret_cast<void*>(moduleExec)},
    {0, nullptr},
};

PyModuleDef_Slot slotsFrom312[] = {
    {Py_mod_exec, reinterpret_cast<void*>(moduleExec)},
    {kMultipleInterpretersSlot, kPerInterpreterGil},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

// Made once, by whichever interpreter imports the module first.
PyModuleDef& moduleDefinition() {
    static PyModuleDef definition = {
        PyModuleDef_HEAD_INIT,
        "orvikcrypto._orvikcrypto",
        "The compiled transform behind the orvikcrypto package.",
        0,
        nullptr,
        Py_Version >= kFirstWithPerInterpreterGil ? slotsFrom312 : slotsBefore312,
        nullptr,
        nullptr,
        nullptr,
    };
    return definition;
}

}  // namespace

// The name CPython looks for when it imports orvikcrypto._orvikcrypto.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
PyMODINIT_FUNC PyInit__orvikcrypto() { return PyModuleDef_Init(&moduleDefinition()); }
