// SPDX-License-Identifier: MIT
// The WebAssembly back end: the same core as the native addon, built for
// wasm32 with the portable loops, behind a few plain exports that
// lib/wasm_backend.cjs calls.  It imports nothing, so a page can
// instantiate it without a WASI host.  Every block that held a key, a text
// or a keystream is wiped before it goes back to the allocator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "cipher/batch.h"
#include "cipher/key_stream.h"
#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "cipher/transform.h"
#include "cipher/transform_message.h"
#include "text.h"

#define ORVIK_EXPORT(name) extern "C" __attribute__((export_name(#name)))

using orvik::node::CodePage;

namespace {

CodePage codePageOf(std::int32_t number) { return number == 1 ? CodePage::utf8 : CodePage::windows1252; }

void storeOutcome(const orvik::node::TextOutcome& outcome, std::uint32_t* into) {
    into[0] = static_cast<std::uint32_t>(outcome.fault);
    into[1] = static_cast<std::uint32_t>(outcome.at);
    into[2] = static_cast<std::uint32_t>(outcome.written);
}

}  // namespace

ORVIK_EXPORT(orvik_alloc) void* orvikAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

ORVIK_EXPORT(orvik_release) void orvikRelease(void* block, std::size_t size) {
    if (block == nullptr) return;
    orvik::secureWipe(block, size);
    std::free(block);
}

// 0 for an empty key (the caller refuses it first), 1 when done.
ORVIK_EXPORT(orvik_transform)
int orvikTransform(const std::uint8_t* input, std::size_t length, const std::uint8_t* key, std::size_t keyLength,
                   std::uint8_t* output) {
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key, keyLength);
    if (!scheduleKey) return 0;
    orvik::transformMessage(input, length, *scheduleKey, output);
    return 1;
}

// values laid end to end in inputs, value n from offsets[n] to
// offsets[n + 1]; the results at the same offsets in outputs.
ORVIK_EXPORT(orvik_many)
int orvikMany(const std::uint8_t* inputs, const std::uint32_t* offsets, std::size_t count, const std::uint8_t* key,
              std::size_t keyLength, std::uint8_t* outputs) {
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key, keyLength);
    if (!scheduleKey) return 0;
    const orvik::ScheduleKey batchKey = *scheduleKey;
    orvik::transformBatch(
        [&](std::size_t n) {
            return orvik::BatchMessage{inputs + offsets[n], outputs + offsets[n], offsets[n + 1] - offsets[n],
                                       batchKey};
        },
        count, true);
    return 1;
}

ORVIK_EXPORT(orvik_stream_new) orvik::KeyStream* orvikStreamNew(const std::uint8_t* key, std::size_t keyLength) {
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key, keyLength);
    if (!scheduleKey) return nullptr;
    return new (std::nothrow) orvik::KeyStream(*scheduleKey);
}

ORVIK_EXPORT(orvik_stream_transform)
void orvikStreamTransform(orvik::KeyStream* stream, const std::uint8_t* input, std::uint8_t* output,
                          std::size_t length) {
    orvik::transform(*stream, input, output, length);
}

ORVIK_EXPORT(orvik_stream_release) void orvikStreamRelease(orvik::KeyStream* stream) { delete stream; }

ORVIK_EXPORT(orvik_code_page) int orvikCodePage(const unsigned char* name, std::size_t length) {
    CodePage codePage;
    if (!orvik::sqlite::codePageNamed(name, length, &codePage)) return -1;
    return codePage == CodePage::utf8 ? 1 : 0;
}

ORVIK_EXPORT(orvik_encode_room) std::size_t orvikEncodeRoom(std::int32_t codePage, std::size_t count) {
    return orvik::node::encodedRoom(codePageOf(codePage), count);
}

ORVIK_EXPORT(orvik_encode)
void orvikEncode(std::int32_t codePage, const char16_t* units, std::size_t count, int refuseZero, std::uint8_t* out,
                 std::uint32_t* outcome) {
    storeOutcome(orvik::node::encodeUnits(codePageOf(codePage), units, count, refuseZero != 0, out), outcome);
}

ORVIK_EXPORT(orvik_decode)
void orvikDecode(std::int32_t codePage, const std::uint8_t* bytes, std::size_t count, char16_t* out,
                 std::uint32_t* outcome) {
    storeOutcome(orvik::node::decodeBytes(codePageOf(codePage), bytes, count, out), outcome);
}
