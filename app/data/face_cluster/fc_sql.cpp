#include "data/face_cluster/fc_sql.h"

#include <QDateTime>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace zv::fc {

QString placeholders(int count) {
  QStringList marks;
  marks.reserve(count);
  for (int i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

void forEachIdChunk(const QList<qint64>& ids, const std::function<void(const QVariantList& chunk)>& fn) {
  for (qsizetype start = 0; start < ids.size(); start += kIdChunk) {
    QVariantList chunk;
    const qsizetype end = std::min(ids.size(), start + kIdChunk);
    chunk.reserve(end - start);
    for (qsizetype i = start; i < end; ++i) chunk << ids[i];
    fn(chunk);
  }
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QByteArray embeddingToBlob(const std::vector<float>& values) {
  QByteArray out(qsizetype(values.size() * 4), Qt::Uninitialized);
  for (size_t i = 0; i < values.size(); ++i) {
    quint32 bits;
    std::memcpy(&bits, &values[i], 4);
    qToLittleEndian(bits, out.data() + i * 4);
  }
  return out;
}

std::vector<float> blobToEmbedding(const QByteArray& bytes) {
  std::vector<float> out(size_t(bytes.size() / 4));
  for (size_t i = 0; i < out.size(); ++i) {
    const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + i * 4);
    std::memcpy(&out[i], &bits, 4);
  }
  return out;
}

}  // namespace zv::fc
