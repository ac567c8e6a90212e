#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

class EngineBinding;
class EngineStreamSinkBase;

// Writes a call's arguments straight into an engine-owned buffer (created at
// 8 bytes, grown to the larger of twice its length and what is needed, so
// the allocated length always exceeds the bytes written). Integers are cut
// to the width of their wire type; f32 rounds to nearest, ties to even.
class EngineWireWriter {
 public:
  explicit EngineWireWriter(EngineBinding& binding);
  ~EngineWireWriter();
  EngineWireWriter(const EngineWireWriter&) = delete;
  EngineWireWriter& operator=(const EngineWireWriter&) = delete;

  void writeBool(bool v) { writeU8(v ? 1 : 0); }
  void writeU8(qint64 v);
  void writeI32(qint64 v);
  void writeU32(qint64 v);
  void writeI64(qint64 v);
  void writeU64(quint64 v);
  void writeF32(double v);
  void writeF64(double v);
  void writeString(const QString& v);
  void writeBytes(const QByteArray& v);
  void writeCount(qsizetype n) { writeI32(n); }
  void writeListF32(const QVector<float>& v);
  void writeListI32(const QVector<qint32>& v);
  void writeListString(const QStringList& v);
  template <typename T, typename F>
  void writeOptional(const std::optional<T>& v, F&& write) {
    writeBool(v.has_value());
    if (v) write(*v);
  }
  // Opens the sink's receive port and writes its number as decimal text.
  void writeSink(EngineStreamSinkBase& sink);

  struct Closed {
    uint8_t* data;
    qint32 capacity;
    qint32 written;
  };
  // Hands the buffer over; a second close throws EngineStateError.
  Closed close();

  qint32 written() const { return written_; }

  // f32 rounding of the wire: nearest, ties to even, beyond range to infinity.
  static float toF32(double v);

 private:
  void put(const void* p, qint64 n);

  EngineBinding& binding_;
  uint8_t* data_ = nullptr;
  qint32 capacity_ = 0;
  qint32 written_ = 0;
  bool closed_ = false;
};
