#pragma once

#include <cstdint>

#include "zorvik/bridge/bridge_abi.h"
#include "bridge/wire_writer.hpp"

namespace zv::bridge {

// Stores the application's posting function (null clears it).
void set_post_function(ZvPostFunction fn);

// From now on messages are freed instead of posted: the application is gone.
void silence_posting();

// Hands `message` to the application's port without copying; the application
// frees it through the zero-copy release. A refused or undeliverable message
// is freed here and logged. Never throws.
void post_message(std::int64_t port, Message message) noexcept;

// The release routine attached to every posted message.
void release_posted_message(void* context, void* holder);

}  // namespace zv::bridge
