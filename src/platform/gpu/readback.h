// Reading a buffer back without waiting for the GPU: the bytes are handed to a callback once the work that was
// submitted before the request has finished.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "common/error.h"
#include "platform/gpu/gpu.h"

namespace vantric::platform::gpu {

using MapReadCallback = std::move_only_function<void(Result<std::span<const std::byte>>)>;

// Never blocks: `done` gets the buffer's bytes (it needs MapRead usage) once all work submitted so far has
// finished, from a later `Device::poll`, submission or wait on the thread that makes it. The view is valid only
// during the call. A request keeps its buffer alive until it has run.
void map_read_async(const Buffer& buffer, MapReadCallback done);

}  // namespace vantric::platform::gpu
