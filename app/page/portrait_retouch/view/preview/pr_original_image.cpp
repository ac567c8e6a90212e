/*
 * Keeps one entry per wanted photo, the current one and those ahead, and fills it through worker
 * tasks whose continuations run back on this object's thread. setSource and precache drop what is
 * no longer wanted, then start decodes. A RAW photo without a cached preview goes on to the
 * engine, at once if it is current, otherwise after a wait for an idle preview. The outcomes meet
 * in finish, which settles waiting futures and signals only for the current photo. Each entry
 * shares its dropped flag with its tasks, and a result counts only while the entry under its key
 * holds that same flag.
 */
#include "page/portrait_retouch/view/preview/pr_original_image.h"

#include <algorithm>

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrent>

#include <utility>

#include "service/native/image_operations.h"
#include "service/preview_cache/camera_raw_preview_cache.h"
#include "utils/import_path_filter.h"

namespace zv {

namespace {

// Joins the three parts with a control character that paths hardly ever contain; a missing id
// becomes "-". The same path with another id or cache folder is therefore a separate entry. The
// path must stay first, because finish cuts it back out for its log line.
QString originalKeyOf(const PrOriginalSource& s) {
  const QString id = s.imageId ? QString::number(*s.imageId) : QStringLiteral("-");
  return s.path + QChar(0x1f) + id + QChar(0x1f) + s.cacheDir;
}

// The accessors return references, so they need a null image that outlives the call.
const QImage& noOriginal() {
  static const QImage none;
  return none;
}

}  // namespace

PrOriginalImage::PrOriginalImage(QObject* parent) : QObject(parent), idleRetry_(new QTimer(this)) {
  idleRetry_->setSingleShot(true);
  idleRetry_->setInterval(kIdleRetryMs);
  connect(idleRetry_, &QTimer::timeout, this, &PrOriginalImage::startWaitingRaw);
}

PrOriginalImage::~PrOriginalImage() {
  // Tasks hold their own share of the flag, so those still queued skip the decode even after this
  // object is gone.
  for (const Entry& e : std::as_const(entries_)) e.dropped->store(true);
}

// The pointer leads into entries_ and must not be kept across an insert or erase there. The
// references returned by image and firstPicture have the same limit.
const PrOriginalImage::Entry* PrOriginalImage::currentEntry() const {
  if (current_.path.isEmpty()) return nullptr;
  const auto it = entries_.constFind(originalKeyOf(current_));
  return it == entries_.constEnd() ? nullptr : &*it;
}

const QImage& PrOriginalImage::image() const {
  const Entry* e = currentEntry();
  return e && e->done ? e->image : noOriginal();
}

const QImage& PrOriginalImage::firstPicture() const {
  const Entry* e = currentEntry();
  return e ? e->first : noOriginal();
}

bool PrOriginalImage::firstPictureShowsEdits() const {
  const Entry* e = currentEntry();
  return e && e->firstShowsEdits;
}

bool PrOriginalImage::failed() const {
  const Entry* e = currentEntry();
  return e && e->done && e->failed;
}

bool PrOriginalImage::loading() const {
  if (current_.path.isEmpty()) return false;
  const Entry* e = currentEntry();
  return !e || !e->done;
}

std::optional<QFuture<QImage>> PrOriginalImage::picture(const QString& path) {
  if (path.isEmpty() || path != current_.path) return std::nullopt;
  const auto it = entries_.find(originalKeyOf(current_));
  if (it == entries_.end()) return std::nullopt;
  if (it->done) return QtFuture::makeReadyFuture(it->image);
  auto promise = std::make_shared<QPromise<QImage>>();
  promise->start();
  it->waiting.push_back(promise);
  return promise->future();
}

void PrOriginalImage::setSource(const QString& path, std::optional<qint64> imageId, const QString& cacheDir) {
  const PrOriginalSource next{path, imageId, cacheDir};
  if (next == current_) return;
  current_ = next;
  // Runs after current_ is set, so a decode made ahead for the new photo survives, while the
  // former photo goes unless it is in the ahead list.
  keepOnly(ahead_);
  if (!path.isEmpty()) {
    // Creates the entry that startFirstPicture then looks up; for a photo decoded ahead it changes
    // nothing.
    start(current_, true);
    startFirstPicture(current_);
    startWaitingShownRaw();  // it may be one of them
  }
  // Decoded ahead and failed already: no decode will finish to tell.
  if (failed() && imageId) emit currentFailed(*imageId);
}

void PrOriginalImage::precache(const QList<PrOriginalSource>& photos) {
  ahead_.clear();
  for (const PrOriginalSource& p : photos) {
    if (!p.path.isEmpty()) ahead_.append(p);
  }
  keepOnly(ahead_);
  for (const PrOriginalSource& p : std::as_const(ahead_)) start(p, false);
}

void PrOriginalImage::keepOnly(const QList<PrOriginalSource>& sources) {
  QSet<QString> kept{originalKeyOf(current_)};
  for (const PrOriginalSource& s : sources) kept.insert(originalKeyOf(s));
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (kept.contains(it.key())) {
      ++it;
    } else {
      // Erasing alone would not reach the tasks, which hold the flag and not the entry. Promises
      // still waiting in the entry are destroyed with it.
      it->dropped->store(true);
      it = entries_.erase(it);
    }
  }
}

void PrOriginalImage::start(const PrOriginalSource& source, bool current) {
  const QString key = originalKeyOf(source);
  if (entries_.contains(key)) return;
  Entry entry;
  // The flag also serves as the entry's identity. If a photo is dropped and wanted again, the old
  // and new entries share a key but not a flag, so the old decode's result is refused.
  entry.dropped = std::make_shared<std::atomic<bool>>(false);
  const auto dropped = entry.dropped;
  entries_.insert(key, entry);
  ++decodesStarted_;
  const bool raw = isCameraRawPath(source.path);
  // Nothing: a RAW photo without its cached preview, which the engine makes.
  auto work = [source, raw, dropped]() -> std::optional<PrDecodedOriginal> {
    if (dropped->load()) return PrDecodedOriginal{};
    if (!raw) return decodePrOriginalFile(source.path, kPrOriginalLongSide);
    if (source.imageId && !source.cacheDir.isEmpty()) {
      if (const auto cached = readPrRawPreviewJpegFromDiskSync(*source.imageId, source.cacheDir)) {
        return decodePrOriginalBytes(*cached, kPrOriginalLongSide);
      }
    }
    return std::nullopt;
  };
  // Priorities on this pool are 2 for first pictures, 1 for the current photo's full decode and 0
  // for photos ahead, so a queued small picture is taken before a queued full one.
  QtConcurrent::task(std::move(work))
      .onThreadPool(*prOriginalDecodePool())
      .withPriority(current ? 1 : 0)
      .spawn()
      .then(this, [this, key, source, dropped](const std::optional<PrDecodedOriginal>& result) {
        if (dropped->load()) return;
        if (result) {
          finish(key, dropped, *result);
        } else {
          startEngineRaw(source, key, dropped);
        }
        // Looked up afresh: finish emits signals, and a slot may have changed entries_ by now,
        // which would leave an earlier iterator invalid.
        const auto it = entries_.find(key);
        if (it == entries_.end() || it->dropped != dropped) return;
        it->rawProbed = true;
        // When a cached preview was found the entry is already done, and startRawFirstPicture
        // returns without reading anything.
        if (std::exchange(it->rawFirstWaiting, false)) startRawFirstPicture(key, source);
      });
}

void PrOriginalImage::startFirstPicture(const PrOriginalSource& source) {
  const QString key = originalKeyOf(source);
  const auto it = entries_.find(key);
  // Tried once per entry, so returning to a photo that was kept does not ask again.
  if (it == entries_.end() || it->firstStarted) return;
  it->firstStarted = true;
  // Also for a photo decoded ahead: its edits may still be on their way.
  if (shownThumbnail_) {
    const QImage shown = shownThumbnail_(source);
    if (!shown.isNull()) {
      // No signal is needed here: the picture is in place by the time setSource returns.
      it->first = shown;
      it->firstShowsEdits = true;
      return;
    }
  }
  if (it->done) return;
  const auto dropped = it->dropped;
  const auto keep = firstPictureKeeper(key, dropped);
  if (isCameraRawPath(source.path)) {
    // Already probed when the photo was started ahead and its development waits or runs. Otherwise
    // the flag set below is picked up by the continuation in start.
    if (it->rawProbed) {
      startRawFirstPicture(key, source);
    } else {
      it->rawFirstWaiting = true;
    }
    return;
  }
  // A JPEG decodes at an eighth of its size without most of the work; other
  // formats decode whole at any size, and their full decode comes as soon.
  const QString suffix = QFileInfo(source.path).suffix().toLower();
  if (suffix != QStringLiteral("jpg") && suffix != QStringLiteral("jpeg")) return;
  QtConcurrent::task([path = source.path, dropped] {
    return dropped->load() ? QImage() : decodePrOriginalFile(path, kPrFirstPictureLongSide).image;
  })
      .onThreadPool(*prOriginalDecodePool())
      .withPriority(2)
      .spawn()
      .then(this, keep);
}

// Takes a first picture unless its photo was dropped or decoded whole meanwhile.
std::function<void(const QImage&)> PrOriginalImage::firstPictureKeeper(const QString& key,
                                                                      const std::shared_ptr<std::atomic<bool>>& dropped) {
  return [this, key, dropped](const QImage& image) {
    const auto e = entries_.find(key);
    // The done check stops a slow small decode from announcing itself after the full picture;
    // comparing flags refuses a result meant for an entry since replaced.
    if (image.isNull() || dropped->load() || e == entries_.end() || e->dropped != dropped || e->done) return;
    e->first = image;
    if (key == originalKeyOf(current_)) emit changed();
  };
}

void PrOriginalImage::startRawFirstPicture(const QString& key, const PrOriginalSource& source) {
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->done) return;
  const auto dropped = it->dropped;
  const auto keep = firstPictureKeeper(key, dropped);
  // The camera's own JPEG inside the file: read in a blink, where
  // developing the sensor data takes seconds.
  QFuture<QByteArray> embedded;
  // The call can throw before there is a future, which the onFailed further down would not catch.
  try {
    embedded = extractCameraRawEmbeddedJpeg(source.path);
  } catch (const std::exception& e) {
    // The full development still shows the photo, and tells its own failure.
    qWarning().noquote() << "[retouch] no quick picture of" << source.path << ":" << e.what();
    return;
  }
  std::move(embedded)
      .then(this,
            [this, keep, dropped](const QByteArray& jpeg) {
              if (dropped->load()) return;
              // Decoded on the pool, because this continuation runs on this object's own thread
              // and would block it.
              QtConcurrent::task([jpeg] { return decodePrImageAtLongSide(jpeg, kPrFirstPictureLongSide); })
                  .onThreadPool(*prOriginalDecodePool())
                  .withPriority(2)
                  .spawn()
                  .then(this, keep);
            })
      .onFailed(this, [](const std::exception&) {});
}

void PrOriginalImage::startWaitingRaw() {
  // Asked once per round, so when idle everything waiting starts together. Without a callback the
  // preview counts as idle.
  const bool idle = !previewIdle_ || previewIdle_();
  const QString currentKey = originalKeyOf(current_);
  QList<WaitingRaw> still;
  // The list is taken out whole and rebuilt. Say a dropped photo, the current one and a neighbour
  // wait while the preview is busy: the first is forgotten, the second is developed, and the
  // neighbour stays for another round 100 ms later.
  for (const WaitingRaw& w : std::exchange(waitingRaw_, {})) {
    if (w.dropped->load()) continue;
    if (idle || w.key == currentKey) {
      developRaw(w.source, w.key, w.dropped);
    } else {
      still.append(w);
    }
  }
  waitingRaw_ = std::move(still);
  if (!waitingRaw_.isEmpty()) idleRetry_->start();
}

// Only the photo shown: at the switch the preview has not yet begun the
// new photo's work and looks idle, and a neighbour's development started
// then took the cores from the photo jumped to.
void PrOriginalImage::startWaitingShownRaw() {
  const QString currentKey = originalKeyOf(current_);
  const auto shown = std::find_if(waitingRaw_.begin(), waitingRaw_.end(),
                                  [&](const WaitingRaw& w) { return w.key == currentKey; });
  if (shown == waitingRaw_.end()) return;
  // Copied because erase destroys the element the iterator points to.
  const WaitingRaw w = *shown;
  waitingRaw_.erase(shown);
  if (!w.dropped->load()) developRaw(w.source, w.key, w.dropped);
}

void PrOriginalImage::startEngineRaw(const PrOriginalSource& source, const QString& key,
                                     const std::shared_ptr<std::atomic<bool>>& dropped) {
  // Asked again after a pause even when idle now: the switch that made it a
  // photo ahead starts the preview's own work on the loop's next turn.
  if (key != originalKeyOf(current_) && previewIdle_) {
    waitingRaw_.append(WaitingRaw{source, key, dropped});
    // Starting an active timer would reset it, so a run of newly waiting photos could keep putting
    // the round off.
    if (!idleRetry_->isActive()) idleRetry_->start();
    return;
  }
  developRaw(source, key, dropped);
}

void PrOriginalImage::developRaw(const PrOriginalSource& source, const QString& key,
                                 const std::shared_ptr<std::atomic<bool>>& dropped) {
  // Developed at the stage's size as pixels, no JPEG between.
  developCameraRawPreviewImage(source.path, kPrOriginalLongSide, source.imageId, source.cacheDir)
      .then(this,
            [this, key, dropped](const QImage& image) {
              if (!dropped->load()) finish(key, dropped, PrDecodedOriginal{image, {}});
            })
      .onFailed(this, [this, key, dropped](const std::exception& e) {
        // The engine's reason goes to the log; the stage shows its error icon.
        qWarning().noquote() << QStringLiteral("[PrPreviewWidget] RAW 预览解码失败:") << QString::fromUtf8(e.what());
        // Needs no dropped check of its own, since finish compares the flag with the entry's.
        finish(key, dropped, PrDecodedOriginal{QImage(), QStringLiteral("RAW 预览解码失败")});
      });
}

void PrOriginalImage::finish(const QString& key, const std::shared_ptr<std::atomic<bool>>& dropped,
                             const PrDecodedOriginal& result) {
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->dropped != dropped) return;
  // The outcome is stored before the promises settle, so a continuation that calls image or failed
  // sees the finished state. A null picture is what marks a failure.
  it->done = true;
  it->image = result.image;
  it->failed = result.image.isNull();
  for (const auto& promise : std::exchange(it->waiting, {})) {
    promise->addResult(result.image);
    promise->finish();
  }
  if (it->failed) {
    qWarning().noquote() << QStringLiteral("[PrPreviewWidget] 原图加载失败: %1, %2")
                                .arg(key.section(QChar(0x1f), 0, 0), result.error);
  }
  // A photo decoded ahead ends silently; setSource reports its failure if it later becomes
  // current.
  if (key != originalKeyOf(current_)) return;
  emit changed();
  if (it->failed && current_.imageId) emit currentFailed(*current_.imageId);
}

}  // namespace zv

#include "moc_pr_original_image.cpp"
