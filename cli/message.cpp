// SPDX-License-Identifier: MIT
#include "message.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"
#include "orvikcrypto/stream.hpp"
#include "session.h"
#include "terminal.h"

namespace orvikcli {

namespace {

// What --check-key looks at: a wrong key leaves hardly a few bytes of text
// without a control character, let alone this many.
constexpr std::uint64_t kCheckedBytes = 4096;

// Carries one message through decoding, the transform and encoding, piece by piece. The decoder,
// the encoder and position_ keep their state between pieces, so an object serves for a single
// execute().
class MessageRun {
public:
    explicit MessageRun(const Options& options)
        : options_(options),
          decoder_(options.inFormat),
          encoder_(options.outFormat, Wrap::lines, options.uppercase ? HexCase::upper : HexCase::lower) {}

    void execute() {
        Session session(options_);
        Input& input = session.input();
        Output& output = session.output();
        // One stream serves the whole run, so the keystream continues across pieces; a new one for
        // each piece would restart it and change the result.
        orvikcrypto::Stream stream(session.key().data(), session.key().size());
        output.holdBack(options_.checkKey);
        // A negative size is turned into 0, for which Progress draws nothing.
        Progress progress(static_cast<std::uint64_t>(std::max<std::int64_t>(input.size(), 0)),
                          session.showsProgress());

        std::vector<std::uint8_t> chunk(kFilePiece);
        std::uint64_t consumed = 0;
        for (;;) {
            const std::size_t got = input.read(chunk.data(), chunk.size());
            if (got == 0) break;
            decoded_.clear();
            decodeOrFail(input, [&] { decoder_.decode(chunk.data(), got, decoded_); });
            process(session, stream);
            // Counts bytes as read, to match the total from input.size(); position_ counts them
            // after decoding.
            consumed += got;
            progress.update(consumed);
        }
        // Finishing the decoder can yield last bytes, which need the same checks and transform as
        // the rest.
        decoded_.clear();
        decodeOrFail(input, [&] { decoder_.finish(decoded_); });
        process(session, stream);
        encoded_.clear();
        encoder_.finish(encoded_);
        output.write(encoded_.data(), encoded_.size());
        // An input shorter than kCheckedBytes never lifts the hold in process(), so it is lifted
        // here, before the commit.
        output.holdBack(false);
        output.commit();
        session.finish();
    }

private:
    template <typename Step>
    void decodeOrFail(const Input& input, Step step) {
        try {
            step();
        } catch (const DecodeError& error) {
            throw Failure(input.name() + ", offset " + std::to_string(error.offset()) + ": " + error.what() +
                          " (the input is read as " + formatName(options_.inFormat) + ")");
        }
    }

    // Transforms and writes what decoding just gave, in decoded_.
    void process(Session& session, orvikcrypto::Stream& stream) {
        // A result equal to the length means nothing was refused. The check must precede the
        // transform, which overwrites decoded_ in place.
        const std::size_t refused = session.refusedByte(decoded_.data(), decoded_.size());
        if (refused != decoded_.size()) {
            throw Failure(session.input().name() + ": a zero byte at offset " + std::to_string(position_ + refused) +
                          (options_.inFormat == Format::raw ? "" : " of the decoded input") + "; " +
                          session.whyRefused());
        }
        stream.transform(decoded_.data(), decoded_.data(), decoded_.size());
        const std::size_t control = session.controlIn(decoded_.data(), decoded_.size());
        if (control != decoded_.size()) {
            // With 65536 bytes already done and a hit at index 10, the offset is 65546. With
            // --check-key the flag passed below is true up to offset 4095 and false from 4096 on.
            const std::uint64_t at = position_ + control;
            session.notText(session.input().name() + ", offset " + std::to_string(at) + " of the decrypted text",
                            options_.checkKey && at < kCheckedBytes);
        }
        position_ += decoded_.size();
        // Reached only after this piece passed the control check, so output is released once the
        // first 4096 bytes have been looked at.
        if (position_ >= kCheckedBytes) session.output().holdBack(false);
        encoded_.clear();
        encoder_.encode(decoded_.data(), decoded_.size(), encoded_);
        session.output().write(encoded_.data(), encoded_.size());
    }

    const Options& options_;
    Decoder decoder_;
    Encoder encoder_;
    std::vector<std::uint8_t> decoded_;
    std::string encoded_;
    std::uint64_t position_ = 0;  // of the first byte in decoded_, after decoding
};

}  // namespace

void transformStream(const Options& options) { MessageRun(options).execute(); }

}  // namespace orvikcli
