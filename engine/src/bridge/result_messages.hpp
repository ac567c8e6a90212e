#pragma once

#include <string_view>

#include "bridge/wire_writer.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/bridge_abi.h"

// Builders of complete reply messages: the action byte, then the payload.
namespace zv::bridge_codec {

using bridge::Message;

// Action 1 with the error's EngineException text.
Message wire_message_err_text(const zv::Error& error);
Message wire_message_err_text(std::string_view text);
// Action 1 alone: the error side of an operation that cannot fail.
Message wire_message_err_unit();
// Action 3 with the fault's text.
Message wire_message_fault(std::string_view text);
// Action 0 alone: success without a value, and the end of nothing else.
Message wire_message_ok_unit();

// Action 0 with a value (a result or a progress item) in its wire form.
template <typename T>
Message ok_message(const T& value) {
  bridge::WireWriter w(ZV_ACTION_OK);
  w.write(value);
  return std::move(w).take();
}

}  // namespace zv::bridge_codec
