#pragma once

// Checks every GPU step makes before it creates a buffer. Sizes are computed
// in 64 bits so a large image cannot wrap around a 32-bit product and slip
// past the storage limit.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::gpu {

// "<name> 不可用": the kernel or set the step needs did not build.
Error unavailable_error(std::string_view name);

// A buffer of exactly `limit` bytes is allowed; one byte more fails with
// `message`, the step's own size text.
Status check_storage_size(uint64_t bytes, uint64_t limit, std::string message);

// Refuses empty images and buffers whose length is not width × height ×
// channels, before any GPU work. `step` prefixes the message.
Status check_plane_shape(std::string_view step, uint64_t length, uint32_t width, uint32_t height,
                         uint32_t channels);

}  // namespace zv::gpu
