// SPDX-License-Identifier: MIT
// orvikcrypto: encrypts and decrypts files, streams and files of records
// with the module's transform, for people and scripts that hold data it
// wrote.  This file reads the command line; message.cpp and records.cpp
// do the work.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "entry.h"
#include "failure.h"
#include "files.h"
#include "message.h"
#include "options.h"
#include "records.h"
#include "terminal.h"

#ifndef ORVIKCRYPTO_VERSION
#error "the build passes the project version as ORVIKCRYPTO_VERSION"
#endif

namespace orvikcli {

namespace {

const char kVersion[] = "orvikcrypto " ORVIKCRYPTO_VERSION;

const char kFooter[] =
    "The key comes from --key-file, --key-env, or else a prompt when standard input is a terminal; "
    "never from the command line.\n"
    "Exit status: 0 done, 1 the work failed, 2 the command line is wrong.\n"
    "\n"
    "Examples:\n"
    "  orvikcrypto encrypt --key-file key notes.txt -o notes.hex\n"
    "  orvikcrypto decrypt --key-file key notes.hex\n"
    "  orvikcrypto decrypt --records --key-env ORVIK_KEY passwords.hex -o passwords.txt\n"
    "  orvikcrypto decrypt --records --field 3 --delimiter , --key-file key users.csv\n"
    "  orvikcrypto encrypt --bytes --out-format raw --key-file key < image.bin > image.enc\n"
    "See orvikcrypto(1) for the whole guide.";

// What the command line gave, as typed; turned into Options once checked.
struct Typed {
    std::string input = "-";
    std::string output = "-";
    std::string inFormat;  // empty: the verb's default
    std::string outFormat;
    std::string keyFormat = "text";
    std::string field;
    std::string delimiter;
    std::string codepage;
    Options options;
};

// The flags: none takes a value, and CLI11 would take --bytes=false.
const char* const kFlags[] = {"--bytes", "--allow-zero-loss", "--records", "--force", "--no-progress",
                              "--help", "--version"};

Format parseFormat(const std::string& option, const std::string& name, Format fallback) {
    if (name.empty()) return fallback;
    if (name == "raw") return Format::raw;
    if (name == "hex") return Format::hex;
    if (name == "base64") return Format::base64;
    throw UsageError(option + " takes raw, hex or base64, not '" + name + "'");
}

void addOptions(CLI::App& verb, Typed& typed, bool encrypt) {
    Options& options = typed.options;
    verb.set_help_flag("-h,--help", "show the options and some examples");
    verb.set_version_flag("--version", kVersion, "show the version");
    verb.add_option("FILE", typed.input, "input file; - or none for standard input")->type_name("");
    verb.add_option("-o,--output", typed.output, "output file; - or none for standard output. An existing "
                    "file is replaced whole when the run succeeds and keeps its mode and owner; a symbolic "
                    "link is written through; other hard links keep the old contents")
        ->option_text("FILE");
    verb.add_option("--in-format", typed.inFormat, "how the input is written: raw, hex or base64")
        ->option_text("FORMAT");
    verb.add_option("--out-format", typed.outFormat, "how to write the output: raw, hex or base64")
        ->option_text("FORMAT");
    verb.add_flag("--bytes", options.bytes,
                  std::string("transform every byte, zero bytes too (the counted transform, as cryptoOrvik()); "
                              "without it the input is a text and may hold no zero byte. A zero byte cannot "
                              "survive: encrypted it becomes its keystream byte, and decrypting gives that byte "
                              "back, not the zero") +
                      (encrypt ? ", so input holding one is refused (see --allow-zero-loss)"
                               : ", so zero bytes the data held before it was encrypted come out as keystream "
                                 "bytes here"));
    if (encrypt) {
        verb.add_flag("--allow-zero-loss", options.allowZeroLoss,
                      "with --bytes: encrypt input that holds zero bytes anyway, byte for byte as cryptoOrvik() "
                      "does, though no decrypt gives the zeros back");
    }
    verb.add_flag("--records", options.records,
                  "every line is a record of its own, with a fresh keystream, as one crypto() call per "
                  "record gives; written one record to a line, hex and base64 unwrapped");
    verb.add_option("--field", typed.field,
                    "with --records (implied): transform only field N, from 1, and keep the rest of the line")
        ->option_text("N");
    verb.add_option("--delimiter", typed.delimiter, "the character between fields for --field; tab by default")
        ->option_text("C");
    auto* keyFile = verb.add_option("--key-file", options.key.file,
                                    "read the key from FILE; - reads it from standard input when the input "
                                    "is a file")
                        ->option_text("FILE");
    auto* keyEnv = verb.add_option("--key-env", options.key.environment,
                                   "read the key from the environment variable NAME, its bytes as they stand")
                       ->option_text("NAME");
    keyFile->excludes(keyEnv);
    verb.add_option("--key-format", typed.keyFormat,
                    "text (the default): a key file's bytes less one final line end, so that "
                    "'echo secret > key' gives the key 'secret'; binary: every byte of the file; "
                    "hex: hex digits, white space ignored")
        ->option_text("FORMAT");
    verb.add_flag("-f,--force", options.force, "write raw binary output even to a terminal");
    verb.add_flag("--no-progress", options.noProgress, "show no progress bar");
    verb.add_option("--codepage", typed.codepage,
                    "on Windows: the code page of texts shown on the console and keys typed at its prompt "
                    "(the system's ANSI code page by default); files and pipes get the bytes unchanged. "
                    "Terminals elsewhere take the bytes as they are")
        ->option_text("N");
}

// CLI11's own words, said the tool's way.
std::string reword(const CLI::ParseError& error, const std::string& verb) {
    const std::string what = error.what();
    auto before = [&](const char* mark) { return what.substr(0, what.find(mark)); };
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && what.rfind("A subcommand", 0) == 0) {
        return "no command given; the commands are encrypt and decrypt";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        if (what.find(" missing") != std::string::npos) return before(":") + " needs a value";
        if (what.find("flag override") != std::string::npos) return before(" was") + " takes no value";
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        return before(" excludes") + " and" + what.substr(what.find(" excludes") + 9) + " cannot be given together";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::string extra = what.substr(what.find(": ") + 2);
        if (extra[0] == '-') return "'" + extra + "' is not an option of " + (verb.empty() ? "orvikcrypto" : verb);
        return "'" + extra + "' is one input too many: give one input file at most";
    }
    return what;
}

void refuseEmpty(const CLI::App& verb, const char* option, const std::string& value, const char* what) {
    if (verb.count(option) != 0 && value.empty()) {
        throw UsageError(std::string(option) + " needs " + what + ", not an empty name");
    }
}

void check(const CLI::App& verb, Typed& typed, const ClosedStreams& closed) {
    Options& options = typed.options;
    refuseEmpty(verb, "FILE", typed.input, "an input file name");
    refuseEmpty(verb, "--output", typed.output, "a file name");
    refuseEmpty(verb, "--key-file", options.key.file, "a file name");
    refuseEmpty(verb, "--key-env", options.key.environment, "a variable name");
    options.input = typed.input;
    options.output = typed.output;
    options.inFormat = parseFormat("--in-format", typed.inFormat, options.encrypt ? Format::raw : Format::hex);
    options.outFormat = parseFormat("--out-format", typed.outFormat, options.encrypt ? Format::hex : Format::raw);
    if (typed.keyFormat == "text") {
        options.key.format = KeyFormat::text;
    } else if (typed.keyFormat == "binary" || typed.keyFormat == "raw") {  // raw: its earlier name
        options.key.format = KeyFormat::binary;
    } else if (typed.keyFormat == "hex") {
        options.key.format = KeyFormat::hex;
    } else {
        throw UsageError("--key-format takes text, binary or hex, not '" + typed.keyFormat + "'");
    }
    if (options.allowZeroLoss && !options.bytes) {
        throw UsageError("--allow-zero-loss goes with --bytes: text mode refuses zero bytes whatever is given");
    }
    if (verb.count("--field") != 0) {
        const std::string& field = typed.field;
        if (field.empty() || field.size() > 6 || field.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(field) == 0) {
            throw UsageError("--field takes a field number from 1, not '" + field + "'");
        }
        options.field = std::stoul(field);
        options.records = true;
    }
    if (verb.count("--delimiter") != 0) {
        const std::string& delimiter = typed.delimiter;
        if (options.field == 0) throw UsageError("--delimiter goes with --field N");
        if (delimiter == "\\t" || delimiter == "tab") {
            options.delimiter = '\t';
        } else if (delimiter.size() == 1 && delimiter[0] != '\n' && delimiter[0] != '\r') {
            options.delimiter = delimiter[0];
        } else {
            throw UsageError("--delimiter takes one character (or \\t for a tab), not '" + delimiter + "'");
        }
    }
    if (verb.count("--codepage") != 0) {
        const std::string& codepage = typed.codepage;
        if (codepage.empty() || codepage.size() > 5 || codepage.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(codepage) == 0 || std::stoul(codepage) > 65535) {
            throw UsageError("--codepage takes a code page number from 1 to 65535, not '" + codepage + "'");
        }
        options.codepage = static_cast<unsigned>(std::stoul(codepage));
    }
    useHostCodePage(options.codepage);
    if (options.key.file == "-" && options.input == "-") {
        throw UsageError("--key-file - reads the key from standard input, so the input must be a file");
    }
    // A closed standard stream is the caller's doing, but it is no
    // misuse of the command line: exit 1.
    if (closed.input && (options.input == "-" || options.key.file == "-")) {
        throw Failure("standard input is closed; name the input file, or give it on standard input");
    }
    if (closed.output && options.output == "-") {
        throw Failure("standard output is closed; name an output file with -o FILE");
    }
    options.key.confirm = options.encrypt;
}

int run(int argc, char** argv) {
    // Before anything is opened: a key file must not become standard input.
    const ClosedStreams closed = occupyClosedStreams();
    CLI::App app{"Encrypts and decrypts data with the orvikcrypto transform (RC4 with the module's "
                 "combine rule), a whole input as one message or each line as a record. RC4 is a legacy "
                 "cipher: use this to read and write data already kept this way, not to protect new data.",
                 "orvikcrypto"};
    app.set_help_flag("-h,--help", "show the commands and some examples");
    app.set_version_flag("--version", kVersion, "show the version");
    app.require_subcommand(1, 1);
    // CLI11 on Windows would read "/tmp" as an option; the commands take
    // options the one way everywhere, and paths as they are typed.
    app.allow_windows_style_options(false);
    app.footer(kFooter);
    Typed typed;
    CLI::App* encrypt = app.add_subcommand("encrypt", "encrypt; reads raw text, writes hex by default");
    CLI::App* decrypt = app.add_subcommand("decrypt", "decrypt; reads hex, writes raw text by default");
    addOptions(*encrypt, typed, true);
    addOptions(*decrypt, typed, false);
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n];
        if (arg == "--") break;
        const std::size_t equals = arg.find('=');
        if (arg.rfind("--", 0) != 0 || equals == std::string::npos) continue;
        const std::string name = arg.substr(0, equals);
        if (std::find(std::begin(kFlags), std::end(kFlags), name) != std::end(kFlags)) {
            throw UsageError(name + " is a flag and takes no value ('" + arg + "')");
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        const std::string verb = encrypt->parsed() ? "encrypt" : decrypt->parsed() ? "decrypt" : "";
        std::string what = reword(error, verb);
        // CLI11 only says that a command is missing; a mistyped one is the
        // likelier case, and worth naming.
        if (verb.empty()) {
            for (int n = 1; n < argc; ++n) {
                if (argv[n][0] != '-') {
                    what = std::string("'") + argv[n] + "' is not a command; the commands are encrypt and decrypt";
                    break;
                }
            }
        }
        std::replace(what.begin(), what.end(), '\n', ' ');
        throw UsageError(what);
    }
    typed.options.encrypt = encrypt->parsed();
    check(typed.options.encrypt ? *encrypt : *decrypt, typed, closed);
    if (typed.options.records) {
        transformRecords(typed.options);
    } else {
        transformMessage(typed.options);
    }
    return 0;
}

}  // namespace

}  // namespace orvikcli

int orvikcli::runTool(int argc, char** argv) {
    try {
        return orvikcli::run(argc, argv);
    } catch (const orvikcli::UsageError& error) {
        std::cerr << "orvikcrypto: " << error.what() << " (see orvikcrypto --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "orvikcrypto: " << error.what() << "\n";
        return 1;
    }
}
