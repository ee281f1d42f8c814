// SPDX-License-Identifier: MIT
// orvikcrypto_sqlite: the transform as SQL functions of a loadable SQLite
// extension.
//
//   orvik_crypto(X, KEY)                   X is a text: a zero byte in it is an error
//   orvik_crypto_bytes(X, KEY)             X is any bytes
//   orvik_encrypt_text(X, KEY, CODE_PAGE)  X a TEXT, kept in CODE_PAGE, encrypted: a BLOB
//   orvik_decrypt_text(X, KEY, CODE_PAGE)  X decrypted and read in CODE_PAGE: a TEXT
//
// X and KEY are TEXT (their UTF-8 bytes) or BLOB; the first two give a BLOB
// of X's length.  CODE_PAGE is WIN1252 or UTF8 (code_page.h): SQLite's
// TEXT is UTF-8, hosts keep theirs in a Windows code page.  NULL in any
// argument gives NULL; an empty key, an INTEGER or REAL argument, and a
// character the code page cannot hold are errors, which say where in the
// text, never the byte or character there: that is the secret's plaintext.  All are deterministic
// (usable in indexes and generated columns) and innocuous (usable from
// views and triggers with trusted_schema off): they read nothing but their
// arguments.
#include <sqlite3ext.h>

#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <cstring>
#include <new>

#include "cipher/schedule_key.h"
#include "cipher/secure_wipe.h"
#include "sql/key_cache.h"
#include "sql/sqlite/code_page.h"

SQLITE_EXTENSION_INIT1

namespace {

using orvik::sqlite::CodePage;
using orvik::sqlite::codePageNamed;
using orvik::sqlite::decodeUtf8;
using orvik::sqlite::encodeUtf8;
using orvik::sqlite::windows1252Byte;
using orvik::sqlite::windows1252CodePoint;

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

// Reports an error worded as printf would word it.
void fail(sqlite3_context* context, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* message = sqlite3_vmprintf(format, arguments);
    va_end(arguments);
    if (message == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_error(context, message, -1);
    sqlite3_free(message);
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int n = 0; n < argc; ++n) {
        if (sqlite3_value_type(argv[n]) == SQLITE_NULL) return true;
    }
    return false;
}

// The key's bytes, or false with the error reported.
bool keyBytes(sqlite3_context* context, sqlite3_value* value, const char* name, orvik::MaybeScheduleKey* key) {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (!argumentBytes(value, &bytes, &length)) {
        fail(context, "%s: KEY must be TEXT or BLOB", name);
        return false;
    }
    // A conversion to UTF-8 that ran out of memory leaves a null pointer.
    if (bytes == nullptr && length != 0) {
        sqlite3_result_error_nomem(context);
        return false;
    }
    *key = orvik::ScheduleKey::of(bytes, length);
    if (!*key) {
        fail(context, "%s: the key is empty", name);
        return false;
    }
    return true;
}

// What a call keeps of its key for the next row, as auxdata of the KEY
// argument, where KEY is a bound parameter: a constant of the statement,
// which SQLite keeps auxdata for.  It calls the destructor, which wipes
// the cache, when the statement has run to its end, is reset or finalized,
// or KEY is rebound.  Any other KEY runs uncached, as before there was a
// cache: a KEY from the rows, which changes from row to row, would pay for
// auxdata that SQLite drops after every call, and a KEY written into the
// statement is what docs/sql.md says not to do.  A key's first call sets
// only a mark, which costs no allocation of ours, so that a statement of
// one row (a lookup) does not pay for a cache it never uses; the second
// call makes the cache.  Null where no cache is to be had yet, or no
// memory for one.
constexpr int kKeyArgument = 1;
char seenOnce;  // the mark: its address, never its value

void dropKeyCache(void* memory) {
    auto* cache = static_cast<orvik::sql::KeyCache*>(memory);
    cache->~KeyCache();
    sqlite3_free(memory);
}

orvik::sql::KeyCache* keyCache(sqlite3_context* context, sqlite3_value* key) {
    if (!sqlite3_value_frombind(key)) return nullptr;
    void* kept = sqlite3_get_auxdata(context, kKeyArgument);
    if (kept == nullptr) {
        sqlite3_set_auxdata(context, kKeyArgument, &seenOnce, nullptr);
        return nullptr;
    }
    if (kept != &seenOnce) return static_cast<orvik::sql::KeyCache*>(kept);
    void* memory = sqlite3_malloc64(sizeof(orvik::sql::KeyCache));
    if (memory == nullptr) return nullptr;
    auto* cache = new (memory) orvik::sql::KeyCache;
    // On failure SQLite has already called the destructor.
    sqlite3_set_auxdata(context, kKeyArgument, cache, dropKeyCache);
    return static_cast<orvik::sql::KeyCache*>(sqlite3_get_auxdata(context, kKeyArgument));
}

// A result up to this many bytes is made in the call's frame and handed to
// SQLite to copy (SQLITE_TRANSIENT), which takes it into memory of its own
// connection without the global allocator's lock; the frame's copy is then
// wiped, since a decryption's result is a plaintext.
constexpr std::size_t kSmallValue = 256;

// The transform of input[0 .. length) into output under key, through the
// kept key where there is one.
void transformValue(sqlite3_context* context, sqlite3_value** argv, const std::uint8_t* input, std::size_t length,
                    orvik::ScheduleKey key, std::uint8_t* output) {
    if (orvik::sql::KeyCache* cache = keyCache(context, argv[kKeyArgument])) {
        cache->transform(input, length, key, output);
    } else {
        orvik::transformMessage(input, length, key, output);
    }
}

// The text export would stop at a zero byte and drop the rest without a
// word; a value has its length, so say what is there, and where such a
// value belongs.  False with the error reported.
bool refuseZeroByte(sqlite3_context* context, const std::uint8_t* bytes, std::size_t length, const char* name) {
    if (length == 0) return true;
    const void* zero = std::memchr(bytes, 0, length);
    if (zero == nullptr) return true;
    fail(context,
         "%s: X holds a zero byte at offset %lld, so it is no text a host encrypted with crypto(); "
         "orvik_crypto_bytes takes any bytes, as cryptoOrvik() does, but a zero byte does not come back from its "
         "round trip: it is encrypted to its keystream byte, which decrypts to itself",
         name, static_cast<long long>(static_cast<const std::uint8_t*>(zero) - bytes));
    return false;
}

// How many characters of an unknown code page name an error echoes: enough
// for the user to see what was given, too few for a key or a text passed in
// its place to land whole in a log.
constexpr std::size_t kEchoedCharacters = 24;

bool codePageArgument(sqlite3_context* context, sqlite3_value* value, const char* name, CodePage* codePage) {
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        fail(context, "%s: CODE_PAGE must be TEXT: 'WIN1252' or 'UTF8', the code pages this extension converts", name);
        return false;
    }
    const unsigned char* spelled = sqlite3_value_text(value);
    if (spelled == nullptr) {
        sqlite3_result_error_nomem(context);
        return false;
    }
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
    if (codePageNamed(spelled, length, codePage)) return true;
    // Cut between characters: a byte that continues one is taken with it.
    std::size_t cut = 0;
    for (std::size_t characters = 0; cut < length; ++cut) {
        if ((spelled[cut] & 0xc0) != 0x80 && characters++ == kEchoedCharacters) break;
    }
    fail(context, "%s: '%.*s%s' is no code page this extension converts: CODE_PAGE must be 'WIN1252' or 'UTF8'",
         name, static_cast<int>(cut), spelled, cut < length ? "..." : "");
    return false;
}

// What a function takes: X (TEXT only, or TEXT or BLOB), KEY, and, for the
// text functions, CODE_PAGE.
struct Signature {
    const char* name;
    bool textOnly;         // X must be TEXT: its characters are converted
    bool refusesZeroByte;  // X is, or decrypts to, a text of the text export
    bool hasCodePage;      // CODE_PAGE is the third argument
};

struct Arguments {
    const std::uint8_t* x = nullptr;
    std::size_t length = 0;
    orvik::MaybeScheduleKey key = orvik::ScheduleKey::of(nullptr, 0);  // none until fetched
    CodePage codePage = CodePage::utf8;
};

// Every function's arguments, checked in one order: X, CODE_PAGE, KEY, then
// X's zero bytes.  False where the call is already answered: NULL for a NULL
// argument (the result is left as it is), or the error reported.
bool fetchArguments(sqlite3_context* context, int argc, sqlite3_value** argv, const Signature& signature,
                    Arguments* arguments) {
    const char* name = signature.name;
    if (anyNull(argc, argv)) return false;
    if (signature.textOnly && sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        fail(context, "%s: X must be TEXT; orvik_crypto takes a text's bytes as a BLOB", name);
        return false;
    }
    if (!argumentBytes(argv[0], &arguments->x, &arguments->length)) {
        fail(context, "%s: X must be TEXT or BLOB", name);
        return false;
    }
    if (arguments->x == nullptr && arguments->length != 0) {
        sqlite3_result_error_nomem(context);
        return false;
    }
    if (signature.hasCodePage && !codePageArgument(context, argv[2], name, &arguments->codePage)) return false;
    if (!keyBytes(context, argv[1], name, &arguments->key)) return false;
    return !signature.refusesZeroByte || refuseZeroByte(context, arguments->x, arguments->length, name);
}

template <Form form>
void orvikCrypto(sqlite3_context* context, int argc, sqlite3_value** argv) {
    static constexpr Signature signature{form == Form::text ? "orvik_crypto" : "orvik_crypto_bytes", false,
                                         form == Form::text, false};
    Arguments arguments;
    if (!fetchArguments(context, argc, argv, signature, &arguments)) return;
    const std::size_t length = arguments.length;
    if (length == 0) {
        sqlite3_result_zeroblob(context, 0);  // an empty BLOB, not NULL
        return;
    }
    if (length <= kSmallValue) {
        std::uint8_t output[kSmallValue];
        transformValue(context, argv, arguments.x, length, *arguments.key, output);
        sqlite3_result_blob64(context, output, length, SQLITE_TRANSIENT);
        orvik::secureWipe(output, length);
        return;
    }
    auto* output = static_cast<std::uint8_t*>(sqlite3_malloc64(length));
    if (output == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    transformValue(context, argv, arguments.x, length, *arguments.key, output);
    sqlite3_result_blob64(context, output, length, sqlite3_free);
}

// orvik_encrypt_text(X, KEY, CODE_PAGE): X's characters in the code page,
// then the text form of the transform.
void orvikEncryptText(sqlite3_context* context, int argc, sqlite3_value** argv) {
    static constexpr Signature signature{"orvik_encrypt_text", true, true, true};
    const char* name = signature.name;
    Arguments arguments;
    if (!fetchArguments(context, argc, argv, signature, &arguments)) return;
    const std::uint8_t* text = arguments.x;
    const std::size_t length = arguments.length;
    // No code page here takes more bytes for a character than UTF-8 does.
    auto* output = static_cast<std::uint8_t*>(sqlite3_malloc64(length > 0 ? length : 1));
    if (output == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    std::size_t written = 0;
    long long character = 1;
    for (std::size_t at = 0, next = 0; at < length; at = next, ++character) {
        std::uint32_t codePoint = 0;
        if (!decodeUtf8(text, length, at, &codePoint, &next)) {
            fail(context, "%s: X is no UTF-8 text: offset %lld starts no character", name,
                 static_cast<long long>(at));
            sqlite3_free(output);
            return;
        }
        if (arguments.codePage == CodePage::utf8) {
            std::memcpy(output + written, text + at, next - at);
            written += next - at;
        } else if (!windows1252Byte(codePoint, output + written++)) {
            fail(context, "%s: code page WIN1252 cannot hold character %lld of the text", name, character);
            sqlite3_free(output);
            return;
        }
    }
    transformValue(context, argv, output, written, *arguments.key, output);
    sqlite3_result_blob64(context, output, written, sqlite3_free);
}

// orvik_decrypt_text(X, KEY, CODE_PAGE): the text form of the transform,
// then its bytes read in the code page, as a TEXT.
void orvikDecryptText(sqlite3_context* context, int argc, sqlite3_value** argv) {
    static constexpr Signature signature{"orvik_decrypt_text", false, true, true};
    Arguments arguments;
    if (!fetchArguments(context, argc, argv, signature, &arguments)) return;
    const CodePage codePage = arguments.codePage;
    const std::size_t length = arguments.length;
    std::uint8_t small[kSmallValue];
    auto* plain = length <= kSmallValue ? small : static_cast<std::uint8_t*>(sqlite3_malloc64(length));
    if (plain == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // Whichever way the call ends, the plaintext goes with it.
    const auto release = [&] {
        if (plain == small) {
            orvik::secureWipe(small, length);
        } else {
            sqlite3_free(plain);
        }
    };
    transformValue(context, argv, arguments.x, length, *arguments.key, plain);
    // The text's UTF-8 length, counted before anything is allocated for it,
    // so that a text takes only the memory it needs, and one over SQLite's
    // length limit is too big, not out of memory.
    std::size_t bad = length;
    std::size_t textLength = 0;
    if (codePage == CodePage::utf8) {
        for (std::size_t at = 0, next = 0; at < length; at = next) {
            std::uint32_t codePoint = 0;
            if (!decodeUtf8(plain, length, at, &codePoint, &next)) {
                bad = at;
                break;
            }
        }
        textLength = length;
    } else {
        std::uint8_t unused[4];
        for (std::size_t at = 0; at < length; ++at) {
            std::uint32_t codePoint = 0;
            if (!windows1252CodePoint(plain[at], &codePoint)) {
                bad = at;
                break;
            }
            textLength += encodeUtf8(codePoint, unused);
        }
    }
    if (bad < length) {
        fail(context,
             "%s: offset %lld of the decrypted text starts no character of code page %s "
             "(a wrong key, or a code page other than the one the text was written in, gives such bytes)",
             signature.name, static_cast<long long>(bad), codePage == CodePage::utf8 ? "UTF8" : "WIN1252");
        release();
        return;
    }
    const auto limit = static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
    if (textLength > limit) {
        release();
        sqlite3_result_error_toobig(context);
        return;
    }
    if (codePage == CodePage::utf8) {
        if (plain == small) {
            sqlite3_result_text64(context, reinterpret_cast<const char*>(plain), length, SQLITE_TRANSIENT, SQLITE_UTF8);
            release();
        } else {
            sqlite3_result_text64(context, reinterpret_cast<const char*>(plain), length, sqlite3_free, SQLITE_UTF8);
        }
        return;
    }
    std::uint8_t smallText[3 * kSmallValue];
    auto* text = textLength <= sizeof smallText ? smallText
                                                : static_cast<std::uint8_t*>(sqlite3_malloc64(textLength));
    if (text == nullptr) {
        release();
        sqlite3_result_error_nomem(context);
        return;
    }
    std::size_t written = 0;
    for (std::size_t at = 0; at < length; ++at) {
        std::uint32_t codePoint = 0;
        windows1252CodePoint(plain[at], &codePoint);  // every byte has one: checked above
        written += encodeUtf8(codePoint, text + written);
    }
    release();
    if (text == smallText) {
        sqlite3_result_text64(context, reinterpret_cast<const char*>(text), written, SQLITE_TRANSIENT, SQLITE_UTF8);
        orvik::secureWipe(smallText, written);
    } else {
        sqlite3_result_text64(context, reinterpret_cast<const char*>(text), written, sqlite3_free, SQLITE_UTF8);
    }
}

int registerFunctions(sqlite3* db, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Function {
        const char* name;
        int argc;
        void (*call)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Function functions[] = {
        {"orvik_crypto", 2, orvikCrypto<Form::text>},
        {"orvik_crypto_bytes", 2, orvikCrypto<Form::bytes>},
        {"orvik_encrypt_text", 3, orvikEncryptText},
        {"orvik_decrypt_text", 3, orvikDecryptText},
    };
    for (const Function& function : functions) {
        const int rc = sqlite3_create_function_v2(db, function.name, function.argc, flags, nullptr, function.call,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

// sqlite3_load_extension() without an entry point looks for
// sqlite3_extension_init, then for sqlite3_X_init with X the file name's
// letters, lower-cased, up to its first dot and after a leading "lib":
// orvikcrypto_sqlite.so gives sqlite3_orvikcryptosqlite_init.  Both are
// here: the first keeps a copy loadable under any name a packager gives
// it, the second is the name that setups which give the entry point use.
extern "C" __attribute__((visibility("default"))) int sqlite3_orvikcryptosqlite_init(
    sqlite3* db, char** /*errorMessage*/, const sqlite3_api_routines* api) {
    return registerFunctions(db, api);
}

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** /*errorMessage*/,
                                                                              const sqlite3_api_routines* api) {
    return registerFunctions(db, api);
}
