// The one file cache of remote images (advertisements, avatars, posters,
// release-note pictures). A cached file is fresh for 7 days after it was
// fetched and is fetched again after that; beyond 2000 files the least
// recently used go. Concurrent requests of one URL share one download.
// Used from the GUI thread only.
#pragma once

#include "service/network_image_cache/cache_info_store.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace zv {

struct CustomCacheConfig {
  // Names the information store ("<key>.json") and the folder of files.
  QString key = QStringLiteral("customCacheKey");
  // Where both live; empty: the application's cache location.
  QString parentDirectory;
  qint64 stalePeriodSecs = 7 * 24 * 3600;
  int maxNrOfCacheObjects = 2000;
  // Current time in ms since the epoch; empty: the system clock.
  std::function<qint64()> nowMs;
  // The HTTP client; empty: the application's own client.
  std::function<QNetworkAccessManager*()> httpClient;
  // Larger answers are dropped unread: thumbnails are far smaller.
  qint64 maxDownloadBytes = 32 * 1024 * 1024;
  int transferTimeoutMs = 30000;
};

class CustomCacheManager : public QObject {
  Q_OBJECT
 public:
  // The process-wide cache, created on first use with the default settings.
  static CustomCacheManager& instance();
  // Replaces what instance() returns (tests); null restores the default.
  // The caller keeps ownership of [cache].
  static void setInstanceForTesting(CustomCacheManager* cache);

  explicit CustomCacheManager(CustomCacheConfig config = {}, QObject* parent = nullptr);
  ~CustomCacheManager() override;

  // The absolute path of the cached file of [url], fetched first when it is
  // missing or stale. Completes with an empty text when the URL is not http
  // or https, or the download fails or is not an image; nothing is cached
  // then. Never completes with an exception.
  QFuture<QString> getSingleFile(const QString& url);
  // The decoded image of getSingleFile; a null image on any failure.
  QFuture<QImage> getImage(const QString& url);

  // Writes pending changes of the information store now (they are
  // otherwise written on the next turn of the event loop).
  void flush();

  QString directory() const { return directory_; }
  QString infoStorePath() const { return store_.path(); }
  // What the information store holds (loads it on first call).
  int cachedObjectCount();
  bool contains(const QString& url);
  // The file name of [url] inside directory(): a hash of the URL.
  static QString fileNameFor(const QString& url);

 private:
  using Waiter = std::shared_ptr<QPromise<QString>>;

  void ensureLoaded();
  void removeOrphanFiles();
  void download(const QString& url);
  void finishDownload(const QString& url, QNetworkReply* reply);
  bool storeFile(const QString& url, const QByteArray& bytes);
  void dropObject(const QString& url);
  void settle(const QString& url, const QString& path);
  void scheduleSave();
  qint64 now() const;

  CustomCacheConfig config_;
  QString directory_;
  CacheInfoStore store_;
  bool loaded_ = false;
  bool dirty_ = false;
  bool saveScheduled_ = false;
  QHash<QString, std::vector<Waiter>> waiters_;
  QHash<QString, QPointer<QNetworkReply>> replies_;
};

}  // namespace zv
