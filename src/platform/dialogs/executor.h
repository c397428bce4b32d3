// Where the layer's blocking work runs. The layer starts no thread of its own: its caller supplies an
// executor and so owns every thread that a dialog or a web-address opening runs on, decides how it is
// named, and can cancel and join it when the program ends.
#pragma once

#include <functional>
#include <string>

namespace vantric::platform::dialogs {

struct BlockingWork {
    // What the work is, as a short name for its thread: "file-dialog", "web-address", "browser-wait".
    std::string name;
    // The blocking call. It returns once its request is answered, has failed or was cancelled.
    std::move_only_function<void()> run;
    // Asks `run` to return soon: an open portal request is closed, a dialog program is ended, a wait is
    // given up. Any thread may call it, before, while or after `run` runs, and more than once.
    std::function<void()> cancel;
};

class Executor {
public:
    virtual ~Executor() = default;
    // Runs the work on a thread of the executor's; may be called from such a thread too. False when the
    // executor takes no more work: the work is then destroyed unrun and its request ends with an error.
    // The executor outlives every work it accepted.
    virtual bool execute(BlockingWork work) = 0;
};

}  // namespace vantric::platform::dialogs
