// SPDX-License-Identifier: MIT
// make_cases: writes the table of records the SQL tests check the
// extensions against, with every expected value computed by the reference
// model (tests/support/reference_model.h, itself checked against RFC 6229
// and OpenSSL), never by the cipher the extensions are built from.
//
//   make_cases sqlite|postgres [SEED]   SQL on stdout
//
// The table: records(name, key, plain, expected, text_form).  text_form is
// 1 where plain holds no zero byte, so that the text form must accept it
// and agree with the counted form.  The random rows print their seed in
// the output's first line; pass it back to get the same table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/reference_model.h"

namespace {

using model::Bytes;

struct Row {
    std::string name;
    Bytes key;
    Bytes plain;
};

bool dialectIsSqlite = true;

std::string literal(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return dialectIsSqlite ? "x'" + hex + "'" : "'\\x" + hex + "'::bytea";
}

Bytes fromText(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes randomBytes(std::mt19937& rng, std::size_t count, int low = 0) {
    std::uniform_int_distribution<int> byte(low, 255);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
    return bytes;
}

// A fixture whose point is a fact about the keystream fails loudly when the
// fact does not hold, instead of quietly testing something else.
void require(bool premise, const char* what) {
    if (!premise) {
        std::fprintf(stderr, "make_cases: premise does not hold: %s\n", what);
        std::exit(1);
    }
}

// Names go between single quotes, so none may hold one.
std::string quoted(const std::string& name) {
    require(name.find('\'') == std::string::npos, "a row name holds no quote");
    return "'" + name + "'";
}

std::vector<Row> makeRows(std::mt19937& rng) {
    std::vector<Row> rows;
    rows.push_back({"one-byte key", {0x6b}, fromText("attack at dawn")});
    rows.push_back({"empty record", fromText("secret"), {}});

    // RFC 6229, key 0102030405: zeros come out as the published keystream,
    // from its first byte (none dropped).
    const Bytes rfcKey = {1, 2, 3, 4, 5};
    require(model::transform(Bytes(16, 0), rfcKey) ==
                Bytes({0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8}),
            "the model gives RFC 6229's keystream for key 0102030405");
    rows.push_back({"zeros give the RFC 6229 keystream (key 0102030405)", rfcKey, Bytes(16, 0)});

    {
        Bytes plain;
        for (int b = 0x80; b < 0x80 + 24; ++b) plain.push_back(static_cast<std::uint8_t>(b));
        rows.push_back({"bytes 0x80 and up in record and key", {0x80, 0xff, 0xc3, 0x9f}, plain});
    }
    {
        const Bytes key = randomBytes(rng, 16);
        const Bytes keystream = model::keystream(key, 24);
        Bytes plain = randomBytes(rng, 24, 1);
        require(keystream[5] != 0, "keystream byte 5 is not zero");
        plain[5] = keystream[5];
        require(model::transform(plain, key)[5] == plain[5], "a byte equal to its keystream byte is kept");
        rows.push_back({"record byte 5 equals its keystream byte", key, plain});
    }
    rows.push_back({"zeros inside a counted record", fromText("k3y"),
                    {'a', 0, 'b', 0, 0, 'c', 0xff, 0}});
    {
        // A key whose keystream has a zero among its first 24 bytes, found
        // by trying seeded random keys: the one place a zero comes out.
        Bytes key;
        std::size_t at = 24;
        while (at == 24) {
            key = randomBytes(rng, 8);
            const Bytes keystream = model::keystream(key, 24);
            for (at = 0; at < 24 && keystream[at] != 0; ++at) {
            }
        }
        Bytes plain = randomBytes(rng, 24, 1);
        plain[at] = 0;
        require(model::transform(plain, key)[at] == 0, "a zero over a zero keystream byte stays zero");
        rows.push_back({"zero over a zero keystream byte", key, plain});
    }
    {
        // Keys around the 256 bytes that take part: 255 wraps onto its first
        // byte, 256 fills the key table exactly, 257 and 300 must act as
        // their first 256 bytes.
        const Bytes key300 = randomBytes(rng, 300, 1);
        const Bytes plain = randomBytes(rng, 40, 1);
        for (std::size_t length : {255u, 256u, 257u, 300u}) {
            rows.push_back({"key of " + std::to_string(length) + " bytes",
                            Bytes(key300.begin(), key300.begin() + static_cast<std::ptrdiff_t>(length)), plain});
        }
        require(model::transform(plain, rows.back().key) == model::transform(plain, Bytes(key300.begin(), key300.begin() + 256)),
                "a 300-byte key acts as its first 256 bytes");
        require(model::transform(plain, rows[rows.size() - 4].key) != model::transform(plain, rows[rows.size() - 3].key),
                "the 255- and 256-byte keys give different records");
    }
    // Texts as hosts keep them, in their code page, for the text functions
    // in databases of every server encoding: "Grüße, 5 €" in Windows-1252
    // (€ is 0x80 there and in no Latin-1 database); "Grüße" alone, which
    // Latin-1 holds too; the first in UTF-8; "Пароль" in Windows-1251; and
    // 0x81, a byte Windows-1252 leaves without a character.
    rows.push_back({"Windows-1252 text", fromText("k3y"), {'G', 'r', 0xfc, 0xdf, 'e', ',', ' ', '5', ' ', 0x80}});
    rows.push_back({"Windows-1252 text without the euro sign", fromText("k3y"), {'G', 'r', 0xfc, 0xdf, 'e'}});
    rows.push_back({"UTF-8 text", fromText("k3y"),
                    {'G', 'r', 0xc3, 0xbc, 0xc3, 0x9f, 'e', ',', ' ', '5', ' ', 0xe2, 0x82, 0xac}});
    rows.push_back({"Windows-1251 text", fromText("k3y"), {0xcf, 0xe0, 0xf0, 0xee, 0xeb, 0xfc}});
    rows.push_back({"byte 0x81, no character of Windows-1252", fromText("k3y"), {'a', 0x81, 'b'}});
    rows.push_back({"1000-byte record, across 64-byte blocks", fromText("a key"), randomBytes(rng, 1000, 1)});
    // One key over records of many lengths, for a function that keeps its
    // key from row to row: up to and past the keystream a kept key has drawn
    // (in steps of 64 bytes), and past the 4096 bytes it draws at most; and
    // the same key one byte shorter, which is another key.
    {
        const Bytes key = fromText("one key for many rows");
        for (std::size_t length : {1u, 24u, 64u, 65u, 200u, 4096u, 4097u, 5000u}) {
            rows.push_back({"one key, " + std::to_string(length) + "-byte record", key, randomBytes(rng, length, 1)});
        }
        rows.push_back({"one key, shortened by a byte", Bytes(key.begin(), key.end() - 1), randomBytes(rng, 24, 1)});
    }
    for (int n = 1; n <= 12; ++n) {
        rows.push_back({"random 24-byte record " + std::to_string(n), randomBytes(rng, 4 + n * 3), randomBytes(rng, 24, 1)});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "sqlite") != 0 && std::strcmp(argv[1], "postgres") != 0)) {
        std::fprintf(stderr, "usage: make_cases sqlite|postgres [SEED]\n");
        return 2;
    }
    dialectIsSqlite = std::strcmp(argv[1], "sqlite") == 0;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 20261220ul;
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    const std::vector<Row> rows = makeRows(rng);

    std::printf("-- make_cases %s %lu: expected values from the reference model\n", argv[1], seed);
    const char* blob = dialectIsSqlite ? "BLOB" : "bytea";
    std::printf("CREATE TABLE records (name text PRIMARY KEY, key %s, plain %s, expected %s, text_form int);\n",
                blob, blob, blob);
    for (const Row& row : rows) {
        const bool textForm = std::memchr(row.plain.data(), 0, row.plain.size()) == nullptr;
        std::printf("INSERT INTO records VALUES (%s, %s, %s, %s, %d);\n", quoted(row.name).c_str(), literal(row.key).c_str(),
                    literal(row.plain).c_str(), literal(model::transform(row.plain, row.key)).c_str(),
                    textForm ? 1 : 0);
    }
    return 0;
}
