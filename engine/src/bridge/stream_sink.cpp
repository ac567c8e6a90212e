/*
 * Posts a stream's items and its end, and parses the port text a sink is made from. Copies of a
 * sink share one State, whose destructor posts the end once, after the last holder has gone.
 */
#include "bridge/stream_sink.hpp"

#include <limits>
#include <string>

#include "zorvik/bridge/bridge_abi.h"
#include "bridge/message_post.hpp"
#include "bridge/wire_fault.hpp"

namespace zv::bridge {

StreamSink::StreamSink(std::int64_t port) : state_(std::make_shared<State>(port)) {}

StreamSink::State::~State() { post_message(port, Message{ZV_ACTION_END_OF_STREAM}); }

void StreamSink::add(Message item_message) const { post_message(state_->port, std::move(item_message)); }

std::int64_t parse_sink_port(std::string_view text) {
  const std::string quoted = "invalid stream sink port \"" + std::string(text) + "\"";
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) throw WireFault(quoted);
  // Accumulate as a negative number so that the minimum value fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw WireFault(quoted);
    const int digit = c - '0';
    // Checked before multiplying, as signed overflow is undefined. At -922337203685477580 a digit
    // 8 still fits and gives the minimum; for 9 the bound becomes -922337203685477579 and the text
    // is refused.
    if (value < (kMin + digit) / 10) throw WireFault(quoted);
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so 9223372036854775808 is valid only with a minus
  // sign.
  if (value == kMin) throw WireFault(quoted);
  return -value;
}

}  // namespace zv::bridge
