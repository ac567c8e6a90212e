#include "service/portrait_retouch/pr_preview_protocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

#include "service/portrait_retouch/pr_work_pool.h"

#include "service/portrait_retouch/pr_preview_support.h"
#include "service/preview_cache/camera_raw_preview_cache.h"
#include "utils/import_path_filter.h"
#include "utils/worker_result_context.h"

namespace zv {

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

QString errorOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

QFuture<void> readyVoid() { return QtFuture::makeReadyFuture(); }

PrHistogramData histogramOfEncodedOrThrow(const QByteArray& data) {
  auto histogram = prHistogramOfEncoded(data);
  if (!histogram) throw std::runtime_error("image does not decode");
  return *histogram;
}

}  // namespace

PrPreviewProtocol::PrPreviewProtocol(RetouchPreviewEngine& engine, QObject* parent)
    : QObject(parent),
      engine_(engine),
      ahead_(new PrSessionsAhead(engine, [this] { return idle(); }, this)),
      fullOpenBesideQuick_(QThread::idealThreadCount() > 2) {
  listen(events::kPrPreviewUpdate, [this](const std::any& payload) {
    if (const auto* event = prEventPayload<PrPreviewUpdateEvent>(payload)) handlePreviewUpdate(*event);
  });
  listen(events::kPrShowOriginal, [this](const std::any& payload) {
    const bool* show = std::any_cast<bool>(&payload);
    if (!show || *show == showOriginal_) return;
    showOriginal_ = *show;
    emit changed();
  });
  listen(events::kPrParamsChangedByUser, [this](const std::any&) {
    appliedPresetId_.reset();
    emit changed();
  });
  listen(events::kPrCropModeChanged, [this](const std::any& payload) {
    const auto* event = prEventPayload<PrCropModeEvent>(payload);
    if (!event) return;
    cropMode_ = event->active;
    // Leaving copies the confirmed crop, so the page's following update
    // finds it unchanged and renders nothing for it.
    (event->active ? liveCrop_ : appliedCrop_) = event->crop;
    emit fitRequested();
    emit changed();
  });
  listen(events::kPrCropRectUpdate, [this](const std::any& payload) {
    const auto* event = prEventPayload<PrCropRectEvent>(payload);
    if (!event || !cropMode_) return;
    const int oldTurns = liveCrop_.rotation90;
    liveCrop_.left = event->crop.left;
    liveCrop_.top = event->crop.top;
    liveCrop_.right = event->crop.right;
    liveCrop_.bottom = event->crop.bottom;
    liveCrop_.angle = event->crop.angle;
    if (event->source == QLatin1String("panel")) {
      liveCrop_.flipH = event->crop.flipH;
      liveCrop_.flipV = event->crop.flipV;
      liveCrop_.rotation90 = event->crop.rotation90;
      if ((oldTurns & 1) != (liveCrop_.rotation90 & 1)) emit fitRequested();
    }
    emit changed();
  });
  listen(events::kPrExportMemoryPrepare, [this](const std::any&) {
    ahead_->stop();
    releaseSession();
  });
}

PrPreviewProtocol::~PrPreviewProtocol() {
  for (const auto& [name, handle] : listeners_) bus().off(name, handle);
  ahead_->releaseAll();
  // Its own openings under way stop in the engine and store nothing.
  for (const std::shared_ptr<OwnOpening>& own : ownOpenings_) {
    own->stopped = true;
    engine_.releasePreviewSession(own->id).onFailed([](const std::exception&) {});
  }
  if (imageId_ && quickOpening_ == imageId_) {
    engine_.releasePreviewSession(-*imageId_).onFailed([](const std::exception&) {});
  }
  releaseSession();
}

void PrPreviewProtocol::setPhotosAhead(QList<PrAheadPhoto> photos, std::optional<qint64> shown) {
  QList<qint64> kept;
  if (shown) kept << *shown;
  if (imageId_) kept << *imageId_;
  ahead_->setPhotos(std::move(photos), kept);
}

void PrPreviewProtocol::setSliderFeedback(int prepareDelayMs, bool quick) {
  prepareDelayMs_ = prepareDelayMs;
  quickPreviews_ = quick;
}

void PrPreviewProtocol::clearAppliedPresetId(qint64 presetId) {
  if (appliedPresetId_ != presetId) return;
  appliedPresetId_.reset();
  emit changed();
}

void PrPreviewProtocol::listen(const char* name, EventBus::Listener listener) {
  const QString key = QString::fromLatin1(name);
  listeners_.append({key, bus().on(key, std::move(listener))});
}

std::optional<QSize> PrPreviewProtocol::imageDimensions(const QString& path) const {
  const auto it = imageDimensions_.constFind(path);
  return it == imageDimensions_.constEnd() ? std::nullopt : std::optional<QSize>(*it);
}

void PrPreviewProtocol::handlePreviewUpdate(const PrPreviewUpdateEvent& e) {
  cacheDir_ = e.cacheDir;
  const bool presetChanged = e.appliedPresetId && e.appliedPresetId != appliedPresetId_;
  const bool shouldDispatch = prShouldDispatchPreview(appliedCrop_, imageId_, imagePath_, lastParams_, e);
  const bool pathChanged = e.imagePath != imagePath_;
  const bool imageChanged = e.imageId != imageId_;
  const bool paramsChanged = !lastParams_ || !e.params.sameValues(*lastParams_);
  const bool cropChanged = !(e.crop == appliedCrop_);
  qDebug().noquote() << "[PrPreviewWidget] prPreviewUpdate colorOnly=" << flag(e.colorOnly) << "skipThumb="
                     << flag(e.skipThumb) << "pathChanged=" << flag(pathChanged) << "imageChanged="
                     << flag(imageChanged) << "paramsChanged=" << flag(paramsChanged) << "force=" << flag(e.force)
                     << "cropTransformChanged=" << flag(cropChanged) << "sessionInitialized="
                     << flag(sessionInitialized_) << "previewInFlight=" << flag(previewInFlight_);
  if (!shouldDispatch) {
    if (presetChanged) {
      appliedPresetId_ = e.appliedPresetId;
      emit changed();
    }
    return;
  }
  const std::optional<RetouchParams> prev = lastParams_;
  imagePath_ = e.imagePath;
  imageId_ = e.imageId;
  lastParams_ = e.params;
  if (e.appliedPresetId) appliedPresetId_ = e.appliedPresetId;
  if (pathChanged || cropChanged) {
    appliedCrop_ = e.crop;
    if (pathChanged) {
      // The left photo's session stays open; the engine closes old ones.
      // Its quick session goes: it is of use only while the photo is shown.
      // An opening of it under way stops.
      stopOwnOpenings(e.imageId);
      if (e.imageId) ahead_->yieldTo(*e.imageId);
      releaseQuickSession();
      queuedRequest_.reset();
      fullPreviewSize_ = QSize();
      previewIsQuick_ = false;
      sessionInitialized_ = false;
      sessionOpenWait_.reset();
      previewImage_ = QImage();
      previewFromDiskCache_ = false;
      showOriginal_ = false;
      awaitingFirstImage_ = true;
    }
    emit fitRequested();
    emit changed();
  }
  if (e.imagePath && !e.imagePath->isEmpty() && e.imageId) {
    if (pathChanged || cropChanged || !imageDimensions_.contains(*e.imagePath)) {
      refreshImageDimensions(*e.imagePath, *e.imageId, cacheDir_);
    }
  }
  dispatch({e.imagePath, e.imageId, e.params, pathChanged, e.cacheDir, prev});
}

void PrPreviewProtocol::dispatch(const Pending& request) {
  qDebug().noquote() << "[PrPreviewWidget] _dispatchPreview colorOnly= false pathChanged="
                     << flag(request.pathChanged) << "hasPrevParams=" << flag(request.prevParams.has_value());
  previewInFlight_ = true;
  if (request.pathChanged) {
    runLoad(request);
  } else {
    // Parameter changes start on the next turn of the loop, so a burst
    // within one frame lands together; the newest result wins. While a
    // quick render is on its way, only the newest change waits for it: a
    // slider's stream of changes never queues up in the engine.
    QTimer::singleShot(0, this, [this, request] {
      if (quickOutstanding_) {
        queuedRequest_ = request;
        return;
      }
      runLoad(request);
    });
  }
}

void PrPreviewProtocol::finishLoad() {
  previewInFlight_ = false;
  ahead_->poke();
}

bool PrPreviewProtocol::idle() const {
  return !previewInFlight_ && !loading_ && !sessionOpenWait_ && !quickOpening_ && !quickOutstanding_ &&
         draining_ == 0;
}

QFuture<PrPreviewBlock> PrPreviewProtocol::openSession(qint64 id, const QString& path) {
  auto opened = std::make_shared<QPromise<PrPreviewBlock>>();
  opened->start();
  auto start = [this, id, path, opened] {
    if (imageId_ != id) {  // left while it waited
      opened->setException(std::make_exception_ptr(std::runtime_error("预览会话打开已取消")));
      opened->finish();
      return;
    }
    // An opening ahead of this photo is kept for it; the engine waits for
    // it and answers from its session.
    (void)ahead_->openingOf(id, path);
    QFuture<PrPreviewBlock> open = engine_.initPreviewSession(id, path);
    auto own = std::make_shared<OwnOpening>(OwnOpening{id});
    ownOpenings_.append(own);
    // On the application's loop: an opening stopped by the page's close is
    // released once it ends all the same.
    QObject* loop = QCoreApplication::instance() ? static_cast<QObject*>(QCoreApplication::instance()) : this;
    RetouchPreviewEngine* engine = &engine_;
    const auto ended = [self = QPointer<PrPreviewProtocol>(this), engine, own](bool ok) {
      if (!self) {
        if (ok) engine->releasePreviewSession(own->id).onFailed([](const std::exception&) {});
        return;
      }
      self->ownOpenings_.removeAll(own);
      if (!own->stopped) return;
      // Stored before the stop reached the engine: it goes too.
      if (ok) self->drainAfter(engine->releasePreviewSession(own->id));
      self->drained();
    };
    open.then(loop,
              [opened, ended](const PrPreviewBlock& block) {
                ended(true);
                opened->addResult(block);
                opened->finish();
              })
        .onFailed(loop, [opened, ended](const std::exception&) {
          ended(false);
          opened->setException(std::current_exception());
          opened->finish();
        });
  };
  // After the openings stopped by a photo change have ended: a burst of
  // arrow presses opens one photo at a time, not every photo it passes.
  if (draining_ == 0) {
    start();
  } else {
    afterDrain_.append(start);
  }
  return opened->future();
}

void PrPreviewProtocol::stopOwnOpenings(std::optional<qint64> keep) {
  for (const std::shared_ptr<OwnOpening>& own : ownOpenings_) {
    if (own->stopped || own->id == keep) continue;
    qDebug().noquote() << "[PrPreviewWidget] initPreviewSession stopped imageId=" << own->id;
    own->stopped = true;
    ++draining_;  // until the opening ends
    drainAfter(engine_.releasePreviewSession(own->id));
  }
}

void PrPreviewProtocol::drainAfter(QFuture<void> release) {
  ++draining_;
  release.then(this, [this] { drained(); }).onFailed(this, [this](const std::exception&) { drained(); });
}

void PrPreviewProtocol::drained() {
  if (--draining_ > 0) return;
  for (const auto& start : std::exchange(afterDrain_, {})) start();
}

void PrPreviewProtocol::runLoad(const Pending& request) {
  if (!request.imagePath || request.imagePath->isEmpty() || !request.imageId) {
    qDebug().noquote() << "[PrPreviewWidget] _runLoad aborted: invalid image info";
    if (imageId_ && sessionInitialized_) releaseSession();
    previewImage_ = QImage();
    previewFromDiskCache_ = loading_ = showOriginal_ = false;
    emit changed();
    bus().emitEvent(QString::fromLatin1(events::kPrHistogramUpdate));
    bus().emitEvent(QString::fromLatin1(events::kPrOriginalHistogramUpdate));
    finishLoad();
    return;
  }
  const quint64 generation = ++loadGeneration_;
  if (request.params.sameValues(kDefaultRetouchParams())) {
    handleDefaultParams(request, generation);
    finishLoad();
    return;
  }
  const bool updateCurveHist =
      request.pathChanged || !request.prevParams || !request.params.sameNonCurveValues(*request.prevParams);
  qDebug().noquote() << "[PrPreviewWidget] _runLoad non-default params, pathChanged=" << flag(request.pathChanged)
                     << "sessionInitialized=" << flag(sessionInitialized_)
                     << "colorOnly= false updateCurveHist=" << flag(updateCurveHist);
  if (!request.pathChanged) {
    startRender(request, generation, updateCurveHist);
    return;
  }
  // The photo's cached preview is read and decoded on a worker; the loading
  // note shows meanwhile.
  loading_ = true;
  emit changed();
  QtConcurrent::run(prWorkPool(), readPrDiskCachedPreview, request.cacheDir, *request.imageId)
      .then(workerResultContext(), [this, guard = QPointer<PrPreviewProtocol>(this), request, generation,
                                    updateCurveHist](const std::optional<PrDiskCachedPreview>& cached) {
        if (!guard || !isCurrent(generation)) return;  // the newer load ends the flight
        if (cached) {
          showDiskCached(request, generation, *cached);
          finishLoad();
          return;
        }
        startRender(request, generation, updateCurveHist);
      });
}

void PrPreviewProtocol::startRender(const Pending& request, quint64 generation, bool updateCurveHist) {
  if (request.pathChanged) {
    previewImage_ = QImage();
    previewFromDiskCache_ = showOriginal_ = false;
  }
  loading_ = true;
  awaitingFirstImage_ = false;
  emit changed();
  QFuture<void> work = request.pathChanged ? loadWithPathChange(request, generation)
                                           : loadWithParamsChange(request, generation, updateCurveHist);
  auto done = [this, generation] {
    if (isCurrent(generation)) {
      loading_ = false;
      emit changed();
    }
    finishLoad();
  };
  work.then(this, done).onFailed(this, [done](const std::exception& e) {
    qDebug().noquote() << QStringLiteral("预览加载失败: ") + errorOf(e);
    done();
  });
}

void PrPreviewProtocol::handleDefaultParams(const Pending& request, quint64 generation) {
  qDebug().noquote() << "[PrPreviewWidget] _runLoad params==kDefault pathChanged=" << flag(request.pathChanged)
                     << "sessionInitialized=" << flag(sessionInitialized_);
  previewImage_ = QImage();
  previewFromDiskCache_ = loading_ = awaitingFirstImage_ = false;
  emit changed();
  const qint64 id = *request.imageId;
  bool thumbnailDeleted = false;
  for (const char* variant : {"full", "realtime"}) {
    // Thumbnails go only when the photo's own parameters went back to the
    // defaults, not when a photo without adjustments is opened.
    if (!request.pathChanged) {
      const QString thumb = prPreviewCacheFile(request.cacheDir, id, "thumb", variant);
      if (QFile::exists(thumb) && QFile::remove(thumb)) thumbnailDeleted = true;
    }
    const QString preview = prPreviewCacheFile(request.cacheDir, id, "preview", variant);
    if (QFile::exists(preview)) QFile::remove(preview);
  }
  if (thumbnailDeleted) bus().emitEvent(QString::fromLatin1(events::kPrThumbnailUpdated), std::any(id));
  const bool nonCurveChanged =
      request.pathChanged || !request.prevParams || !request.params.sameNonCurveValues(*request.prevParams);
  qDebug().noquote() << "[PrPreviewWidget] default-effect done, nonCurveChanged=" << flag(nonCurveChanged);
  // Without effects the preview is the original: its picture serves both
  // histograms.
  emitHistogram(originalHistogram(*request.imagePath), generation, events::kPrHistogramUpdate, nonCurveChanged);
  prepareSessions(id, *request.imagePath);
}

std::optional<PrDiskCachedPreview> readPrDiskCachedPreview(const QString& cacheDir, qint64 id) {
  QString found;
  for (const char* variant : {"full", "realtime"}) {
    const QString candidate = prPreviewCacheFile(cacheDir, id, "preview", variant);
    if (QFile::exists(candidate)) {
      found = candidate;
      break;
    }
  }
  if (found.isEmpty()) return std::nullopt;
  qDebug().noquote() << "[PrPreviewWidget] preview disk cache hit, imageId=" << id
                     << "maxDimension=" << kPrPreviewMaxDimension;
  QFile file(found);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << QStringLiteral("磁盘预览缓存加载失败: ") + file.errorString();
    return std::nullopt;
  }
  PrDiskCachedPreview out;
  out.bytes = file.readAll();
  if (out.bytes.isEmpty()) return std::nullopt;
  out.image = QImage::fromData(out.bytes);
  if (out.image.isNull()) {
    qDebug().noquote() << QStringLiteral("磁盘预览缓存加载失败: ") + found;
    return std::nullopt;
  }
  return out;
}

void PrPreviewProtocol::showDiskCached(const Pending& request, quint64 generation, const PrDiskCachedPreview& cached) {
  if (!isCurrent(generation)) return;
  previewImage_ = cached.image;
  previewFromDiskCache_ = true;
  previewIsQuick_ = false;
  fullPreviewSize_ = cached.image.size();
  loading_ = awaitingFirstImage_ = false;
  emit fitOnceRequested();
  emit changed();
  emitHistogram(QtConcurrent::run(prWorkPool(), histogramOfEncodedOrThrow, cached.bytes), generation,
                events::kPrHistogramUpdate);
  emitHistogram(originalHistogram(*request.imagePath), std::nullopt, events::kPrOriginalHistogramUpdate);
  prepareSessions(*request.imageId, *request.imagePath);
}

QFuture<void> PrPreviewProtocol::loadWithPathChange(const Pending& request, quint64 generation) {
  const qint64 id = *request.imageId;
  qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (pathChanged) imageId=" << id
                     << "maxDimension=" << kPrPreviewMaxDimension << "colorOnly= false";
  const RetouchParams params = request.params;
  const QString path = *request.imagePath;
  return openSession(id, path)
      .then(this,
            [this, id, path, generation, params](const PrPreviewBlock& first) {
              markSessionReady(id);
              if (!isCurrent(generation)) return readyVoid();
              decodeRgbaPreview(first, generation, true);
              return callUpdatePreview(id, params).then(this, [this, id, path, generation](const PrPreviewBlock& block) {
                if (!isCurrent(generation)) return;
                decodeRgbaPreview(block, generation, false);
                saveThumbnail(id);
                openQuickSession(id, path);
              });
            })
      .unwrap();
}

QFuture<void> PrPreviewProtocol::loadWithParamsChange(const Pending& request, quint64 generation,
                                                      bool updateCurveHist) {
  const qint64 id = *request.imageId;
  // Without an open full session the first picture comes from the quick one:
  // opening it reads a picture a fraction of the size.
  if (!sessionInitialized_ && quickPreviews_) {
    // Without a spare core the quick session's own read of the file came
    // before the full session's, which then read it again: one read, and
    // the full frame first, comes sooner. A camera RAW file's quick open
    // develops it for both; an open quick session answers at once.
    if (!fullOpenBesideQuick_ && !isCameraRawPath(*request.imagePath) && quickFor_ != id) {
      return fullThenQuick(id, *request.imagePath, request.params, generation, updateCurveHist);
    }
    return quickThenFull(id, *request.imagePath, request.params, generation, updateCurveHist);
  }
  QFuture<void> ready = readyVoid();
  if (!sessionInitialized_) {
    qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (adjust-only) imageId=" << id
                       << "maxDimension=" << kPrPreviewMaxDimension << "colorOnly= false";
    ready = ensureSessionReady(id, *request.imagePath);
  }
  const RetouchParams params = request.params;
  const QString path = *request.imagePath;
  return ready
      .then(this,
            [this, id, path, generation, params, updateCurveHist] {
              if (!isCurrent(generation)) return readyVoid();
              if (!quickSessionReady()) {
                openQuickSession(id, path);
                return renderFull(id, params, generation, updateCurveHist);
              }
              // The quick render first; the full one once the slider has
              // rested, and only while no newer change came (that one
              // renders for itself).
              quickOutstanding_ = true;
              return callUpdatePreview(-id, params)
                  .then(this,
                        [this, id, generation, params, updateCurveHist](const PrPreviewBlock& block) {
                          showQuick(block, generation);
                          return afterQuick(id, params, generation, updateCurveHist);
                        })
                  .onFailed(this,
                            [this, id, generation, params, updateCurveHist](const std::exception& e) {
                              qDebug().noquote() << QStringLiteral("快速预览失败: ") + errorOf(e);
                              if (quickFor_ == id) quickFor_.reset();
                              return afterQuick(id, params, generation, updateCurveHist);
                            })
                  .unwrap();
            })
      .unwrap();
}

QFuture<void> PrPreviewProtocol::afterQuick(qint64 id, const RetouchParams& params, quint64 generation,
                                            bool updateCurveHist) {
  quickOutstanding_ = false;
  if (queuedRequest_) {
    const Pending next = *queuedRequest_;
    queuedRequest_.reset();
    runLoad(next);
    return readyVoid();
  }
  if (!isCurrent(generation)) return readyVoid();
  auto rested = std::make_shared<QPromise<void>>();
  rested->start();
  QTimer::singleShot(kPrFullRenderSettleMs, this, [rested] { rested->finish(); });
  return rested->future()
      .then(this,
            [this, id, params, generation, updateCurveHist] {
              if (!isCurrent(generation) || quickOutstanding_) return readyVoid();
              return renderFull(id, params, generation, updateCurveHist);
            })
      .unwrap();
}

QFuture<void> PrPreviewProtocol::renderFull(qint64 id, const RetouchParams& params, quint64 generation,
                                            bool updateCurveHist) {
  return callUpdatePreview(id, params).then(this, [this, id, generation, updateCurveHist](const PrPreviewBlock& block) {
    if (!isCurrent(generation)) return;
    decodeRgbaPreview(block, generation, updateCurveHist);
    saveThumbnail(id);
  });
}

void PrPreviewProtocol::prepareSessions(qint64 id, const QString& path) {
  if (prepareDelayMs_ < 0) return;
  // Later than the photo's own first picture, which must not wait for it.
  QTimer::singleShot(prepareDelayMs_, this, [this, id, path] {
    if (imageId_ != id || imagePath_ != path) return;
    // And after the photo's original: the open reads and develops the same
    // file, and a camera RAW developed twice side by side took twice as
    // long to reach the stage.
    if (originalPictures_) {
      if (std::optional<QFuture<QImage>> picture = originalPictures_(path); picture && !picture->isFinished()) {
        picture->then(this, [this, id, path](const QImage&) { openPreparedSessions(id, path); });
        return;
      }
    }
    openPreparedSessions(id, path);
  });
}

void PrPreviewProtocol::openPreparedSessions(qint64 id, const QString& path) {
  if (imageId_ != id || imagePath_ != path) return;
  if (sessionInitialized_) return openQuickSession(id, path);
  // A change is opening it already and opens the quick one after; or a
  // change's quick session is opening, and the full one follows its
  // render rather than competing with it.
  if (sessionOpenWait_ || quickOpening_ == id || quickOutstanding_) return;
  qDebug().noquote() << "[PrPreviewWidget] initPreviewSession (prepare) imageId=" << id
                     << "maxDimension=" << kPrPreviewMaxDimension << "colorOnly= false";
  ensureSessionReady(id, path)
      .then(this, [this, id, path] {
        // A change's render under way opens it after itself.
        if (imageId_ == id && !quickOutstanding_) openQuickSession(id, path);
      })
      .onFailed(this, [](const std::exception& e) {
        qDebug().noquote() << QStringLiteral("预览会话准备失败: ") + errorOf(e);
      });
}

void PrPreviewProtocol::openQuickSession(qint64 id, const QString& path) {
  if (!quickPreviews_ || quickFor_ == id || quickOpening_ == id || imageId_ != id) return;
  quickOpening_ = id;
  const auto settleWaiters = [this] {
    const QList<std::shared_ptr<QPromise<void>>> waiters = std::exchange(quickOpenWaiters_, {});
    for (const auto& w : waiters) w->finish();
    ahead_->poke();
  };
  engine_.initQuickPreviewSession(-id, path)
      .then(this,
            [this, id, settleWaiters](const PrPreviewBlock&) {
              if (quickOpening_ == id) quickOpening_.reset();
              if (imageId_ == id) {
                quickFor_ = id;
              } else {
                // The photo was left while it opened.
                engine_.releasePreviewSession(-id).onFailed([](const std::exception&) {});
              }
              settleWaiters();
            })
      .onFailed(this, [this, id, settleWaiters](const std::exception& e) {
        if (quickOpening_ == id) quickOpening_.reset();
        qDebug().noquote() << QStringLiteral("快速预览会话未打开: ") + errorOf(e);
        settleWaiters();
      });
}

QFuture<void> PrPreviewProtocol::quickSessionOpened(qint64 id, const QString& path) {
  if (quickFor_ == id) return readyVoid();
  openQuickSession(id, path);
  if (quickOpening_ != id) return readyVoid();
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  quickOpenWaiters_.append(waiter);
  return waiter->future();
}

QFuture<void> PrPreviewProtocol::quickThenFull(qint64 id, const QString& path, const RetouchParams& params,
                                               quint64 generation, bool updateCurveHist) {
  QFuture<void> quickOpen = quickSessionOpened(id, path);
  // A JPEG's full session opens beside the quick one: its read of the whole
  // file runs on a core of its own while the others open and render the
  // small picture, where after it the full frame came a whole read later. A
  // camera RAW file's quick open develops it at a size the full session then
  // takes over, so that one waits for it rather than developing it twice.
  std::optional<QFuture<void>> fullOpen;
  if (fullOpenBesideQuick_ && !isCameraRawPath(path)) fullOpen = ensureSessionReady(id, path);
  return quickOpen
      .then(this,
            [this, id, path, params, generation, updateCurveHist, fullOpen] {
              if (!isCurrent(generation)) return readyVoid();
              QFuture<void> quick = readyVoid();
              if (quickSessionReady()) {
                quickOutstanding_ = true;
                quick = callUpdatePreview(-id, params)
                            .then(this, [this, generation](const PrPreviewBlock& block) { showQuick(block, generation); })
                            .onFailed(this, [this, id](const std::exception& e) {
                              qDebug().noquote() << QStringLiteral("快速预览失败: ") + errorOf(e);
                              if (quickFor_ == id) quickFor_.reset();
                            });
              }
              return quick
                  .then(this,
                        [this, id, path, params, generation, updateCurveHist, fullOpen] {
                          quickOutstanding_ = false;
                          QFuture<void> full = fullOpen ? *fullOpen : ensureSessionReady(id, path);
                          if (queuedRequest_) {
                            const Pending next = *std::exchange(queuedRequest_, std::nullopt);
                            runLoad(next);
                            return readyVoid();
                          }
                          if (!isCurrent(generation)) return readyVoid();
                          return full
                              .then(this,
                                    [this, id, params, generation, updateCurveHist] {
                                      if (!isCurrent(generation) || quickOutstanding_) return readyVoid();
                                      return renderFull(id, params, generation, updateCurveHist);
                                    })
                              .unwrap();
                        })
                  .unwrap();
            })
      .unwrap();
}

QFuture<void> PrPreviewProtocol::fullThenQuick(qint64 id, const QString& path, const RetouchParams& params,
                                               quint64 generation, bool updateCurveHist) {
  // Newer changes meanwhile wait as they wait for a quick render: only the
  // newest renders after this one.
  quickOutstanding_ = true;
  const auto settle = [this, id, path] {
    quickOutstanding_ = false;
    // From the kept decode, after the render it would have slowed down.
    if (sessionInitialized_) openQuickSession(id, path);
    if (queuedRequest_) runLoad(*std::exchange(queuedRequest_, std::nullopt));
  };
  return ensureSessionReady(id, path)
      .then(this,
            [this, id, params, generation, updateCurveHist] {
              if (!isCurrent(generation)) return readyVoid();
              return renderFull(id, params, generation, updateCurveHist);
            })
      .unwrap()
      .then(this, settle)
      .onFailed(this, [settle] {
        settle();
        throw;  // the load's own handler reports it
      });
}

QSize PrPreviewProtocol::expectedFullPreviewSize(const QSize& quick) const {
  if (fullPreviewSize_.isValid()) return fullPreviewSize_;
  QSize photo;
  if (imagePath_) photo = imageDimensions_.value(*imagePath_);
  if (!photo.isValid() || photo.isEmpty()) {
    // A quick picture cut to its limit stands for a photo larger than the full one's.
    if (std::max(quick.width(), quick.height()) < kPrQuickPreviewMaxDimension) return quick;
    photo = quick * (double(kPrPreviewMaxDimension) / kPrQuickPreviewMaxDimension);
  }
  const int longest = std::max(photo.width(), photo.height());
  if (longest <= kPrPreviewMaxDimension) return photo;
  const double scale = double(kPrPreviewMaxDimension) / longest;
  return QSize(std::max(1, int(photo.width() * scale)), std::max(1, int(photo.height() * scale)));
}

void PrPreviewProtocol::releaseQuickSession() {
  // One still opening stops in the engine: its analysis would take the
  // cores from the photo shown next.
  if (quickOpening_) engine_.releasePreviewSession(-*quickOpening_).onFailed([](const std::exception&) {});
  if (!quickFor_) return;
  engine_.releasePreviewSession(-*quickFor_).onFailed([](const std::exception&) {});
  quickFor_.reset();
}

void PrPreviewProtocol::showQuick(const PrPreviewBlock& block, quint64 generation) {
  if (!isCurrent(generation)) return;
  const auto view = parsePrPreviewBlock(block);
  if (!view) return;
  QImage image = prPreviewBlockImage(*view);
  // Drawn in the full preview's frame, so the view keeps its fit.
  const QSize frame = expectedFullPreviewSize(QSize(int(view->width), int(view->height)));
  image.setDevicePixelRatio(double(view->width) / frame.width());
  previewImage_ = image;
  previewFromDiskCache_ = false;
  previewIsQuick_ = true;
  emit changed();
}

QFuture<void> PrPreviewProtocol::ensureSessionReady(qint64 id, const QString& path) {
  if (sessionInitialized_) return readyVoid();
  // Each waiter has a future of its own: a future takes one continuation.
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  if (sessionOpenWait_) {
    sessionOpenWait_->append(waiter);
    return waiter->future();
  }
  auto waiters = std::make_shared<QList<std::shared_ptr<QPromise<void>>>>();
  waiters->append(waiter);
  sessionOpenWait_ = waiters;
  auto clearWait = [this, waiters] {
    if (sessionOpenWait_ == waiters) sessionOpenWait_.reset();
  };
  openSession(id, path)
      .then(this,
            [this, id, waiters, clearWait](const PrPreviewBlock& first) {
              markSessionReady(id);
              if (imageId_ == id && !fullPreviewSize_.isValid()) {
                if (const auto view = parsePrPreviewBlock(first)) fullPreviewSize_ = QSize(int(view->width), int(view->height));
              }
              clearWait();
              for (const auto& w : *waiters) w->finish();
            })
      .onFailed(this, [waiters, clearWait](const std::exception&) {
        clearWait();
        for (const auto& w : *waiters) {
          w->setException(std::current_exception());
          w->finish();
        }
      });
  return waiter->future();
}

void PrPreviewProtocol::markSessionReady(qint64 id) {
  // An open for a photo that is no longer current leaves the flag alone.
  if (imageId_ == id) sessionInitialized_ = true;
}

QFuture<PrPreviewBlock> PrPreviewProtocol::callUpdatePreview(qint64 id, const RetouchParams& params) {
  return engine_.updatePreview(id, toEngineRetouchParams(params));
}

void PrPreviewProtocol::decodeRgbaPreview(const PrPreviewBlock& block, quint64 generation, bool updateCurveHist) {
  const auto view = parsePrPreviewBlock(block);
  if (!view) return;  // a block that does not match its header changes nothing
  computePrHistogram(*view)
      .then(workerResultContext(),
            [this, guard = QPointer<PrPreviewProtocol>(this), generation, updateCurveHist](const PrHistogramData& data) {
        if (!guard || !isCurrent(generation)) return;
        bus().emitEvent(QString::fromLatin1(events::kPrHistogramUpdate), prEventPayload(data));
        if (updateCurveHist) bus().emitEvent(QString::fromLatin1(events::kPrOriginalHistogramUpdate), prEventPayload(data));
      });
  if (!isCurrent(generation)) return;
  previewImage_ = prPreviewBlockImage(*view);
  previewFromDiskCache_ = false;
  previewIsQuick_ = false;
  fullPreviewSize_ = QSize(int(view->width), int(view->height));
  emit changed();
}

void PrPreviewProtocol::saveThumbnail(qint64 id) {
  engine_.savePreviewThumbnail(cacheDir_, id)
      .then(this, [id](const QString&) { bus().emitEvent(QString::fromLatin1(events::kPrThumbnailUpdated), std::any(id)); })
      .onFailed(this, [](const std::exception& e) { qDebug().noquote() << QStringLiteral("缩略图保存失败: ") + errorOf(e); });
}

QFuture<QByteArray> PrPreviewProtocol::photoBytes(const QString& path) {
  if (isCameraRawPath(path)) return decodeCameraRawPreviewJpegCached(path, 1024, imageId_, cacheDir_, 85);
  return QtConcurrent::run(prWorkPool(), [path] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error(QStringLiteral("无法读取 %1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
  });
}

QFuture<PrHistogramData> PrPreviewProtocol::originalHistogram(const QString& path) {
  // The picture the view decodes anyway, a RAW photo's development too.
  if (originalPictures_) {
    if (std::optional<QFuture<QImage>> picture = originalPictures_(path)) {
      return picture->then(prWorkPool(), [](const QImage& image) {
        auto histogram = prHistogramOfPicture(image);
        if (!histogram) throw std::runtime_error("the original did not decode");
        return *histogram;
      });
    }
  }
  return photoBytes(path).then(prWorkPool(), histogramOfEncodedOrThrow);
}

void PrPreviewProtocol::emitHistogram(QFuture<PrHistogramData> histogram, std::optional<quint64> generation,
                                      const char* event, bool alsoOriginal) {
  const bool original = generation == std::nullopt;
  histogram
      .then(workerResultContext(),
            [this, guard = QPointer<PrPreviewProtocol>(this), generation, event, alsoOriginal](
                const PrHistogramData& data) {
              if (!guard) return;
              // The original's histogram has no generation to match.
              if (alsoOriginal) {
                bus().emitEvent(QString::fromLatin1(events::kPrOriginalHistogramUpdate), prEventPayload(data));
              }
              if (generation && !isCurrent(*generation)) return;
              bus().emitEvent(QString::fromLatin1(event), prEventPayload(data));
            })
      .onFailed(workerResultContext(), [original, alsoOriginal](const std::exception& e) {
        qDebug().noquote() << (original ? QStringLiteral("计算原始直方图失败: ") : QStringLiteral("计算直方图失败: ")) +
                                  errorOf(e);
        if (alsoOriginal) qDebug().noquote() << QStringLiteral("计算原始直方图失败: ") + errorOf(e);
      });
}

void PrPreviewProtocol::refreshImageDimensions(const QString& path, qint64 id, const QString& cacheDir) {
  const QString source = prPreviewDimensionSourcePath(cacheDir, id, path);
  auto store = [this, path](const bridge::ImageDimensions& size) {
    if (imagePath_ != path) return;
    imageDimensions_.insert(path, QSize(int(size.width), int(size.height)));
    emit changed();
  };
  // A RAW photo without its cached preview is framed by its development
  // for the stage, which the view makes anyway: its size from the file
  // alone would unpack the whole mosaic beside that development.
  if (source == path && isCameraRawPath(path) && originalPictures_) {
    if (std::optional<QFuture<QImage>> picture = originalPictures_(path)) {
      picture->then(this, [store](const QImage& image) {
        if (!image.isNull()) store(bridge::ImageDimensions{quint32(image.width()), quint32(image.height())});
      });
      return;
    }
  }
  engine_.getImageDimensions(source)
      .then(this, store)
      .onFailed(this, [this, source, path, store](const std::exception& e) {
        qDebug().noquote() << QStringLiteral("getImageDimensions 失败: %1, %2").arg(source, errorOf(e));
        if (source == path) return;
        engine_.getImageDimensions(path).then(this, store).onFailed(this, [path](const std::exception& e2) {
          qDebug().noquote() << QStringLiteral("getImageDimensions 失败: %1, %2").arg(path, errorOf(e2));
        });
      });
}

void PrPreviewProtocol::releaseSession() {
  releaseQuickSession();
  if (!imageId_ || !sessionInitialized_) return;
  engine_.releasePreviewSession(*imageId_).onFailed([](const std::exception&) {});
  sessionInitialized_ = false;
  sessionOpenWait_.reset();
}

}  // namespace zv

#include "moc_pr_preview_protocol.cpp"
