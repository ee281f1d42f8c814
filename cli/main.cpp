// SPDX-License-Identifier: MIT
// orvikcrypto: encrypts and decrypts files, streams and files of records
// with the module's transform, for people and scripts that hold data it
// wrote.  This file reads the command line; message.cpp and records.cpp
// do the work.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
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

// Turns the command line into one Options value and starts the transform it asks for; runTool is
// the way in and makes exit statuses of exceptions. Inside it, run has CLI11 fill a single Typed
// that both verbs share, then check and its helpers turn the typed strings into Options, refuse
// combinations that contradict each other, and only then does transformRecords or transformStream
// get the result. Order matters: closed standard streams are occupied first, options.encrypt is
// set before check because default formats hang on it, and the formats are settled before
// checkTable reads them. Misuse leaves as UsageError, with CLI11's own errors reworded on the way.
const char kVersion[] = "orvikcrypto " ORVIKCRYPTO_VERSION;

// Each system's help speaks of its own files, consoles and guides.
#ifdef _WIN32
const char kKeySources[] =
    "The key comes from --key-file, --key-env, or else a prompt on the console (also when standard input is "
    "redirected); never from the command line.\n";
const char kGuide[] = "docs\\tool.md and docs\\windows.md beside orvikcrypto.exe are the whole guide.";
const char kNewFile[] = "lets in its owner alone";
const char kReplacedOutput[] = "keeps its ACL and attributes";
// Empty rather than absent, so that the help of -o can append it on both systems without an #ifdef
// of its own.
const char kLinks[] = "";
const char kTerminal[] = "console";
#else
// The text must end in a newline: kFooter puts "Exit status" straight after it.
const char kKeySources[] =
    "The key comes from --key-file, --key-env, or else a prompt on the terminal (the controlling one "
    "when standard input is redirected); never from the command line.\n";
const char kGuide[] = "See orvikcrypto(1) for the whole guide.";
const char kNewFile[] = "has mode 0600";
const char kReplacedOutput[] = "keeps its mode, owner, extended attributes and ACL";
const char kLinks[] = "; a symbolic link is written through; other hard links keep the old contents";
// Completes sentences in kFooter and in the help of --force, so it has to read well after "no" and
// after "a".
const char kTerminal[] = "terminal";
#endif

// Built before main: an allocation failing there ends the tool as it would in main.
const std::string kFooter = std::string(kKeySources) +  // NOLINT(cert-err58-cpp)
    "Exit status: 0 done, 1 the work failed, 2 the command line is wrong (no key named with no " + kTerminal +
    " to ask on among them).\n"
    "\n"
    "Examples:\n"
    "  orvikcrypto encrypt --key-file key notes.txt -o notes.hex\n"
    "  orvikcrypto decrypt --key-file key notes.hex\n"
    "  orvikcrypto decrypt --records --key-env ORVIK_KEY passwords.hex -o passwords.txt\n"
    "  orvikcrypto decrypt --field 3 --key-file key users.tsv\n"
    "  orvikcrypto encrypt --csv --header --field password --null NULL --key-file key users.csv -o out.csv\n"
    "  orvikcrypto decrypt --records --known-value my-password --key-file key passwords.hex -o passwords.txt\n"
    "  orvikcrypto decrypt --bytes --in-format base64 --out-format raw --key-file key blob.b64 -o blob.bin\n" +
    kGuide;

// What the command line gave, as typed; turned into Options once checked.
struct Typed {
    // CLI11 writes a member only when its option is given, so these initial values are the
    // defaults. "-" stands for standard input here and standard output below.
    std::string input = "-";
    std::string output = "-";
    std::string inFormat;  // empty: the verb's default
    std::string outFormat;
    std::string keyFormat = "text";
    // Kept as text until checkTable hands it to parseFieldList.
    std::string field;
    // No default is set here, since it depends on --csv; checkTable picks the tab or the comma.
    std::string delimiter;
    // Text and not a number, so that check can test the digits and the range itself and answer
    // "12x" in the tool's own words.
    std::string codepage;
    std::string escapes;
    // Flags and plain strings are bound straight to members of this; the rest is filled in by
    // check and checkTable and should not be read before they have run.
    Options options;
};

// The flags: none takes a value, and CLI11 would take --bytes=false.
const char* const kFlags[] = {"--bytes",     "--allow-zero-loss", "--records",     "--csv",
                              "--header",    "--quotes-are-data", "--keep-going",  "--uppercase",
                              "--check-key", "--force",           "--no-progress", "--help",
                              "--version",   "--ragged",          "--ini"};

// An option that was not given arrives here as an empty name and takes the fallback, so encrypt
// without --in-format gets Format::raw. Names are matched exactly: "HEX" is refused. `option`
// serves only the message.
Format parseFormat(const std::string& option, const std::string& name, Format fallback) {
    if (name.empty()) return fallback;
    if (name == "raw") return Format::raw;
    if (name == "hex") return Format::hex;
    if (name == "base64") return Format::base64;
    throw UsageError(option + " takes raw, hex or base64, not '" + name + "'");
}

// Called once for each verb with the same `typed`. CLI11 keeps references to its members and
// writes them during parse, so `typed` must outlive the parse; only the options of the verb on the
// command line are written, so the two sets do not disturb each other. `encrypt` decides which
// options exist at all, and one that belongs to the other verb ends as an ExtrasError.
void addOptions(CLI::App& verb, Typed& typed, bool encrypt) {
    Options& options = typed.options;
    verb.set_help_flag("-h,--help", "show the options and some examples");
    verb.set_version_flag("--version", kVersion, "show the version");
    // A name without dashes makes this positional; check later asks for it by the same name,
    // "FILE". The empty type name keeps CLI11 from printing a type beside it in the help.
    verb.add_option("FILE", typed.input, "input file; - or none for standard input")->type_name("");
    verb.add_option("-o,--output", typed.output, std::string("output file; - or none for standard output. An "
                    "existing file is replaced whole when the run succeeds and ") + kReplacedOutput +
                    "; one that decrypt creates " + kNewFile + kLinks)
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
    // Registered for encrypt alone, so decrypt answers --allow-zero-loss with "is not an option of
    // decrypt".
    if (encrypt) {
        verb.add_flag("--allow-zero-loss", options.allowZeroLoss,
                      "with --bytes: encrypt input that holds zero bytes anyway, byte for byte as cryptoOrvik() "
                      "does, though no decrypt gives the zeros back");
    }
    verb.add_flag("--uppercase", options.uppercase, "write hex output in capitals, as many hosts keep it "
                  "(hex input is read in either case)");
    // These two exist for decrypt alone. Code that asks verb.count() for one of them must first
    // know that the verb is decrypt, because CLI11 throws when asked for a name it does not know.
    if (!encrypt) {
        verb.add_flag("--check-key", options.checkKey,
                      "decrypt the first 16 records (or 4 KiB of a whole input) before anything is written, and stop "
                      "if they are not text: a control character there means a wrong key, far likelier than such "
                      "data; but a wrong key can decrypt short values (numbers above all) to text, and pass (--known-value "
                      "is sure). Without it, decrypted text holding one is written and gives a warning");
        verb.add_option("--known-value", options.knownValue,
                        "with --records or --field: FILE holds one value of the table in clear (one line, read as "
                        "a text key file is); the run succeeds only if some value decrypts to exactly it, which a "
                        "wrong key gives only by the slightest chance. Nothing is committed to -o FILE otherwise; standard output is held "
                        "back until it is found among the first 16 records")
            ->option_text("FILE");
    }
    verb.add_flag("--records", options.records,
                  "every line is a record of its own, with a fresh keystream, as one crypto() call per "
                  "record gives; written one record to a line, hex and base64 unwrapped");
    verb.add_option("--field", typed.field,
                    "with --records (implied): transform only these fields and keep the rest of the line: "
                    "numbers from 1, names from the --header line, and N- for field N and all after it, "
                    "delimiters included, as cut -f N- reads it; joined by commas (3,5), a name holding a comma "
                    "in double quotes as CSV quotes it ('\"last, first\"'). Each field is a record of its own, and "
                    "a row with another field count than the header (or the first row) is refused")
        ->option_text("LIST");
    verb.add_option("--delimiter", typed.delimiter,
                    "the character between fields for --field; a tab by default, ',' with --csv")
        ->option_text("C");
    verb.add_flag("--csv", options.csv,
                  "with --field: read the table as RFC 4180 CSV, as spreadsheets and databases write it: a field "
                  "in double quotes may hold the delimiter, line breaks and doubled quotes; the value without "
                  "its quotes is transformed and written quoted where it needs it or was quoted");
    verb.add_flag("--quotes-are-data", options.quotesAreData,
                  "with --field and no --csv: quotes in fields are plain data. Without it a line that holds a "
                  "'\"' in any field is refused, whatever the delimiter, and stops the run, since quoted CSV or "
                  "TSV read as plain fields splits in the wrong places");
    verb.add_flag("--ragged", options.ragged,
                  "with --field: rows may hold more or fewer fields than the header (or, without --header, the "
                  "first row); without it such a row is refused, as it was likely split wrong");
    verb.add_option("--escapes", typed.escapes,
                    "with --records or --field: fields are backslash-escaped as a database's text dump writes "
                    "them: postgres (COPY ... TO, text format) or mysql (SELECT ... INTO OUTFILE, and mysqldump's "
                    "tab files); each is read as COPY ... FROM or LOAD DATA reads it and written back so that the "
                    "database reads it; \\N (NULL) passes untouched")
        ->option_text("DIALECT");
    verb.add_flag("--ini", options.ini,
                  "with --field NAME[,NAME]: the input is an INI or key=value file; only the values of the keys "
                  "named (in any case, in every section, or Section.name for one) are transformed, as "
                  "GetPrivateProfileString reads them (spaces around and one pair of double quotes left out); "
                  "every other line and byte is written as read");
    verb.add_flag("--header", options.header,
                  "with --records: copy the first line (with --csv, the first record) as it is; --field may then "
                  "name fields by it");
    // Each --null takes exactly one word and repeats add up. Were the option free to go on taking
    // words, "--null NULL users.csv" would swallow the input name as a second null string.
    verb.add_option("--null", options.nulls,
                    "with --records: a field (or line) equal to STRING is a missing value and passes untouched, "
                    "as database exports mark one (\\N, NULL); with --csv an unquoted field only. Repeatable")
        ->option_text("STRING")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    verb.add_flag("--keep-going", options.keepGoing,
                  "with --records: write a record that cannot be transformed (bad hex, a refused output) to the "
                  "--rejects file, with its line number and why, and go on; the exit status is 1 if any was");
    verb.add_option("--rejects", options.rejects,
                    std::string("with --keep-going: the file for the records that could not be transformed, one "
                                "to a line: the line number, a tab, why, a tab, and the record as read; a new one ") +
                    kNewFile + ", as it holds clear text")
        ->option_text("FILE");
    auto* keyFile = verb.add_option("--key-file", options.key.file,
                                    "read the key from FILE; - reads it from standard input when the input "
                                    "is a file")
                        ->option_text("FILE");
    auto* keyEnv = verb.add_option("--key-env", options.key.environment,
                                   "read the key from the environment variable NAME, its bytes as they stand (on Windows its "
                                   "bytes in the ANSI code page, and refused where that cannot hold it exactly)")
                       ->option_text("NAME");
    // The exclusion works in both directions, whichever option is typed first; reword turns the
    // resulting ExcludesError into a message naming both.
    keyFile->excludes(keyEnv);
    verb.add_option("--key-format", typed.keyFormat,
                    "text (the default): a key file holds one line, and its bytes less the line end are the "
                    "key, so that 'echo secret > key' gives the key 'secret'; a UTF-8 byte-order mark at its "
                    "head (Notepad writes one) is not key, and a file holding any other control character is "
                    "refused as a binary key. binary: every byte of the file, a mark included. hex: hex "
                    "digits, white space ignored")
        ->option_text("FORMAT");
    verb.add_flag("-f,--force", options.force, std::string("write raw binary output even to a ") + kTerminal);
    verb.add_flag("--no-progress", options.noProgress, "show no progress bar");
    verb.add_option("--codepage", typed.codepage,
                    "on Windows: the code page of texts shown on the console and keys typed at its prompt "
                    "(the system's ANSI code page by default); files and pipes get the bytes unchanged. "
                    "Terminals elsewhere take the bytes as they are")
        ->option_text("N");
}

// CLI11's own words, said the tool's way.
std::string reword(const CLI::ParseError& error, const std::string& verb) {
    // The tests below match pieces of CLI11's English messages, so they depend on its wording. A
    // message that fits none of them is returned unchanged at the end.
    std::string what = error.what();
    // The text ahead of the first `mark`. When the mark is missing, find gives npos and substr
    // returns the whole message, so nothing is lost.
    auto before = [&](const char* mark) { return what.substr(0, what.find(mark)); };
    // rfind with position 0 is a test for a prefix. Other RequiredErrors fall through and keep
    // their text.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && what.rfind("A subcommand", 0) == 0) {
        return "no command given; the commands are encrypt and decrypt";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        if (what.find(" missing") != std::string::npos) return before(":") + " needs a value";
        if (what.find("flag override") != std::string::npos) return before(" was") + " takes no value";
        // The 23 used below is the length of this marker, its spaces included. "--output: At Most
        // 1 required but received 2" becomes "--output is given 2 times; give it once".
        const std::size_t received = what.find(" required but received ");
        if (what.find(": At Most ") != std::string::npos && received != std::string::npos) {
            return before(":") + " is given " + what.substr(received + 23) + " times; give it once";
        }
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        // The 9 is the length of " excludes". "--key-file excludes --key-env" gives "--key-file",
        // then " and", then " --key-env", and so reads "--key-file and --key-env cannot be given
        // together".
        return before(" excludes") + " and" + what.substr(what.find(" excludes") + 9) + " cannot be given together";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // The words CLI11 could not place follow the first ": " in its message. If there are
        // several, they are all quoted together and the first character of the first one decides
        // between the two answers below.
        const std::string extra = what.substr(what.find(": ") + 2);
        // Without a verb the option was given to the tool itself, so the tool is named in its
        // place.
        if (extra[0] == '-') return "'" + extra + "' is not an option of " + (verb.empty() ? "orvikcrypto" : verb);
        return "'" + extra + "' is one input too many: give one input file at most";
    }
    return what;
}

// Tells an option given with an empty value from one not given, which the string alone cannot
// show. With --key-file "$KEY" and KEY unset, the empty name would otherwise pass for no key file,
// and the key would be looked for elsewhere. Options that were not given pass untouched.
void refuseEmpty(const CLI::App& verb, const char* option, const std::string& value, const char* what) {
    if (verb.count(option) != 0 && value.empty()) {
        throw UsageError(std::string(option) + " needs " + what + ", not an empty name");
    }
}

// Takes a single byte, the two characters \t, or the word "tab"; a tab typed as itself passes as a
// single byte. Since size() counts bytes, a character that UTF-8 writes in two or more is refused.
// A quote or a line end is refused because the readers of tables give those a meaning of their
// own.
char parseDelimiter(const std::string& delimiter) {
    if (delimiter == "\\t" || delimiter == "tab") return '\t';
    if (delimiter.size() == 1 && delimiter[0] != '\n' && delimiter[0] != '\r' && delimiter[0] != '"') {
        return delimiter[0];
    }
    throw UsageError("--delimiter takes one character (or \\t for a tab) other than a quote or a line end, not '" +
                     delimiter + "'");
}

// The options that say how records and tables are read.
void checkTable(const CLI::App& verb, Typed& typed) {
    Options& options = typed.options;
    // Asks whether the option was given, not whether its text is empty, so that an empty list
    // still goes to parseFieldList and is not taken for no --field.
    const bool fields = verb.count("--field") != 0;
    if (fields) {
        options.fields = parseFieldList(typed.field);
        // --field implies --records. This has to be set before the checks below, which accept
        // --header, --null, --escapes and --keep-going on the strength of options.records.
        options.records = true;
    }
    // Throws when `option` was typed and is on while what it depends on is missing. `given` is the
    // flag's own value, or plain true for an option that carries a value. For example, --csv
    // without --field has given true and needed false, and is refused.
    auto needs = [&](const char* option, bool given, bool needed, const char* what) {
        if (verb.count(option) != 0 && given && !needed) throw UsageError(std::string(option) + " goes with " + what);
    };
    needs("--delimiter", true, fields, "--field");
    needs("--csv", options.csv, fields, "--field: it says how the fields are read");
    needs("--quotes-are-data", options.quotesAreData, fields, "--field");
    needs("--header", options.header, options.records, "--records or --field");
    needs("--ragged", options.ragged, fields, "--field");
    needs("--escapes", true, options.records, "--records or --field");
    needs("--ini", options.ini, fields, "--field NAME: the keys whose values are transformed");
    if (verb.count("--escapes") != 0) {
        if (typed.escapes == "postgres") {
            options.escapes = Escapes::postgres;
        } else if (typed.escapes == "mysql") {
            options.escapes = Escapes::mysql;
        } else {
            throw UsageError("--escapes takes postgres or mysql, not '" + typed.escapes + "'");
        }
        // This test stands inside the --escapes branch, as options.escapes matters only when the
        // option was typed.
        if (options.csv) throw UsageError("--escapes reads backslash-escaped text, --csv quoted CSV: give one of them");
        // The list must not be empty when back() is called. Only the last choice is looked at,
        // which relies on parseFieldList leaving an N- choice at the end.
        if (!options.fields.empty() && options.fields.back().toEnd) {
            throw UsageError("--field N- takes the rest of a line as it stands; with --escapes name the fields");
        }
    }
    if (options.ini) {
        // Refused by name, each with the same message, instead of being ignored: an INI line has
        // no columns, so none of these could have an effect the user expects. A new option that
        // only makes sense for tables belongs in this list.
        for (const char* other : {"--csv", "--header", "--delimiter", "--escapes", "--quotes-are-data", "--ragged"}) {
            if (verb.count(other) != 0) {
                throw UsageError(std::string("--ini reads key=value lines and [sections]; ") + other +
                                 " does not go with it");
            }
        }
        for (const FieldChoice& choice : options.fields) {
            // A choice with an empty name was given by number, and numbers pick columns, which
            // key=value lines do not have.
            if (choice.name.empty()) throw UsageError("--ini --field takes key names (password, Section.password), "
                                                      "not field numbers");
        }
    }
    needs("--null", true, options.records, "--records or --field");
    needs("--keep-going", options.keepGoing, options.records, "--records or --field");
    // With the check on --rejects two lines down, this makes the two options a pair: neither is
    // accepted without the other, so options.rejects names a file whenever keepGoing is on.
    needs("--keep-going", options.keepGoing, verb.count("--rejects") != 0, "--rejects FILE, where the records "
          "that cannot be transformed go");
    needs("--rejects", true, options.keepGoing, "--keep-going");
    // Reads the format check has already settled, defaults included. Encrypt writes hex by
    // default, so --uppercase alone is enough there; decrypt writes raw by default and needs
    // --out-format hex beside it.
    needs("--uppercase", options.uppercase, options.outFormat == Format::hex,
          "hex output (--out-format hex): it writes hex digits in capitals");
    if (options.csv && options.quotesAreData) {
        throw UsageError("--csv reads quotes as CSV quoting and --quotes-are-data as data: give one of them");
    }
    // The same limit as for --escapes: N- copies delimiters along with the data, while in CSV each
    // field's quoting has to be undone and redone separately.
    if (options.csv && !options.fields.empty() && options.fields.back().toEnd) {
        throw UsageError("--field N- takes the rest of a plain line, delimiters and all; with --csv name the "
                         "fields one by one");
    }
    // Names need something to be looked up in: the header line, or with --ini the keys of the
    // file, which is why --ini is exempt.
    if (namesAny(options.fields) && !options.header && !options.ini) {
        throw UsageError("--field names fields by the header: give --header");
    }
    // The default comes first and a typed delimiter then replaces it, so "--csv --delimiter ;"
    // reads semicolons and --csv alone reads commas.
    options.delimiter = options.csv ? ',' : '\t';
    if (verb.count("--delimiter") != 0) options.delimiter = parseDelimiter(typed.delimiter);
    if (options.keepGoing) {
        refuseEmpty(verb, "--rejects", options.rejects, "a file name");
        // Two writers on one file would leave only one of the two results. The comparison is left
        // to namesOneOutput, as two different spellings can lead to one file.
        if (namesOneOutput(options.rejects, options.output)) {
            throw UsageError("--rejects and the output are one file; name another for the rejected records");
        }
    }
}

// An output replaces its file whole, so one that names a file the run reads
// would destroy it: the key above all, which nothing could give back.  Only
// -o may name the input, which is replaced when the run has succeeded.
void refuseReplacingInputs(const Options& options) {
    // `path` is a reference on purpose: the loop below recognises the input by the address of its
    // string, and a copy would have another address.
    struct Read {
        const std::string& path;
        const char* what;  // as a message names it
        const char* lost;  // what would be lost
    };
    // The order decides which message wins when one file has two roles: the key is tested first,
    // as the worst loss.
    const Read reads[] = {{options.key.file, "the key file", "the key"},
                          {options.knownValue, "the --known-value file", "the known value"},
                          {options.input, "the input", "the input"}};
    const std::string inPlace = ". To replace the input with the output, give -o the input's name: the input is "
                                "replaced only when the run succeeds";
    for (const Read& read : reads) {
        // An empty path means the option was not given, and "-" is a stream, so neither names a
        // file that could be replaced.
        if (read.path.empty() || read.path == "-") continue;
        // Compares addresses and not text. In "encrypt --key-file a a -o a" the key and the input
        // have equal names; by text the key's entry would pass for the input and be let through,
        // while by address it is still the key and the run is refused.
        const bool isInput = &read.path == &options.input;
        const std::string same = std::string(" is ") + read.what + " " + read.path + " (one file) and would replace " +
                                 read.lost + "; ";
        // There is no exception for the input here: rejected records may not go to any of the
        // three files, not even when -o could.
        if (options.keepGoing && namesOneOutput(options.rejects, read.path)) {
            throw UsageError("--rejects " + options.rejects + same + "name another file for the rejected records" +
                             inPlace);
        }
        if (!isInput && options.output != "-" && namesOneOutput(options.output, read.path)) {
            throw UsageError("-o " + options.output + same + "name another output file" + inPlace);
        }
    }
}

// Fills the rest of Options from `typed` and throws at the first thing that does not fit. `verb`
// must be the one that was parsed, since its counts tell what was given. options.encrypt has to be
// set already. Later steps rest on earlier ones: checkTable needs outFormat and output, and
// refuseReplacingInputs needs input, output and keepGoing.
void check(const CLI::App& verb, Typed& typed, const ClosedStreams& closed) {
    Options& options = typed.options;
    refuseEmpty(verb, "FILE", typed.input, "an input file name");
    refuseEmpty(verb, "--output", typed.output, "a file name");
    refuseEmpty(verb, "--key-file", options.key.file, "a file name");
    refuseEmpty(verb, "--key-env", options.key.environment, "a variable name");
    options.input = typed.input;
    options.output = typed.output;
    // The defaults mirror each other, encrypt going from raw to hex and decrypt from hex to raw,
    // so the output of one can be fed to the other without format options.
    options.inFormat = parseFormat("--in-format", typed.inFormat, options.encrypt ? Format::raw : Format::hex);
    options.outFormat = parseFormat("--out-format", typed.outFormat, options.encrypt ? Format::hex : Format::raw);
    if (typed.keyFormat == "text") {
        options.key.format = KeyFormat::text;
    } else if (typed.keyFormat == "binary") {
        options.key.format = KeyFormat::binary;
    } else if (typed.keyFormat == "hex") {
        options.key.format = KeyFormat::hex;
    } else if (typed.keyFormat == "raw") {
        // --in-format and --out-format take raw; for a key it would be ambiguous.
        throw UsageError("--key-format takes text, binary or hex; for every byte of the file as it stands, "
                         "use --key-format binary");
    } else {
        throw UsageError("--key-format takes text, binary or hex, not '" + typed.keyFormat + "'");
    }
    if (options.checkKey && options.bytes) {
        throw UsageError("--check-key reads the decrypted data as text, and --bytes says it need not be");
    }
    if (options.allowZeroLoss && !options.bytes) {
        throw UsageError("--allow-zero-loss goes with --bytes: text mode refuses zero bytes whatever is given");
    }
    // Has to come before the --known-value check below, because --field turns options.records on
    // in here.
    checkTable(verb, typed);
    // The test of options.encrypt must stay first: encrypt has no --known-value, and count()
    // throws for an unregistered name.
    if (!options.encrypt && verb.count("--known-value") != 0) {
        refuseEmpty(verb, "--known-value", options.knownValue, "a file name");
        if (!options.records) {
            throw UsageError("--known-value looks for the value among records: give --records or --field");
        }
        // Standard input can be read through only once, so the value cannot share it with the data
        // or the key.
        if (options.knownValue == "-" && (options.input == "-" || options.key.file == "-")) {
            throw UsageError("--known-value - reads the value from standard input, so the input must be a file "
                             "and the key come from elsewhere");
        }
    }
    refuseReplacingInputs(options);
    if (verb.count("--codepage") != 0) {
        const std::string& codepage = typed.codepage;
        // The length and digit tests come first so that std::stoul gets one to five digits and can
        // neither fail nor overflow. Five digits can still be too many: 99999 gets as far as the
        // last comparison and is refused there. Leading zeros are accepted, so 00437 means 437.
        if (codepage.empty() || codepage.size() > 5 || codepage.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(codepage) == 0 || std::stoul(codepage) > 65535) {
            throw UsageError("--codepage takes a code page number from 1 to 65535, not '" + codepage + "'");
        }
        options.codepage = static_cast<unsigned>(std::stoul(codepage));
    }
    // Called whether or not --codepage was given, and before the transforms, as the setting
    // governs the keys typed at a prompt and the texts shown.
    useHostCodePage(options.codepage);
    // Both would read the same stream, and nothing marks where the key would end and the data
    // begin.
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
    // Set from the verb, so encrypt asks for a typed key twice and decrypt once. It has no bearing
    // on a key from a file or a variable.
    options.key.confirm = options.encrypt;
}

// Returns 0 when the work, or a request for help or the version, is done. Anything else leaves as
// an exception for runTool to turn into a status.
int run(int argc, char** argv) {
    // Before anything is opened: a key file must not become standard input.
    const ClosedStreams closed = occupyClosedStreams();
    CLI::App app{"Encrypts and decrypts data with the orvikcrypto transform (RC4 with the module's "
                 "combine rule), a whole input as one message or each line as a record. RC4 is a legacy "
                 "cipher: use this to read and write data already kept this way, not to protect new data.",
                 "orvikcrypto"};
    app.set_help_flag("-h,--help", "show the commands and some examples");
    app.set_version_flag("--version", kVersion, "show the version");
    // Exactly one verb: the first number is the minimum and the second the maximum. With none
    // CLI11 throws the RequiredError that reword looks for.
    app.require_subcommand(1, 1);
    // CLI11 on Windows would read "/tmp" as an option; the commands take
    // options the one way everywhere, and paths as they are typed.
    app.allow_windows_style_options(false);
    app.footer(kFooter);
    // Declared ahead of addOptions and alive until the end of run, since both verbs hold
    // references into it.
    Typed typed;
    CLI::App* encrypt = app.add_subcommand("encrypt", "encrypt; reads raw text, writes hex by default");
    CLI::App* decrypt = app.add_subcommand("decrypt", "decrypt; reads hex, writes raw text by default");
    addOptions(*encrypt, typed, true);
    addOptions(*decrypt, typed, false);
#ifdef _WIN32
    // Windows programs show their help for /?; no path can be named so.
    static char help[] = "--help";
    // argv holds pointers to char that is not const, so the replacement is a writable array, and
    // static so that it stays valid. The scan stops at "--", after which words are operands and
    // not options.
    for (int n = 1; n < argc && std::strcmp(argv[n], "--") != 0; ++n) {
        if (std::strcmp(argv[n], "/?") == 0) argv[n] = help;
    }
#endif
    // Catches a flag with a value before CLI11 sees it: "--csv=false" is cut at "=" to "--csv",
    // found in kFlags and refused, while "--field=3" is not found there and goes on to the parser.
    // A flag added in addOptions must be added to kFlags too, or this check passes it by. Words
    // after "--" are left alone, so a file may be called "--csv=x".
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
        // CLI11 reports help and version as ParseErrors with exit code 0; app.exit prints the text
        // and gives that code back.
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        // A verb counts as parsed once CLI11 has entered it, even if one of its options then
        // fails, so the message can name it. Empty means the error came before any verb.
        const std::string verb = encrypt->parsed() ? "encrypt" : decrypt->parsed() ? "decrypt" : "";
        std::string what = reword(error, verb);
        // CLI11 only says that a command is missing; a mistyped one, or an
        // option other tools have (-v), is the likelier case, and worth naming.
        if (verb.empty() && argc > 1) {
            const std::string first = argv[1];
            // An empty first argument lands here as well: reading index 0 of an empty std::string
            // gives '\0', which is not a dash.
            if (first[0] != '-') {
                what = "'" + first + "' is not a command; the commands are encrypt and decrypt";
            } else {
                what = "'" + first + "' is not an option of orvikcrypto, whose options are --help and --version; "
                       "the commands are encrypt and decrypt";
            }
        }
        // Keeps the message on one line, whatever line breaks CLI11 or the quoted arguments
        // brought in.
        std::replace(what.begin(), what.end(), '\n', ' ');
        throw UsageError(what);
    }
    // Must precede check, which reads it for the default formats, the options only decrypt has and
    // the repeated prompt.
    typed.options.encrypt = encrypt->parsed();
    check(typed.options.encrypt ? *encrypt : *decrypt, typed, closed);
    // True for --field as well as for --records, since checkTable sets it for both.
    if (typed.options.records) {
        transformRecords(typed.options);
    } else {
        transformStream(typed.options);
    }
    return 0;
}

}  // namespace

}  // namespace orvikcli

// The handlers are tried in the order written, so the one for UsageError has to stay ahead of the
// general one, or misuse would exit with 1 in place of 2. Only misuse gets the pointer to --help;
// a failure of the work itself, such as a closed standard stream, is reported in its own words.
int orvikcli::runTool(int argc, char** argv) {
    try {
        return orvikcli::run(argc, argv);
    } catch (const orvikcli::UsageError& error) {
        orvikcli::notice(std::string(error.what()) + " (see orvikcrypto --help)");
        return 2;
    } catch (const std::exception& error) {
        orvikcli::notice(error.what());
        return 1;
    }
}
