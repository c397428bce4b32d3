#include "platform/dialogs/detail/cancel_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vantric::platform::dialogs::detail {

CancelSignal::CancelSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void CancelSignal::raise() {
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // The counter cannot overflow with a single write; a failed write leaves only the flag.
        [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
    }
}

}  // namespace vantric::platform::dialogs::detail
