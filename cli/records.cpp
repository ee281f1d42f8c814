// SPDX-License-Identifier: MIT
#include "records.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "failure.h"
#include "session.h"
#include "table.h"
#include "terminal.h"

namespace orvikcli {

namespace {

class InputSource : public ByteSource {
public:
    explicit InputSource(Input& input) : input_(input) {}
    std::size_t read(std::uint8_t* buffer, std::size_t capacity) override { return input_.read(buffer, capacity); }

private:
    Input& input_;
};

class OutputSink : public ByteSink {
public:
    explicit OutputSink(Output& output) : output_(output) {}
    void write(const void* data, std::size_t length) override { output_.write(data, length); }
    void holdBack(bool hold) override { output_.holdBack(hold); }

private:
    Output& output_;
};

class SessionRules : public RecordRules {
public:
    explicit SessionRules(Session& session) : session_(session) {}
    std::size_t refusedByte(const std::uint8_t* data, std::size_t length) const override {
        return session_.refusedByte(data, length);
    }
    std::string whyRefused() const override { return session_.whyRefused(); }
    std::size_t controlIn(const std::uint8_t* data, std::size_t length) const override {
        return session_.controlIn(data, length);
    }
    void notText(const std::string& where, bool checkingKey) override { session_.notText(where, checkingKey); }

private:
    Session& session_;
};

}  // namespace

void transformRecords(const Options& options) {
    Session session(options);
    Input& input = session.input();
    // Made after the key is known, like the output, and replaced only when
    // the run ends.  Rejected records are written as they were read: for
    // encrypt that is the clear text itself, for decrypt the clear fields
    // around a value, and a value that never was encrypted.  A new file is
    // therefore for its owner alone whichever the verb, as what decrypt
    // writes is.
    std::unique_ptr<Output> rejects;
    if (options.keepGoing) rejects = std::make_unique<Output>(options.rejects, NewFile::ownerOnly);
    Progress progress(static_cast<std::uint64_t>(std::max<std::int64_t>(input.size(), 0)), session.showsProgress());

    SessionRules rules(session);
    TableJob job;
    job.options = &options;
    job.key = session.key().data();
    job.keyLength = session.key().size();
    job.rules = &rules;
    job.inputName = input.name();
    if (!options.knownValue.empty()) {
        job.knownValue = session.knownValue().data();
        job.knownLength = session.knownValue().size();
        // A file is only put in place at the end, where the value can be
        // waited for; what is written as it goes must wait for it instead.
        job.holdUntilKnown = !session.output().replacedOnCommit() ||
                             (rejects && !rejects->replacedOnCommit());
    }
    job.progress = [&progress](std::uint64_t consumed) { progress.update(consumed); };
    InputSource source(input);
    OutputSink output(session.output());
    std::unique_ptr<OutputSink> rejectSink;
    if (rejects) rejectSink = std::make_unique<OutputSink>(*rejects);

    const TableOutcome outcome = transformTable(job, source, output, rejectSink.get());
    if (job.knownValue != nullptr && !outcome.knownFound) {
        throw Failure(input.name() + ": no value decrypted to the --known-value: the key is wrong, or the value is "
                      "not in the fields chosen; nothing was written");
    }
    session.output().commit();
    if (rejects) rejects->commit();
    session.finish();
    if (outcome.rejected != 0) {
        throw Failure(input.name() + ": " + std::to_string(outcome.rejected) + " of " +
                      std::to_string(outcome.records - (options.header ? 1 : 0)) +
                      " records could not be transformed and went to " + rejects->name() +
                      "; the rest were written");
    }
}

}  // namespace orvikcli
