#include "engine_wire_reader.h"

#include <QStringDecoder>
#include <QStringList>

#include "engine_errors.h"

void EngineWireReader::need(qint64 n) {
  if (n > length_ - pos_) {
    throw EngineProtocolError(QStringLiteral("engine reply too short: %1 bytes needed at offset %2 of %3")
                                  .arg(n)
                                  .arg(pos_)
                                  .arg(length_));
  }
}

quint8 EngineWireReader::readU8() {
  need(1);
  return data_[pos_++];
}

QString EngineWireReader::readString() {
  const qint32 n = readI32();
  if (n <= 0) return {};
  need(n);
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(QByteArrayView(reinterpret_cast<const char*>(data_ + pos_), n));
  if (decode.hasError()) throw EngineProtocolError(QStringLiteral("engine reply text is not valid UTF-8"));
  pos_ += n;
  return text;
}

QByteArray EngineWireReader::readBytes() {
  const qint32 n = readI32();
  if (n <= 0) return {};
  need(n);
  QByteArray out(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return out;
}

QVector<float> EngineWireReader::readListF32() {
  const qint32 n = readI32();
  QVector<float> out;
  if (n <= 0) return out;
  need(qint64(n) * 4);
  out.resize(n);
  std::memcpy(out.data(), data_ + pos_, size_t(n) * 4);
  pos_ += qint64(n) * 4;
  return out;
}

QVector<qint32> EngineWireReader::readListI32() {
  const qint32 n = readI32();
  QVector<qint32> out;
  if (n <= 0) return out;
  need(qint64(n) * 4);
  out.resize(n);
  std::memcpy(out.data(), data_ + pos_, size_t(n) * 4);
  pos_ += qint64(n) * 4;
  return out;
}

QStringList EngineWireReader::readListString() {
  const qint32 n = readI32();
  QStringList out;
  for (qint32 k = 0; k < n; ++k) out.push_back(readString());
  return out;
}
