// SPDX-License-Identifier: MIT
// orvikcrypto/stream.hpp - the transform spread over any number of calls
//
// crypto() and cryptoOrvik() key a fresh generator on every call, so each
// call is a whole message.  orvikcrypto::Stream keeps one generator across
// calls instead: feeding a message to transform() in pieces of any sizes
// gives exactly the bytes that one cryptoOrvik() call over the whole message
// gives, without holding the message in memory.
//
//     orvikcrypto::Stream stream(key, keyLength);
//     while ((n = read(in, buffer, sizeof buffer)) > 0) {
//         stream.transform(buffer, buffer, n);
//         write(out, buffer, n);
//     }
//
// The class is C++ only and lives in the static library (CMake target
// orvikcrypto::orvikcrypto_static, file liborvikcrypto.a); the shared
// library exports nothing but the two C functions.
//
// As with the C functions, encrypting and decrypting are the same transform,
// and only the first 256 key bytes take part.  For a message without zero
// bytes the outcome is also what crypto() gives for it as a text.
#ifndef ORVIKCRYPTO_STREAM_HPP
#define ORVIKCRYPTO_STREAM_HPP

#include <cstddef>
#include <memory>

namespace orvikcrypto {

class Stream {
public:
    // Keys the generator from key[0 .. min(keyLength, 256) - 1]; the key is
    // not referenced afterwards.  Throws std::invalid_argument for an empty
    // key (keyLength 0), which defines no keystream, and std::bad_alloc.
    Stream(const void* key, std::size_t keyLength);

    // Wipes the generator's state, which is derived from the key.
    ~Stream();

    // Moving hands the position in the keystream over; the moved-from
    // stream may only be destroyed or assigned to.
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&& other) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Transforms the next `length` bytes of the message from `input` into
    // `output`, continuing the keystream where the previous call stopped.
    // Zero bytes are transformed like any other.  input and output may be
    // the same buffer but must not otherwise overlap.
    void transform(const void* input, void* output, std::size_t length) noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvikcrypto

#endif  // ORVIKCRYPTO_STREAM_HPP
