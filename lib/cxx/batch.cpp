// SPDX-License-Identifier: MIT
#include "orvikcrypto/batch.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "cipher/batch.h"

namespace orvikcrypto {

void transformEach(const Message* messages, std::size_t count, const void* key, std::size_t keyLength) {
    if (keyLength == 0) {
        throw std::invalid_argument("orvikcrypto::transformEach: the key is empty");
    }
    const orvik::ScheduleKey scheduleKey = *orvik::ScheduleKey::of(static_cast<const std::uint8_t*>(key), keyLength);
    const auto at = [messages, scheduleKey](std::size_t index) noexcept {
        const Message& message = messages[index];
        return orvik::BatchMessage{static_cast<const std::uint8_t*>(message.input),
                                   static_cast<std::uint8_t*>(message.output), message.length, scheduleKey};
    };
    orvik::transformBatch(at, count, true);
}

void transformEach(const KeyedMessage* messages, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        if (!orvik::ScheduleKey::of(static_cast<const std::uint8_t*>(messages[index].key), messages[index].keyLength)) {
            throw std::invalid_argument("orvikcrypto::transformEach: the key of message " + std::to_string(index) +
                                        " is empty");
        }
    }
    const auto at = [messages](std::size_t index) noexcept {
        const KeyedMessage& message = messages[index];
        return orvik::BatchMessage{static_cast<const std::uint8_t*>(message.input),
                                   static_cast<std::uint8_t*>(message.output), message.length,
                                   *orvik::ScheduleKey::of(static_cast<const std::uint8_t*>(message.key),
                                                           message.keyLength)};
    };
    orvik::transformBatch(at, count, false);
}

}  // namespace orvikcrypto
