#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace zv {
class SqliteConnection;
}

namespace zv::fc {

// Ids per `IN (?, ...)` list: well below SQLite's smallest variable limit.
inline constexpr int kIdChunk = 500;

// "?, ?, ?" with `count` placeholders.
QString placeholders(int count);

// Runs `fn(chunk)` for consecutive slices of at most kIdChunk ids. Callers
// that change rows run it inside one transaction so the slices commit as one.
void forEachIdChunk(const QList<qint64>& ids, const std::function<void(const QVariantList& chunk)>& fn);

// Milliseconds since the epoch, from the local clock.
qint64 nowMs();

// An embedding as 32-bit little-endian floats, 4 bytes each, no header.
QByteArray embeddingToBlob(const std::vector<float>& values);
// floor(size / 4) floats; trailing bytes are ignored.
std::vector<float> blobToEmbedding(const QByteArray& bytes);

}  // namespace zv::fc
