// SPDX-License-Identifier: MIT
// orvikcrypto_sqlite: the transform as two SQL functions of a loadable
// SQLite extension.
//
//   orvik_crypto(X, KEY)        X is a text: a zero byte in it is an error
//   orvik_crypto_bytes(X, KEY)  X is any bytes
//
// X and KEY are TEXT (their UTF-8 bytes) or BLOB; the result is a BLOB of
// X's length.  NULL in either argument gives NULL; an empty key, or an
// INTEGER or REAL argument, is an error.  Both are deterministic (usable in
// indexes and generated columns) and innocuous (usable from views and
// triggers with trusted_schema off): they read nothing but their arguments.
#include <sqlite3ext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/schedule_key.h"
#include "cipher/transform_message.h"

SQLITE_EXTENSION_INIT1

namespace {

enum class Form { text, bytes };

// The bytes of a TEXT or BLOB argument.  For TEXT, SQLite converts a UTF-16
// value to UTF-8 on request; the bytes are those of the UTF-8 form, which is
// how the value reads in the default database encoding.  Returns false for
// INTEGER and REAL, whose bytes would be a decimal rendering nobody stored.
bool argumentBytes(sqlite3_value* value, const std::uint8_t** bytes, std::size_t* length) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_TEXT:
        *bytes = sqlite3_value_text(value);
        break;
    case SQLITE_BLOB:
        *bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        break;
    default:
        return false;
    }
    // After the pointer, as SQLite asks: fetching it may convert the value.
    *length = static_cast<std::size_t>(sqlite3_value_bytes(value));
    return true;
}

template <Form form>
void orvikCrypto(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    constexpr const char* name = form == Form::text ? "orvik_crypto" : "orvik_crypto_bytes";
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        return;  // the result stays NULL
    }
    const std::uint8_t* input = nullptr;
    const std::uint8_t* key = nullptr;
    std::size_t length = 0;
    std::size_t keyLength = 0;
    if (!argumentBytes(argv[0], &input, &length) || !argumentBytes(argv[1], &key, &keyLength)) {
        char* message = sqlite3_mprintf("%s: X and KEY must be TEXT or BLOB", name);
        sqlite3_result_error(context, message != nullptr ? message : name, -1);
        sqlite3_free(message);
        return;
    }
    // A conversion to UTF-8 that ran out of memory leaves a null pointer.
    if ((input == nullptr && length != 0) || (key == nullptr && keyLength != 0)) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const orvik::MaybeScheduleKey scheduleKey = orvik::ScheduleKey::of(key, keyLength);
    if (!scheduleKey) {
        char* message = sqlite3_mprintf("%s: the key is empty", name);
        sqlite3_result_error(context, message != nullptr ? message : name, -1);
        sqlite3_free(message);
        return;
    }
    if (form == Form::text && length != 0) {
        // The text export would stop at this byte and drop the rest without
        // a word; a column value has its length, so say what is there.
        if (const void* zero = std::memchr(input, 0, length)) {
            char* message = sqlite3_mprintf(
                "orvik_crypto: X holds a zero byte at offset %lld; orvik_crypto_bytes takes any bytes",
                static_cast<long long>(static_cast<const std::uint8_t*>(zero) - input));
            sqlite3_result_error(context, message != nullptr ? message : name, -1);
            sqlite3_free(message);
            return;
        }
    }
    if (length == 0) {
        sqlite3_result_zeroblob(context, 0);  // an empty BLOB, not NULL
        return;
    }
    auto* output = static_cast<std::uint8_t*>(sqlite3_malloc64(length));
    if (output == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    orvik::transformMessage(input, length, *scheduleKey, output);
    sqlite3_result_blob64(context, output, length, sqlite3_free);
}

}  // namespace

// sqlite3_load_extension() without an entry point looks for
// sqlite3_extension_init, then for sqlite3_X_init with X the file name's
// letters, lower-cased, up to its first dot and after a leading "lib":
// orvikcrypto_sqlite.so gives sqlite3_orvikcryptosqlite_init.
extern "C" __attribute__((visibility("default"))) int sqlite3_orvikcryptosqlite_init(
    sqlite3* db, char** /*errorMessage*/, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "orvik_crypto", 2, flags, nullptr, orvikCrypto<Form::text>,
                                        nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function_v2(db, "orvik_crypto_bytes", 2, flags, nullptr,
                                        orvikCrypto<Form::bytes>, nullptr, nullptr, nullptr);
    }
    return rc;
}
