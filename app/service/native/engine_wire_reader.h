#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

// Reads a reply in place; every read checks the remaining length and texts
// are strict UTF-8. Failures throw EngineProtocolError. What the caller keeps
// (texts, byte arrays, number lists) is copied out.
class EngineWireReader {
 public:
  EngineWireReader(const uint8_t* data, qint64 length) : data_(data), length_(length) {}

  bool readBool() { return readU8() != 0; }
  quint8 readU8();
  qint32 readI32() { return get<qint32>(); }
  quint32 readU32() { return get<quint32>(); }
  qint64 readI64() { return get<qint64>(); }
  quint64 readU64() { return get<quint64>(); }
  double readF32() { return double(get<float>()); }
  double readF64() { return get<double>(); }
  QString readString();
  QByteArray readBytes();
  QVector<float> readListF32();
  QVector<qint32> readListI32();
  QStringList readListString();

  template <typename F>
  auto readList(F&& read) -> QVector<std::invoke_result_t<F&>> {
    const qint32 n = readI32();
    QVector<std::invoke_result_t<F&>> out;
    for (qint32 k = 0; k < n; ++k) out.push_back(read());
    return out;
  }
  template <typename F>
  auto readOptional(F&& read) -> std::optional<std::invoke_result_t<F&>> {
    if (readU8() == 0) return std::nullopt;
    return read();
  }

  qint64 remaining() const { return length_ - pos_; }

 private:
  void need(qint64 n);
  template <typename T>
  T get() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }

  const uint8_t* data_;
  qint64 length_;
  qint64 pos_ = 0;
};
