// SPDX-License-Identifier: MIT
// What the command line asks a run to do, checked and with the verb's
// defaults filled in.
#ifndef ORVIKCRYPTO_CLI_OPTIONS_H
#define ORVIKCRYPTO_CLI_OPTIONS_H

#include <cstddef>
#include <string>

#include "codec.h"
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
    bool records = false;         // each line a record of its own
    std::size_t field = 0;        // records: the field transformed, from 1; 0 for the whole line
    char delimiter = '\t';
    unsigned codepage = 0;        // of texts shown on or typed at a Windows console; 0 for the system's ANSI one
    KeyOptions key;
};

// "hex" for messages.
const char* formatName(Format format);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_OPTIONS_H
