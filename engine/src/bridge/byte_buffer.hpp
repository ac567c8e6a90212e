#pragma once

#include <cstdint>

namespace zv::bridge {

// Argument buffers live in the engine's heap: the application fills them and
// hands them over with the call. Length 0 gives a placeholder that owns
// nothing; a negative length is a fatal allocation error. A new buffer
// starts zeroed; bytes a resize adds are left unset.
std::uint8_t* byte_buffer_new(std::int32_t length);
std::uint8_t* byte_buffer_resize(std::uint8_t* data, std::int32_t old_length, std::int32_t new_length);
void byte_buffer_free(std::uint8_t* data, std::int32_t length);

}  // namespace zv::bridge
