#include "engine_wire_writer.h"

#include <QStringList>

#include <cfloat>
#include <cmath>
#include <cstring>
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
  if (!closed_ && data_ != nullptr) binding_.vecFree(data_, capacity_);
}

void EngineWireWriter::put(const void* p, qint64 n) {
  if (closed_) throw EngineStateError(QStringLiteral("argument buffer already handed to the engine"));
  const qint64 needed = qint64(written_) + n + 1;
  if (needed > std::numeric_limits<qint32>::max()) {
    throw EngineStateError(QStringLiteral("call arguments exceed 2 GiB"));
  }
  if (needed > capacity_) {
    const qint64 grown = std::min<qint64>(std::max<qint64>(qint64(capacity_) * 2, needed),
                                          std::numeric_limits<qint32>::max());
    data_ = binding_.vecResize(data_, capacity_, qint32(grown));
    capacity_ = qint32(grown);
  }
  if (n > 0) std::memcpy(data_ + written_, p, size_t(n));
  written_ += qint32(n);
}

void EngineWireWriter::writeU8(qint64 v) {
  const uint8_t b = uint8_t(v);
  put(&b, 1);
}
void EngineWireWriter::writeI32(qint64 v) {
  const uint32_t x = uint32_t(quint64(v));
  put(&x, 4);
}
void EngineWireWriter::writeU32(qint64 v) { writeI32(v); }
void EngineWireWriter::writeI64(qint64 v) { put(&v, 8); }
void EngineWireWriter::writeU64(quint64 v) { put(&v, 8); }
void EngineWireWriter::writeF32(double v) {
  const float f = toF32(v);
  put(&f, 4);
}
void EngineWireWriter::writeF64(double v) { put(&v, 8); }

void EngineWireWriter::writeString(const QString& v) { writeBytes(v.toUtf8()); }

void EngineWireWriter::writeBytes(const QByteArray& v) {
  writeCount(v.size());
  put(v.constData(), v.size());
}

void EngineWireWriter::writeListF32(const QVector<float>& v) {
  writeCount(v.size());
  put(v.constData(), qint64(v.size()) * 4);
}

void EngineWireWriter::writeListI32(const QVector<qint32>& v) {
  writeCount(v.size());
  put(v.constData(), qint64(v.size()) * 4);
}

void EngineWireWriter::writeListString(const QStringList& v) {
  writeCount(v.size());
  for (const QString& s : v) writeString(s);
}

void EngineWireWriter::writeSink(EngineStreamSinkBase& sink) { writeString(QString::number(sink.openPort())); }

EngineWireWriter::Closed EngineWireWriter::close() {
  if (closed_) throw EngineStateError(QStringLiteral("argument buffer already handed to the engine"));
  closed_ = true;
  return Closed{data_, capacity_, written_};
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
