/*
 * Builds whole reply messages, either an action byte alone or an action byte followed by a text.
 */
#include "bridge/result_messages.hpp"

namespace zv::bridge_codec {

Message wire_message_err_text(const zv::Error& error) { return wire_message_err_text(error.message); }

Message wire_message_err_text(std::string_view text) {
  bridge::WireWriter w(ZV_ACTION_ERROR);
  w.string(text);
  // take() is callable only on an rvalue, since it moves the buffer out of the writer.
  return std::move(w).take();
}

Message wire_message_err_unit() { return Message{ZV_ACTION_ERROR}; }

Message wire_message_fault(std::string_view text) {
  bridge::WireWriter w(ZV_ACTION_FAULT);
  w.string(text);
  return std::move(w).take();
}

Message wire_message_ok_unit() { return Message{ZV_ACTION_OK}; }

}  // namespace zv::bridge_codec
