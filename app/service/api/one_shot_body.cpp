/*
 * Serves a byte array front to back through a read position that only moves forward.
 */
#include "service/api/one_shot_body.h"

#include <cstring>

namespace zv {

OneShotBody::OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
  open(QIODevice::ReadOnly);
}

qint64 OneShotBody::readData(char* out, qint64 maxSize) {
  const qint64 n = std::min(maxSize, data_.size() - pos_);
  // -1 marks the end of the data; 0 answers a zero-length read while bytes remain.
  if (n <= 0) return pos_ >= data_.size() ? -1 : 0;
  std::memcpy(out, data_.constData() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

}  // namespace zv
