// transformRecord: the one call both database extensions make per value.
//
// A database hands the extension a value as a pointer and a byte count and
// takes the result in memory it allocated itself (sqlite3_malloc64, palloc),
// so the extensions use the cipher directly rather than the exports and
// their operator-new Result buffers.  Nothing here allocates, throws or
// calls back into the database: a database's own error path (longjmp in
// PostgreSQL) never has a C++ frame to cross.
#ifndef ORVIKCRYPTO_SQL_COMMON_RECORD_TRANSFORM_H
#define ORVIKCRYPTO_SQL_COMMON_RECORD_TRANSFORM_H

#include <cstddef>
#include <cstdint>

#include "cipher/key_stream.h"
#include "cipher/transform.h"

namespace orvik {

// Writes the transform of input[0 .. length) under key[0 .. keyLength) to
// output[0 .. length); no closing zero.  Precondition: keyLength >= 1;
// output is either input itself or does not overlap it.
//
// Database values are counted in size_t (or wider) and the generator takes
// a 32-bit key length, but only the first 256 key bytes ever take part: the
// length is clamped before it is narrowed, so a key of any size keys the
// same schedule as its first 256 bytes and none is cut to a wrong length.
// The generator wipes its tables on the way out.
inline void transformRecord(const std::uint8_t* input, std::size_t length, const std::uint8_t* key,
                            std::size_t keyLength, std::uint8_t* output) noexcept {
    const auto used = static_cast<std::int32_t>(keyLength < 256 ? keyLength : 256);
    KeyStream keyStream(key, used);
    transform(keyStream, input, output, length);
}

}  // namespace orvik

#endif  // ORVIKCRYPTO_SQL_COMMON_RECORD_TRANSFORM_H
