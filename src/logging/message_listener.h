// A hook on the console's messages: called after each message logged through the activity registry's
// process-wide calls, on the thread that logged it and outside the registry's lock. The interface wakes its
// waiting event loop with it, so that a message from background work is drawn without waiting for input.
#pragma once

#include <functional>

namespace vantric::logging {

// Replaces the listener; an empty function removes it.
void set_message_listener(std::function<void()> listener);

}  // namespace vantric::logging
