/*
 * Keeps the cache records in a hash by URL and moves them to and from one JSON file as a whole.
 * Changes touch memory only, so the owner must call load before relying on the records and save
 * after changing them. Choosing what to evict is separate from removing it: overflow only names
 * URLs, and the caller drops them together with their files.
 */
#include "service/network_image_cache/cache_info_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace zv {

namespace {
constexpr int kStoreVersion = 1;
// A store larger than this cannot come from 2000 records; it is not read.
constexpr qint64 kMaxStoreBytes = 16 * 1024 * 1024;
}  // namespace

bool CacheInfoStore::load() {
  // Cleared before any early return, so a failed load leaves no records of an earlier one.
  objects_.clear();
  QFile file(path_);
  if (!file.exists()) return true;
  if (file.size() > kMaxStoreBytes || !file.open(QIODevice::ReadOnly)) return false;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonValue list = doc.object().value(QStringLiteral("objects"));
  if (!list.isArray()) return false;
  for (const QJsonValue& v : list.toArray()) {
    const QJsonObject o = v.toObject();
    const QJsonValue url = o.value(QStringLiteral("url"));
    const QJsonValue validTill = o.value(QStringLiteral("validTill"));
    const QJsonValue touched = o.value(QStringLiteral("touched"));
    // An entry that is not an object turns into an empty one and is skipped here too. Of two
    // records with the same URL the later one wins.
    if (!url.isString() || url.toString().isEmpty() || !validTill.isDouble() || !touched.isDouble()) continue;
    put({url.toString(), qint64(validTill.toDouble()), qint64(touched.toDouble())});
  }
  return true;
}

bool CacheInfoStore::save() const {
  QJsonArray list;
  for (const CacheObject& o : objects_) {
    // JSON numbers are doubles; they hold whole milliseconds exactly up to 2^53, far beyond
    // present times.
    list.append(QJsonObject{{QStringLiteral("url"), o.url},
                            {QStringLiteral("validTill"), double(o.validTillMs)},
                            {QStringLiteral("touched"), double(o.touchedMs)}});
  }
  const QJsonObject root{{QStringLiteral("version"), kStoreVersion}, {QStringLiteral("objects"), list}};
  // QSaveFile does not create folders, so the parent must exist first.
  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) return false;
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
  // An earlier write error also makes commit fail, so this one result covers both steps.
  return file.commit();
}

std::optional<CacheObject> CacheInfoStore::get(const QString& url) const {
  const auto it = objects_.constFind(url);
  if (it == objects_.constEnd()) return std::nullopt;
  return *it;
}

void CacheInfoStore::put(const CacheObject& object) { objects_.insert(object.url, object); }

void CacheInfoStore::touch(const QString& url, qint64 nowMs) {
  const auto it = objects_.find(url);
  if (it != objects_.end()) it->touchedMs = nowMs;
}

void CacheInfoStore::remove(const QString& url) { objects_.remove(url); }

QStringList CacheInfoStore::overflow(int capacity, const QString& keep) const {
  // With 4 records and a capacity of 3 the excess is 1, so one URL is returned. The kept URL
  // counts towards the size but is no candidate; a capacity of 0 therefore still leaves that one.
  const int excess = size() - std::max(0, capacity);
  if (excess <= 0) return {};
  std::vector<const CacheObject*> order;
  order.reserve(size_t(size()));
  for (const CacheObject& o : objects_)
    if (o.url != keep) order.push_back(&o);
  // Ties (same millisecond) fall back to the URL so eviction is repeatable.
  std::sort(order.begin(), order.end(), [](const CacheObject* a, const CacheObject* b) {
    return a->touchedMs != b->touchedMs ? a->touchedMs < b->touchedMs : a->url < b->url;
  });
  QStringList out;
  for (size_t i = 0; i < order.size() && int(i) < excess; ++i) out << order[i]->url;
  return out;
}

}  // namespace zv
