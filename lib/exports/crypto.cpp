// SPDX-License-Identifier: MIT
// crypto: the transform for zero-terminated texts.
#include <cstring>

#include "exports/transform_call.h"
#include "orvikcrypto.h"

extern "C" ORVIKCRYPTO_API char* ORVIKCRYPTO_CALL crypto(const char* text, const void* key,
                                                        std::int32_t keyLength,
                                                        char** result) ORVIKCRYPTO_NOEXCEPT {
    return orvik::transformCall(text, [text] { return std::strlen(text); }, key, keyLength,
                                result);
}
