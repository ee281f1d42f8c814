// SPDX-License-Identifier: MIT
// What the command line asks a run to do, checked and with the verb's
// defaults filled in.
#ifndef ORVIKCRYPTO_CLI_OPTIONS_H
#define ORVIKCRYPTO_CLI_OPTIONS_H

#include <string>
#include <vector>

#include "codec.h"
#include "escapes.h"
#include "fields.h"
#include "key.h"

namespace orvikcli {

struct Options {
    bool encrypt = true;
    std::string input = "-";
    std::string output = "-";
    Format inFormat = Format::raw;
    Format outFormat = Format::hex;
    bool bytes = false;           // the counted transform, zero bytes included
    bool allowZeroLoss = false;   // encrypt --bytes: zero bytes too, though they cannot come back
    bool force = false;
    bool noProgress = false;
    bool checkKey = false;        // decrypt: stop before writing when the first records are not text
    bool uppercase = false;       // hex output in capitals
    bool records = false;         // each line a record of its own
    FieldList fields;             // records: the fields transformed; none for the whole line
    char delimiter = '\t';
    unsigned codepage = 0;        // of texts shown on or typed at a Windows console; 0 for the system's ANSI one
    bool csv = false;             // records are CSV as RFC 4180 writes it
    bool quotesAreData = false;   // plain fields may hold quotes: the table is not quoted CSV
    bool header = false;          // the first record is copied as it is
    bool ragged = false;          // rows may hold other field counts than the header or the first row
    Escapes escapes = Escapes::none;  // fields are backslash-escaped as a database's text dump writes them
    bool ini = false;             // the input is an INI file, and --field names its keys
    std::vector<std::string> nulls;  // fields equal to one of these pass untouched
    bool keepGoing = false;       // a record that cannot be transformed goes to `rejects`
    std::string rejects;
    std::string knownValue;       // decrypt: a file holding one value's clear text, which some record must give
    KeyOptions key;
};

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_OPTIONS_H
