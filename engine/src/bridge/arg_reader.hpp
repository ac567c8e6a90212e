#pragma once

#include <cstdint>

#include "bridge/arg_bytes.hpp"
#include "bridge/call_buffer.hpp"
#include "bridge/float_array.hpp"
#include "bridge/stream_sink.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::bridge {

// Cursor over a call's argument buffer. Every read is bounded by the
// allocated length and throws WireFault on a short read; `finish` then
// requires that exactly the written bytes were consumed.
class ArgReader : public wire::Reader {
 public:
  // Over bytes someone else keeps: bytes arguments are copied out.
  ArgReader(const std::uint8_t* data, std::int32_t capacity, std::int32_t written);
  // Over the call's own buffer: bytes arguments are views that share it.
  ArgReader(const std::uint8_t* data, std::int32_t capacity, std::int32_t written, CallBuffer& buffer);

  // A bytes argument, in place when the reader holds the call's buffer.
  ArgBytes arg_bytes();

  // A progress sink: its port number as decimal text.
  StreamSink sink();

  // A FloatArrayHandle passed by value: the array leaves the handle pool.
  FloatArray2D take_float_array();

  // Throws WireFault unless the position equals the number of bytes written.
  void finish() const;

 private:
  std::size_t written_;
  CallBuffer* buffer_ = nullptr;
};

}  // namespace zv::bridge
