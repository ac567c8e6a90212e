#include "engine_wire_writer.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <string>
#include <limits>

#include "engine_binding.h"
#include "engine_errors.h"
#include "engine_stream_sink.h"

EngineWireWriter::EngineWireWriter(EngineBinding& binding) : binding_(binding) {
  data_ = binding_.vecNew(8);
  capacity_ = 8;
}

EngineWireWriter::~EngineWireWriter() {
  // Never handed over (encoding failed): nothing reached the engine.
  if (!closed_ && data_ != nullptr) binding_.vecFree(data_, qint32(capacity_));
}

void EngineWireWriter::grow(std::size_t needed) {
  if (closed_) throw EngineStateError(QStringLiteral("argument buffer already handed to the engine"));
  // One spare byte: the allocation always exceeds what was written.
  if (needed + 1 > std::size_t(std::numeric_limits<qint32>::max())) {
    throw EngineStateError(QStringLiteral("call arguments exceed 2 GiB"));
  }
  const std::size_t grown =
      std::min<std::size_t>(std::max(capacity_ * 2, needed + 1), std::size_t(std::numeric_limits<qint32>::max()));
  data_ = binding_.vecResize(data_, qint32(capacity_), qint32(grown));
  capacity_ = grown;
}

void EngineWireWriter::writeSink(EngineStreamSinkBase& sink) { string(std::to_string(sink.openPort())); }

EngineWireWriter::Closed EngineWireWriter::close() {
  if (closed_) throw EngineStateError(QStringLiteral("argument buffer already handed to the engine"));
  closed_ = true;
  const Closed out{data_, qint32(capacity_), qint32(size_)};
  data_ = nullptr;
  capacity_ = 0;
  return out;
}

float EngineWireWriter::toF32(double v) {
  if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX)) {
    // Half an ulp above the largest float and beyond rounds to infinity.
    const double threshold = double(FLT_MAX) + std::ldexp(1.0, 103);
    const float magnitude = std::fabs(v) >= threshold ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return v < 0 ? -magnitude : magnitude;
  }
  return float(v);
}
