/*
 * Serves remote images from a folder of files, with CacheInfoStore holding the freshness and last
 * use of each. A request is answered at once from a fresh file, joins a running download of the
 * same URL, or starts one. A finished download is checked, stored and may evict older files; then
 * all waiting promises are settled with the path, or with an empty one on failure. Store changes
 * are gathered and written on a later event loop turn or in the destructor.
 */
#include "service/network_image_cache/custom_cache_manager.h"

#include "service/api/zorvik_http_overrides.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zv {

namespace {

QPointer<CustomCacheManager>& defaultInstance() {
  // A QPointer, because the default cache is a child of the application object and is deleted with
  // it; the slot then reads null instead of dangling.
  static QPointer<CustomCacheManager> slot;
  return slot;
}

CustomCacheManager*& testingInstance() {
  static CustomCacheManager* slot = nullptr;
  return slot;
}

bool isFetchable(const QString& url) {
  const QUrl parsed(url);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

// Decodes the whole image rather than only its header, so data with a good start and a broken rest
// can be refused before it is cached.
bool decodes(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return !reader.read().isNull();
}

QString parentDirectoryOf(const CustomCacheConfig& config) {
  if (!config.parentDirectory.isEmpty()) return config.parentDirectory;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return cache.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("zorvik_ai")) : cache;
}

}  // namespace

CustomCacheManager& CustomCacheManager::instance() {
  if (CustomCacheManager* cache = testingInstance()) return *cache;
  QPointer<CustomCacheManager>& slot = defaultInstance();
  if (!slot) slot = new CustomCacheManager({}, QCoreApplication::instance());
  return *slot;
}

void CustomCacheManager::setInstanceForTesting(CustomCacheManager* cache) { testingInstance() = cache; }

CustomCacheManager::CustomCacheManager(CustomCacheConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      directory_(QDir(parentDirectoryOf(config_)).filePath(config_.key)),
      store_(QDir(parentDirectoryOf(config_)).filePath(config_.key + QStringLiteral(".json"))) {
  // At least one object is allowed, since the file just stored is never evicted.
  config_.maxNrOfCacheObjects = std::max(1, config_.maxNrOfCacheObjects);
}

CustomCacheManager::~CustomCacheManager() {
  for (const QPointer<QNetworkReply>& reply : std::as_const(replies_)) {
    if (!reply) continue;
    // Disconnect before aborting: abort emits finished, which would run finishDownload on a cache
    // being destroyed.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  replies_.clear();
  // Cancelled, not settled: a settled image would start its decode on the
  // thread pool, which may already be gone when the application ends.
  for (const std::vector<Waiter>& waiting : std::as_const(waiters_)) {
    for (const Waiter& w : waiting) {
      w->future().cancel();
      w->finish();
    }
  }
  waiters_.clear();
  // The timer of scheduleSave dies with this object, so changes still pending are written here.
  flush();
}

// SHA-256 in hex gives 64 characters from 0-9 and a-f, so no URL can bring a path separator or an
// overlong name into the folder.
QString CustomCacheManager::fileNameFor(const QString& url) {
  return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 CustomCacheManager::now() const {
  return config_.nowMs ? config_.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QFuture<QString> CustomCacheManager::getSingleFile(const QString& url) {
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  QFuture<QString> future = promise->future();
  if (!isFetchable(url)) {
    promise->addResult(QString());
    promise->finish();
    return future;
  }
  ensureLoaded();
  // Each caller gets its own future: a Qt future takes one continuation.
  if (auto it = waiters_.find(url); it != waiters_.end()) {
    // Checked before the store, so requests made while a stale file is being refetched wait for
    // the new one.
    it->push_back(promise);
    return future;
  }
  if (const std::optional<CacheObject> object = store_.get(url)) {
    const QString path = QDir(directory_).filePath(fileNameFor(url));
    // The end time itself is already stale. The file is looked up as well, because it may have
    // been deleted while its record stayed.
    if (now() < object->validTillMs && QFileInfo(path).isFile()) {
      store_.touch(url, now());
      scheduleSave();
      promise->addResult(path);
      promise->finish();
      return future;
    }
  }
  // The waiter is registered before the download starts, so whatever ends the download finds it.
  waiters_[url].push_back(promise);
  download(url);
  return future;
}

QFuture<QImage> CustomCacheManager::getImage(const QString& url) {
  // Decoding runs on the thread pool. The lambda captures nothing, so it does not depend on the
  // cache still being alive.
  return getSingleFile(url).then(QtFuture::Launch::Async, [](const QString& path) {
    if (path.isEmpty()) return QImage();
    QImageReader reader(path);
    // Applies the orientation stored in the image, such as that of a rotated photo.
    reader.setAutoTransform(true);
    return reader.read();
  });
}

void CustomCacheManager::download(const QString& url) {
  QNetworkAccessManager* client = config_.httpClient ? config_.httpClient() : ZorvikHttpOverrides::createHttpClient();
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(config_.transferTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = client->get(request);
  replies_.insert(url, reply);
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    // The total is -1 while the size is unknown, so the received count is tested too. Aborting
    // emits finished, and the request then ends as a failed download.
    if (received > config_.maxDownloadBytes || total > config_.maxDownloadBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finishDownload(url, reply); });
}

void CustomCacheManager::finishDownload(const QString& url, QNetworkReply* reply) {
  replies_.remove(url);
  reply->deleteLater();
  // Without an HTTP answer the attribute is missing and reads as 0, which fails the range check
  // below.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Only the host goes to the log: image links may carry signed tokens.
  const QString host = QUrl(url).host();
  QString path;
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
    qWarning().noquote() << "[image-cache] download failed:" << host << "status" << status << "error"
                         << int(reply->error());
  } else {
    // Reading one byte more than allowed is enough to tell an oversized body from one of exactly
    // the limit.
    const QByteArray bytes = reply->read(config_.maxDownloadBytes + 1);
    if (bytes.size() > config_.maxDownloadBytes || !decodes(bytes)) {
      qWarning().noquote() << "[image-cache] not an image:" << host;
    } else if (storeFile(url, bytes)) {
      path = QDir(directory_).filePath(fileNameFor(url));
    }
  }
  // A stale file whose refetch failed is out of date and goes too.
  if (path.isEmpty()) dropObject(url);
  settle(url, path);
}

bool CustomCacheManager::storeFile(const QString& url, const QByteArray& bytes) {
  if (!QDir().mkpath(directory_)) {
    qWarning().noquote() << "[image-cache] cannot create the cache folder";
    return false;
  }
  QSaveFile file(QDir(directory_).filePath(fileNameFor(url)));
  // The old file is replaced only by a successful commit, and the record is put only after that,
  // so a failed write adds no record.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    qWarning().noquote() << "[image-cache] cannot write a cached file:" << file.errorString();
    return false;
  }
  const qint64 t = now();
  // With the default period of 604800 seconds the file is fresh for 604800000 ms from the end of
  // its download, not from the request.
  store_.put({url, t + config_.stalePeriodSecs * 1000, t});
  // The victims come as a list of their own, so dropping records inside the loop is allowed.
  for (const QString& victim : store_.overflow(config_.maxNrOfCacheObjects, url)) dropObject(victim);
  scheduleSave();
  return true;
}

void CustomCacheManager::dropObject(const QString& url) {
  // Asked before the removal; a failed first download has no record and causes no write of the
  // store.
  const bool known = store_.get(url).has_value();
  store_.remove(url);
  QFile::remove(QDir(directory_).filePath(fileNameFor(url)));
  if (known) scheduleSave();
}

void CustomCacheManager::settle(const QString& url, const QString& path) {
  // The waiters are taken out before any promise finishes: a continuation may run at once and ask
  // for the same URL again, which must not join this finished round.
  const std::vector<Waiter> waiting = waiters_.take(url);
  for (const Waiter& w : waiting) {
    w->addResult(path);
    w->finish();
  }
}

void CustomCacheManager::ensureLoaded() {
  if (loaded_) return;
  // Set before loading, so an unreadable store is not read again on each request.
  loaded_ = true;
  if (!store_.load()) {
    qWarning().noquote() << "[image-cache] information store unreadable, starting empty";
    scheduleSave();
  }
  // Records without a file go first, then files without a record. An unreadable store leaves no
  // records, so the whole folder is emptied.
  for (const QString& url : store_.urls()) {
    if (!QFileInfo(QDir(directory_).filePath(fileNameFor(url))).isFile()) {
      store_.remove(url);
      scheduleSave();
    }
  }
  removeOrphanFiles();
}

void CustomCacheManager::removeOrphanFiles() {
  QSet<QString> known;
  for (const QString& url : store_.urls()) known.insert(fileNameFor(url));
  const QFileInfoList files = QDir(directory_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& f : files) {
    if (!known.contains(f.fileName())) QFile::remove(f.absoluteFilePath());
  }
}

int CustomCacheManager::cachedObjectCount() {
  ensureLoaded();
  return store_.size();
}

bool CustomCacheManager::contains(const QString& url) {
  ensureLoaded();
  return store_.get(url).has_value();
}

void CustomCacheManager::scheduleSave() {
  dirty_ = true;
  if (saveScheduled_) return;
  saveScheduled_ = true;
  // A delay of 0 gathers all changes of one event loop turn into one write.
  QTimer::singleShot(0, this, [this] {
    saveScheduled_ = false;
    flush();
  });
}

void CustomCacheManager::flush() {
  if (!dirty_) return;
  // On failure the dirty mark stays, so the next flush tries again.
  if (store_.save()) {
    dirty_ = false;
  } else {
    qWarning().noquote() << "[image-cache] information store not written";
  }
}

}  // namespace zv

#include "moc_custom_cache_manager.cpp"
