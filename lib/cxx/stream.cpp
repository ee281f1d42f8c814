// SPDX-License-Identifier: MIT
#include "orvikcrypto/stream.hpp"

#include <cstdint>
#include <stdexcept>

#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/transform.h"

namespace orvikcrypto {

// The generator is kept behind a pointer so that the public header needs
// nothing from cipher/, and a change of the generator's layout changes no
// consumer's object code.
struct Stream::State {
    orvik::KeyStream keyStream;  // wipes itself when the state goes
};

namespace {

orvik::ScheduleKey nonEmptyKey(const void* key, std::size_t keyLength) {
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(static_cast<const std::uint8_t*>(key), keyLength);
    if (!scheduleKey) {
        throw std::invalid_argument("orvikcrypto::Stream: the key is empty");
    }
    return *scheduleKey;
}

}  // namespace

// The generator is built in place: a KeyStream is neither copied nor moved.
Stream::Stream(const void* key, std::size_t keyLength)
    : state_(new State{orvik::KeyStream(nonEmptyKey(key, keyLength))}) {}

Stream::~Stream() = default;
Stream::Stream(Stream&& other) noexcept = default;
Stream& Stream::operator=(Stream&& other) noexcept = default;

void Stream::transform(const void* input, void* output, std::size_t length) noexcept {
    orvik::transform(state_->keyStream, static_cast<const std::uint8_t*>(input),
                     static_cast<std::uint8_t*>(output), length);
}

}  // namespace orvikcrypto
