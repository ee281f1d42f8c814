// orvikcrypto: encrypts and decrypts files and streams with the module's
// transform, for people and scripts that hold data it wrote.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "codec.h"
#include "failure.h"
#include "files.h"
#include "key.h"
#include "orvikcrypto/stream.hpp"
#include "terminal.h"

#ifndef ORVIKCRYPTO_VERSION
#error "the build passes the project version as ORVIKCRYPTO_VERSION"
#endif

namespace orvikcli {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Below this a run takes too short a time for a bar to tell anything.
constexpr std::int64_t kProgressThreshold = 16 * 1024 * 1024;

struct Options {
    bool encrypt = true;
    std::string input = "-";
    std::string output = "-";
    std::string inFormat;   // empty: the verb's default
    std::string outFormat;
    bool bytes = false;
    bool force = false;
    bool noProgress = false;
    std::string keyFormat = "raw";
    KeyOptions key;
};

Format parseFormat(const std::string& name) {
    if (name == "hex") return Format::hex;
    if (name == "base64") return Format::base64;
    return Format::raw;
}

// What a terminal shows as text.  A control character (an escape above
// all) can reprogram the terminal, so output holding one is binary.
bool isControl(std::uint8_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f; }

class Run {
public:
    explicit Run(const Options& options)
        : options_(options),
          inFormat_(parseFormat(options.inFormat)),
          outFormat_(parseFormat(options.outFormat)),
          decoder_(inFormat_),
          encoder_(outFormat_) {}

    void execute() {
        // Whatever can be refused without the key is refused before anyone
        // is asked to type it; the output file is only made afterwards, so
        // that a prompt left with Ctrl-C leaves no file behind.
        Input input(options_.input);
        if (options_.output == "-") checkTerminal("standard output", isTerminal(1));
        Key key = obtainKey(options_.key);
        Output output(options_.output);
        if (options_.output != "-") checkTerminal(output.name(), output.isTerminal());  // -o /dev/tty
        orvikcrypto::Stream stream(key.data(), key.size());
        Progress progress(static_cast<std::uint64_t>(std::max<std::int64_t>(input.size(), 0)),
                          !options_.noProgress && isTerminal(2) && input.size() >= kProgressThreshold);

        std::vector<std::uint8_t> chunk(kChunk);
        std::uint64_t consumed = 0;
        for (;;) {
            const std::size_t got = input.read(chunk.data(), chunk.size());
            if (got == 0) break;
            decoded_.clear();
            decodeOrFail(input, [&] { decoder_.decode(chunk.data(), got, decoded_); });
            process(stream, input, output);
            consumed += got;
            progress.update(consumed);
        }
        decoded_.clear();
        decodeOrFail(input, [&] { decoder_.finish(decoded_); });
        process(stream, input, output);
        encoded_.clear();
        encoder_.finish(encoded_);
        output.write(encoded_.data(), encoded_.size());
        output.commit();
    }

private:
    template <typename Step>
    void decodeOrFail(const Input& input, Step step) {
        try {
            step();
        } catch (const DecodeError& error) {
            const char* format = inFormat_ == Format::hex ? "hex" : "base64";
            throw Failure(input.name() + ", offset " + std::to_string(error.offset()) + ": " +
                          error.what() + " (the input is read as " + format + ")");
        }
    }

    // Transforms and writes what decoding just gave, in decoded_.
    void process(orvikcrypto::Stream& stream, const Input& input, Output& output) {
        if (!options_.bytes) {
            const auto zero = std::find(decoded_.begin(), decoded_.end(), std::uint8_t{0});
            if (zero != decoded_.end()) {
                const std::uint64_t offset = position_ + static_cast<std::uint64_t>(zero - decoded_.begin());
                throw Failure(input.name() + ": a zero byte at offset " + std::to_string(offset) +
                              (inFormat_ == Format::raw ? "" : " of the decoded input") +
                              "; text mode stops texts at a zero byte, so it refuses one: "
                              "use --bytes to transform every byte");
            }
        }
        stream.transform(decoded_.data(), decoded_.data(), decoded_.size());
        if (guardTerminal_ && std::any_of(decoded_.begin(), decoded_.end(), isControl)) {
            refuseTerminal("the output is not text (is the key right?)");
        }
        position_ += decoded_.size();
        encoded_.clear();
        encoder_.encode(decoded_.data(), decoded_.size(), encoded_);
        output.write(encoded_.data(), encoded_.size());
    }

    void checkTerminal(const std::string& name, bool isTerminal) {
        if (!isTerminal || outFormat_ != Format::raw || options_.force) return;
        outputName_ = name;
        // Encrypted bytes, or anything under --bytes, are binary by nature;
        // text that decrypt recovers is checked as it goes.
        if (options_.encrypt || options_.bytes) refuseTerminal("the output is binary");
        guardTerminal_ = true;
    }

    [[noreturn]] void refuseTerminal(const std::string& why) {
        throw Failure(outputName_ + ": " + why + " and is not written to a terminal; use -o FILE, "
                      "--out-format hex or base64, or --force");
    }

    const Options& options_;
    Format inFormat_;
    Format outFormat_;
    Decoder decoder_;
    Encoder encoder_;
    std::vector<std::uint8_t> decoded_;
    std::string encoded_;
    std::uint64_t position_ = 0;  // of the first byte in decoded_, after decoding
    bool guardTerminal_ = false;
    std::string outputName_;  // of a terminal being written to
};

void addOptions(CLI::App& verb, Options& options) {
    const std::vector<std::string> formats = {"raw", "hex", "base64"};
    verb.add_option("FILE", options.input, "input file; - or none for standard input")->type_name("");
    verb.add_option("-o,--output", options.output, "output file; - or none for standard output");
    verb.add_option("--in-format", options.inFormat, "how the input is written: raw, hex or base64")
        ->check(CLI::IsMember(formats));
    verb.add_option("--out-format", options.outFormat, "how to write the output: raw, hex or base64")
        ->check(CLI::IsMember(formats));
    verb.add_flag("--bytes", options.bytes,
                  "transform every byte, zero bytes too (the counted transform); "
                  "without it the input is a text and may hold no zero byte");
    auto* keyFile = verb.add_option("--key-file", options.key.file,
                                    "read the key from FILE; - reads it from standard input when the input is a file");
    auto* keyEnv = verb.add_option("--key-env", options.key.environment,
                                   "read the key from the environment variable NAME")
                       ->option_text("NAME");
    keyFile->option_text("FILE")->excludes(keyEnv);
    verb.add_option("--key-format", options.keyFormat,
                    "raw: the key's bytes exactly as stored, a final newline included; "
                    "hex: hex digits, white space ignored")
        ->check(CLI::IsMember({"raw", "hex"}));
    verb.add_flag("-f,--force", options.force, "write raw binary output even to a terminal");
    verb.add_flag("--no-progress", options.noProgress, "show no progress bar");
}

int run(int argc, char** argv) {
    CLI::App app{"Encrypts and decrypts data with the orvikcrypto transform (RC4 with the module's "
                 "combine rule). RC4 is a legacy cipher: use this to read and write data already "
                 "kept this way, not to protect new data.",
                 "orvikcrypto"};
    app.set_version_flag("--version", "orvikcrypto " ORVIKCRYPTO_VERSION);
    app.require_subcommand(1, 1);
    app.footer(
        "The key comes from --key-file, --key-env, or else a prompt when standard input is a "
        "terminal; never from the command line.\n"
        "Exit status: 0 done, 1 the work failed, 2 the command line is wrong.");
    Options options;
    CLI::App* encrypt = app.add_subcommand("encrypt", "encrypt; reads raw text, writes hex by default");
    CLI::App* decrypt = app.add_subcommand("decrypt", "decrypt; reads hex, writes raw text by default");
    addOptions(*encrypt, options);
    addOptions(*decrypt, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        std::string what = error.what();
        // CLI11 only says that a command is missing; a mistyped one is the
        // likelier case, and worth naming.
        if (!encrypt->parsed() && !decrypt->parsed()) {
            for (int n = 1; n < argc; ++n) {
                if (argv[n][0] != '-') {
                    what = std::string("'") + argv[n] + "' is not a command; the commands are encrypt and decrypt";
                    break;
                }
            }
        }
        std::replace(what.begin(), what.end(), '\n', ' ');
        std::cerr << "orvikcrypto: " << what << " (see orvikcrypto --help)\n";
        return 2;
    }
    if (options.key.file == "-" && options.input == "-") {
        throw UsageError("--key-file - reads the key from standard input, so the input must be a file");
    }
    options.encrypt = encrypt->parsed();
    if (options.inFormat.empty()) options.inFormat = options.encrypt ? "raw" : "hex";
    if (options.outFormat.empty()) options.outFormat = options.encrypt ? "hex" : "raw";
    options.key.hex = options.keyFormat == "hex";
    options.key.confirm = options.encrypt;
    Run(options).execute();
    return 0;
}

}  // namespace

}  // namespace orvikcli

int main(int argc, char** argv) {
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
