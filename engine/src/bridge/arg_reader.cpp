/*
 * Decodes a call's arguments in order: wire::Reader bounds the reads by the capacity, and finish
 * then compares the position with the written count.
 */
#include "bridge/arg_reader.hpp"

#include <string>
#include <utility>
#include <vector>

#include "bridge/float_array_pool.hpp"
#include "bridge/wire_fault.hpp"

namespace zv::bridge {

// Negative lengths become 0 first, since -1 cast to size_t would be a huge bound.
ArgReader::ArgReader(const std::uint8_t* data, std::int32_t capacity, std::int32_t written)
    : wire::Reader(data, capacity > 0 ? static_cast<std::size_t>(capacity) : 0),
      written_(written > 0 ? static_cast<std::size_t>(written) : 0) {}

ArgReader::ArgReader(const std::uint8_t* data, std::int32_t capacity, std::int32_t written, CallBuffer& buffer)
    : ArgReader(data, capacity, written) {
  buffer_ = &buffer;
}

ArgBytes ArgReader::arg_bytes() {
  const std::span<const std::uint8_t> view = bytes_view();
  if (view.empty()) return {};
  if (buffer_ != nullptr) {
    // Once lent, the bytes belong to the keeper, so the view outlives the owner's release; without
    // a keeper they are copied.
    if (auto keeper = buffer_->lend()) return ArgBytes(std::move(keeper), view);
  }
  return ArgBytes(std::vector<std::uint8_t>(view.begin(), view.end()));
}

StreamSink ArgReader::sink() { return StreamSink(parse_sink_port(string())); }

FloatArray2D ArgReader::take_float_array() { return FloatArrayPool::instance().take(u64()); }

void ArgReader::finish() const {
  if (position() != written_) {
    throw WireFault("argument buffer not consumed exactly: read " + std::to_string(position()) + " of " +
                    std::to_string(written_) + " bytes written");
  }
}

}  // namespace zv::bridge
