// Test helper: installs a subscriber that keeps every written line in memory, with the given filter
// (everything by default), and puts the previous subscriber back on destruction.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"
#include "logging/log_filter.h"

namespace vantric::testing {

// Threads may write while a test reads, so each access to the list takes the mutex.
class CapturedLines : public logging::LogSink {
public:
    void write_line(std::string line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // writing.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Captures must end in the reverse order of their creation, because each one restores the
// subscriber it found. Copying is off, since a copy would restore a second time.
class LogCapture {
public:
    explicit LogCapture(std::string_view filter_spec = "trace")
        : sink_(std::make_shared<CapturedLines>()) {
        auto subscriber = std::make_shared<logging::Subscriber>();
        // Only the directives are taken from the parsed text. An item the parser rejects is
        // dropped without a word, so check the spelling of a filter if a capture stays empty.
        subscriber->filter =
            std::make_shared<const logging::LogFilter>(logging::parse_filter_spec(filter_spec).directives);
        subscriber->sink = sink_;
        previous_ = logging::exchange_subscriber(std::move(subscriber));
    }
    ~LogCapture() { logging::exchange_subscriber(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return sink_->lines(); }
    void clear() { sink_->clear(); }
    // Lines whose text contains the fragment.
    std::vector<std::string> lines_containing(std::string_view fragment) const {
        std::vector<std::string> found;
        // The copy returned by lines() lives until the loop ends, so the reference stays valid.
        for (auto& line : lines())
            if (line.find(fragment) != std::string::npos) found.push_back(line);
        return found;
    }

private:
    std::shared_ptr<CapturedLines> sink_;
    std::shared_ptr<const logging::Subscriber> previous_;
};

}  // namespace vantric::testing
