#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/wire_writer.hpp"

namespace zv::bridge {

// The progress stream of a long operation: the application's port for its
// items. Copies share one holder count; when the last copy goes, the
// end-of-stream message (action 2) is posted, so a job ends its stream by
// letting go of its arguments, whether its work succeeded or failed.
class StreamSink {
 public:
  explicit StreamSink(std::int64_t port);

  std::int64_t port() const { return state_->port; }

  // Posts one complete item message (see the ok builders of result_messages).
  void add(Message item_message) const;

 private:
  struct State {
    explicit State(std::int64_t p) : port(p) {}
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    std::int64_t port;
  };
  std::shared_ptr<State> state_;
};

// The sink of an operation whose items are `Item`: what a work function
// receives for a Sink<Item> argument.
template <typename Item>
class ProgressSink : public StreamSink {
 public:
  explicit ProgressSink(StreamSink sink) : StreamSink(std::move(sink)) {}

  // Posts one item in its wire form.
  void post(const Item& item) const {
    WireWriter w(0);
    w.write(item);
    add(std::move(w).take());
  }
};

// Parses the sink's wire text: an optional sign, then decimal digits, within
// the signed 64-bit range. Anything else throws WireFault.
std::int64_t parse_sink_port(std::string_view text);

}  // namespace zv::bridge
