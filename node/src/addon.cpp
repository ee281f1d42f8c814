// SPDX-License-Identifier: MIT
// The native back end of the npm package: the library's own loops under
// N-API.  Arguments arrive checked by lib/api.cjs, which words every error;
// what is here only moves bytes, and wipes what held a key or a keystream.
#include <napi.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/batch.h"
#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/transform.h"
#include "cipher/transform_message.h"
#include "text.h"

namespace {

using orvik::node::CodePage;
using orvik::node::TextOutcome;

const std::uint8_t* bytesOf(const Napi::Uint8Array& array) { return array.Data(); }

orvik::ScheduleKey keyOf(const Napi::Uint8Array& key) {
    // lib/api.cjs refuses an empty key before it gets here.
    return *orvik::ScheduleKey::of(bytesOf(key), key.ByteLength());
}

// transform(input, key): a new Buffer, as one cryptoOrvik() call gives it.
Napi::Value Transform(const Napi::CallbackInfo& info) {
    const auto input = info[0].As<Napi::Uint8Array>();
    const auto key = info[1].As<Napi::Uint8Array>();
    auto result = Napi::Buffer<std::uint8_t>::New(info.Env(), input.ByteLength());
    orvik::transformMessage(bytesOf(input), input.ByteLength(), keyOf(key), result.Data());
    return result;
}

// transformAsync(buffer, key): transforms `buffer` in place on the libuv
// pool.  The caller hands over a copy it made at the call, so its own
// buffers are free again at once; the key is copied here for the same
// reason and wiped when the work is done.
class TransformWorker : public Napi::AsyncWorker {
public:
    TransformWorker(Napi::Env env, Napi::Buffer<std::uint8_t> buffer, const Napi::Uint8Array& key)
        : Napi::AsyncWorker(env, "orvikcrypto:transform"),
          deferred_(Napi::Promise::Deferred::New(env)),
          data_(buffer.Data()),
          length_(buffer.ByteLength()),
          keyLength_(key.ByteLength() < sizeof key_ ? key.ByteLength() : sizeof key_) {
        buffer_ = Napi::Persistent(buffer);
        std::memcpy(key_, bytesOf(key), keyLength_);
    }
    ~TransformWorker() override { orvik::secureWipe(key_, sizeof key_); }
    TransformWorker(const TransformWorker&) = delete;
    TransformWorker& operator=(const TransformWorker&) = delete;

    Napi::Promise Promise() const { return deferred_.Promise(); }
    void Execute() override { orvik::transformMessage(data_, length_, *orvik::ScheduleKey::of(key_, keyLength_), data_); }
    void OnOK() override { deferred_.Resolve(buffer_.Value()); }
    void OnError(const Napi::Error& error) override { deferred_.Reject(error.Value()); }

private:
    Napi::Promise::Deferred deferred_;
    Napi::Reference<Napi::Buffer<std::uint8_t>> buffer_;
    std::uint8_t* data_;
    std::size_t length_;
    std::uint8_t key_[256];  // only the first 256 bytes take part in the schedule
    std::size_t keyLength_;
};

Napi::Value TransformAsync(const Napi::CallbackInfo& info) {
    auto* worker = new TransformWorker(info.Env(), info[0].As<Napi::Buffer<std::uint8_t>>(),
                                       info[1].As<Napi::Uint8Array>());
    const Napi::Promise promise = worker->Promise();
    worker->Queue();
    return promise;
}

// many(values, key): one new Buffer holding every value's result end to
// end, each as its own call transforms it, on the one-key batch path;
// lib/api.cjs cuts it into a Buffer a value.
Napi::Value Many(const Napi::CallbackInfo& info) {
    const Napi::Env env = info.Env();
    const auto values = info[0].As<Napi::Array>();
    const auto key = info[1].As<Napi::Uint8Array>();
    const std::uint32_t count = values.Length();
    std::vector<Napi::Uint8Array> inputs;
    inputs.reserve(count);
    std::vector<std::size_t> offsets(count + 1);
    for (std::uint32_t n = 0; n < count; ++n) {
        inputs.push_back(values.Get(n).As<Napi::Uint8Array>());
        offsets[n + 1] = offsets[n] + inputs.back().ByteLength();
    }
    auto block = Napi::Buffer<std::uint8_t>::New(env, offsets[count]);
    std::uint8_t* outputs = block.Data();
    const orvik::ScheduleKey batchKey = keyOf(key);
    orvik::transformBatch(
        [&](std::size_t n) {
            return orvik::BatchMessage{bytesOf(inputs[n]), outputs + offsets[n], inputs[n].ByteLength(), batchKey};
        },
        count, true);
    return block;
}

// One keystream across calls (createTransform); wiped when collected or
// released, whichever comes first.
class Stream : public Napi::ObjectWrap<Stream> {
public:
    static Napi::Function Define(Napi::Env env) {
        return DefineClass(env, "Stream",
                           {InstanceMethod("transform", &Stream::TransformChunk),
                            InstanceMethod("release", &Stream::Release)});
    }
    explicit Stream(const Napi::CallbackInfo& info) : Napi::ObjectWrap<Stream>(info) {
        keyStream_ = new (std::nothrow) orvik::KeyStream(keyOf(info[0].As<Napi::Uint8Array>()));
        if (keyStream_ == nullptr) Napi::Error::New(info.Env(), "out of memory").ThrowAsJavaScriptException();
    }
    ~Stream() override { delete keyStream_; }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

private:
    Napi::Value TransformChunk(const Napi::CallbackInfo& info) {
        const auto chunk = info[0].As<Napi::Uint8Array>();
        if (keyStream_ == nullptr) {
            Napi::Error::New(info.Env(), "the stream has ended").ThrowAsJavaScriptException();
            return info.Env().Undefined();
        }
        auto result = Napi::Buffer<std::uint8_t>::New(info.Env(), chunk.ByteLength());
        orvik::transform(*keyStream_, bytesOf(chunk), result.Data(), chunk.ByteLength());
        return result;
    }
    Napi::Value Release(const Napi::CallbackInfo& info) {
        delete keyStream_;  // the destructor wipes the tables
        keyStream_ = nullptr;
        return info.Env().Undefined();
    }
    orvik::KeyStream* keyStream_ = nullptr;
};

// codePage(name): 0 (Windows-1252), 1 (UTF-8), or -1 for a name the SQL
// functions do not take either.
Napi::Value CodePageNamed(const Napi::CallbackInfo& info) {
    const std::string name = info[0].As<Napi::String>().Utf8Value();
    CodePage codePage;
    if (!orvik::sqlite::codePageNamed(reinterpret_cast<const unsigned char*>(name.data()), name.size(), &codePage)) {
        return Napi::Number::New(info.Env(), -1);
    }
    return Napi::Number::New(info.Env(), codePage == CodePage::utf8 ? 1 : 0);
}

CodePage codePageOf(const Napi::Value& value) {
    return value.As<Napi::Number>().Int32Value() == 1 ? CodePage::utf8 : CodePage::windows1252;
}

Napi::Value faultOf(Napi::Env env, const TextOutcome& outcome) {
    auto fault = Napi::Array::New(env, 2);
    fault.Set(0u, Napi::Number::New(env, static_cast<double>(outcome.fault)));
    fault.Set(1u, Napi::Number::New(env, static_cast<double>(outcome.at)));
    return fault;
}

// encode(codePage, string, refuseZero): a Buffer, or [fault, offset].
// The string's code units pass through a copy that is wiped after.
Napi::Value Encode(const Napi::CallbackInfo& info) {
    const Napi::Env env = info.Env();
    const CodePage codePage = codePageOf(info[0]);
    const napi_value string = info[1];
    const bool refuseZero = info[2].As<Napi::Boolean>().Value();
    std::size_t count = 0;
    if (napi_get_value_string_utf16(env, string, nullptr, 0, &count) != napi_ok) return env.Undefined();
    std::vector<char16_t> units(count + 1);
    napi_get_value_string_utf16(env, string, units.data(), units.size(), &count);
    std::vector<std::uint8_t> bytes(orvik::node::encodedRoom(codePage, count) + 1);
    const TextOutcome outcome = orvik::node::encodeUnits(codePage, units.data(), count, refuseZero, bytes.data());
    Napi::Value result = outcome.fault == orvik::node::TextFault::none
                             ? Napi::Value(Napi::Buffer<std::uint8_t>::Copy(env, bytes.data(), outcome.written))
                             : faultOf(env, outcome);
    orvik::secureWipe(units.data(), units.size() * sizeof(char16_t));
    orvik::secureWipe(bytes.data(), bytes.size());
    return result;
}

// decode(codePage, bytes): a string, or [fault, offset].
Napi::Value Decode(const Napi::CallbackInfo& info) {
    const Napi::Env env = info.Env();
    const CodePage codePage = codePageOf(info[0]);
    const auto bytes = info[1].As<Napi::Uint8Array>();
    std::vector<char16_t> units(bytes.ByteLength() + 1);
    const TextOutcome outcome = orvik::node::decodeBytes(codePage, bytesOf(bytes), bytes.ByteLength(), units.data());
    Napi::Value result = outcome.fault == orvik::node::TextFault::none
                             ? Napi::Value(Napi::String::New(env, units.data(), outcome.written))
                             : faultOf(env, outcome);
    orvik::secureWipe(units.data(), units.size() * sizeof(char16_t));
    return result;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
    exports.Set("transform", Napi::Function::New(env, Transform));
    exports.Set("transformAsync", Napi::Function::New(env, TransformAsync));
    exports.Set("many", Napi::Function::New(env, Many));
    exports.Set("Stream", Stream::Define(env));
    exports.Set("codePage", Napi::Function::New(env, CodePageNamed));
    exports.Set("encode", Napi::Function::New(env, Encode));
    exports.Set("decode", Napi::Function::New(env, Decode));
    return exports;
}

}  // namespace

NODE_API_MODULE(orvikcrypto, Init)
