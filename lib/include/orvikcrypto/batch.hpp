// SPDX-License-Identifier: MIT
// orvikcrypto/batch.hpp - many independent messages in one call
//
// crypto() and cryptoOrvik() key a fresh generator on every call, and the
// 256 steps of that key schedule are most of the time a short message
// takes.  transformEach() does the same job for a whole batch of messages
// (a column of passwords, the records of a file).  With one key for all,
// every message's keystream is the same bytes (the generator starts afresh
// from the key for each), so the batch draws them once and combines each
// message with them: a message then costs about what copying it does.
// With a key per message, each gets a generator of its own, one message
// after the other, as a loop of cryptoOrvik() calls would without their
// allocations: 24-byte messages take about 1,070 cycles each
// (bench/batch_bench.cpp), 1.5 times what eight generators interleaved
// took (measured when those were dropped: CHANGELOG.md).
//
//     std::vector<orvikcrypto::Message> messages;
//     for (auto& record : records)
//         messages.push_back({record.data(), record.data(), record.size()});
//     orvikcrypto::transformEach(messages.data(), messages.size(), key, keyLength);
//
// Every message comes out byte for byte as its own cryptoOrvik() call over
// it gives (without the closing zero: the caller owns the output); for a
// message without zero bytes that is also what crypto() gives for it as a
// text.  Encrypting and decrypting are the same call.
//
// The functions are C++ only and live in the static library (CMake target
// orvikcrypto::orvikcrypto_static, file liborvikcrypto.a); the shared
// library exports nothing but the two C functions.
#ifndef ORVIKCRYPTO_BATCH_HPP
#define ORVIKCRYPTO_BATCH_HPP

#include <cstddef>

namespace orvikcrypto {

// One message of a batch: `length` bytes at `input`, transformed into
// `length` bytes at `output`.  Zero bytes are transformed like any other.
// input and output may be the same buffer but must not otherwise overlap,
// and no message's output may overlap another message's input or output.
// A message of length 0 reads and writes nothing (either pointer may then be
// null).
struct Message {
    const void* input;
    void* output;
    std::size_t length;
};

// A message with a key of its own: only key[0 .. min(keyLength, 256) - 1]
// is read, as for the C functions.
//
// Every key, in either form, is read while the batch is transformed, so no
// key may overlap any message's output.
struct KeyedMessage {
    const void* input;
    void* output;
    std::size_t length;
    const void* key;
    std::size_t keyLength;
};

// Transforms messages[0 .. count), all with one key.  Throws
// std::invalid_argument for an empty key (keyLength 0), which defines no
// keystream, before any message is touched; otherwise throws nothing and
// allocates nothing.  The key is not referenced after the call.  Messages
// of up to 4096 bytes share the keystream; a longer one runs a generator
// of its own, as its cryptoOrvik() call would.
//
// Thread safety: the call shares nothing with other calls; any number of
// threads may transform batches at once, each with its own messages.  The
// generator's state and the shared keystream (about 6 KiB) live in the
// call's frame and are wiped before it returns.
void transformEach(const Message* messages, std::size_t count, const void* key, std::size_t keyLength);

// The same with a key per message, as if each had its own cryptoOrvik()
// call.  Throws std::invalid_argument, before any message is touched, if
// any key is empty; the message says the index of the first such.
void transformEach(const KeyedMessage* messages, std::size_t count);

}  // namespace orvikcrypto

#endif  // ORVIKCRYPTO_BATCH_HPP
