#pragma once

#include <cstdint>
#include <string>

namespace zv::bridge {

// One call: decode the arguments on this thread, free the buffer, queue the
// job and return. Exactly one reply reaches `port`: the job's, or a fault
// (action 3) when decoding or queueing failed or the id is unknown, or the
// "not available" error when no module registered the operation.
void dispatch(std::int32_t id, std::int64_t port, std::uint8_t* buffer, std::int32_t capacity,
              std::int32_t written) noexcept;

// The error text of an operation whose work this build does not carry.
std::string not_available_text(std::int32_t id);

}  // namespace zv::bridge
