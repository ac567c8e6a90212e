#pragma once

#include <QtGlobal>

#include <cstdint>

#include "zorvik/bridge/wire_codec.hpp"

class EngineBinding;
class EngineStreamSinkBase;

// Writes a call's arguments straight into an engine-owned buffer (created at
// 8 bytes, grown to the larger of twice its length and what is needed, so
// the allocated length always exceeds the bytes written). Values go in
// through the shared codec: write(value).
class EngineWireWriter : public zv::wire::Writer {
 public:
  explicit EngineWireWriter(EngineBinding& binding);
  ~EngineWireWriter();

  // Opens the sink's receive port and writes its number as decimal text.
  void writeSink(EngineStreamSinkBase& sink);

  struct Closed {
    uint8_t* data;
    qint32 capacity;
    qint32 written;
  };
  // Hands the buffer over; a second close throws EngineStateError.
  Closed close();

  qint32 written() const { return qint32(size()); }

  // f32 rounding of the wire: nearest, ties to even, beyond range to infinity.
  static float toF32(double v);

 private:
  void grow(std::size_t needed) override;

  EngineBinding& binding_;
  bool closed_ = false;
};
