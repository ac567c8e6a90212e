#include "bridge/byte_buffer.hpp"

#include <cstdlib>

#include "bridge/bridge_log.hpp"

namespace zv::bridge {
namespace {

std::uint8_t g_placeholder = 0;

[[noreturn]] void allocation_failed(const char* what) {
  log_warning(what);
  std::abort();
}

}  // namespace

std::uint8_t* byte_buffer_new(std::int32_t length) {
  if (length < 0) allocation_failed("byte buffer of negative length requested");
  if (length == 0) return &g_placeholder;
  auto* p = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(length), 1));
  if (p == nullptr) allocation_failed("byte buffer allocation failed");
  return p;
}

std::uint8_t* byte_buffer_resize(std::uint8_t* data, std::int32_t old_length, std::int32_t new_length) {
  if (old_length < 0 || new_length < 0) allocation_failed("byte buffer resized with a negative length");
  if (old_length == 0 || data == &g_placeholder) return byte_buffer_new(new_length);
  if (new_length == 0) {
    std::free(data);
    return &g_placeholder;
  }
  auto* p = static_cast<std::uint8_t*>(std::realloc(data, static_cast<std::size_t>(new_length)));
  if (p == nullptr) allocation_failed("byte buffer reallocation failed");
  // The writer keeps its own count and the engine reads only what was
  // written, so added bytes stay as they come: filling them would touch
  // every page of a large argument once more for nothing.
  return p;
}

void byte_buffer_free(std::uint8_t* data, std::int32_t length) {
  if (length <= 0 || data == nullptr || data == &g_placeholder) return;
  std::free(data);
}

}  // namespace zv::bridge
