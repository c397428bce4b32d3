// Test helper: while alive, keeps every line reported through the model's seam (model/diagnostics.h), user
// messages and diagnostics apart, from any thread; puts the previous sinks back on destruction. Captures nest:
// the innermost one alive keeps the lines.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostics.h"

namespace vantric::model::test {

// The sinks are static functions with no object of their own, so they find their capture through
// the shared active() pointer. Each capture remembers the one it replaced in outer_, which forms a
// stack, so captures must end in the reverse order of their creation, as local variables do.
class LineCapture {
public:
    struct Message {
        MessageLevel level;
        std::string target;
        std::string text;
    };
    struct Diagnostic {
        DiagnosticLevel level;
        std::string target;
        std::string text;
    };

    LineCapture() {
        std::lock_guard lock(mutex());
        outer_ = active();
        // Set before the sinks go in, so that the first line reported already has a capture to
        // land in.
        active() = this;
        previous_messages_ = set_user_message_sink(&keep_message);
        previous_diagnostics_ = set_diagnostic_sink(&keep_diagnostic);
    }
    ~LineCapture() {
        set_user_message_sink(previous_messages_);
        set_diagnostic_sink(previous_diagnostics_);
        // Taking the lock waits for a line being stored by another thread; once active() has moved
        // on, no sink call can reach the members about to be destroyed.
        std::lock_guard lock(mutex());
        active() = outer_;
    }
    // A copy would restore the sinks a second time, and active() holds the address of one
    // particular object.
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    // Returns a copy made under the lock, so callers can go through it while other threads keep
    // reporting.
    std::vector<Message> messages() const {
        std::lock_guard lock(mutex());
        return messages_;
    }
    std::vector<Diagnostic> diagnostics() const {
        std::lock_guard lock(mutex());
        return diagnostics_;
    }
    // The texts of the user messages that contain the fragment.
    std::vector<std::string> messages_containing(std::string_view fragment) const {
        std::vector<std::string> found;
        for (const Message& m : messages())
            if (m.text.find(fragment) != std::string::npos) found.push_back(m.text);
        return found;
    }
    std::vector<Diagnostic> diagnostics_containing(std::string_view fragment) const {
        std::vector<Diagnostic> found;
        for (const Diagnostic& d : diagnostics())
            if (d.text.find(fragment) != std::string::npos) found.push_back(d);
        return found;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static LineCapture*& active() {
        static LineCapture* capture = nullptr;
        return capture;
    }
    static void keep_message(MessageLevel level, std::string_view target, std::string_view text) {
        std::lock_guard lock(mutex());
        // The pointer is null when a call that began before the sinks were put back gets the lock
        // after the outermost capture has ended.
        if (active()) active()->messages_.push_back({level, std::string(target), std::string(text)});
    }
    static void keep_diagnostic(DiagnosticLevel level, std::string_view target, std::string_view text) {
        std::lock_guard lock(mutex());
        if (active()) active()->diagnostics_.push_back({level, std::string(target), std::string(text)});
    }

    LineCapture* outer_ = nullptr;
    UserMessageSink previous_messages_ = nullptr;
    DiagnosticSink previous_diagnostics_ = nullptr;
    std::vector<Message> messages_;
    std::vector<Diagnostic> diagnostics_;
};

}  // namespace vantric::model::test
