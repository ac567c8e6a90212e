// The retouch preview's side towards the engine: it listens to the retouch
// events, decides whether an update needs a render, drives the photo's
// preview session, keeps the disk cache of rendered previews, publishes
// histograms and thumbnail changes, and holds what the preview view draws.
// Holds no widgets. Loads overtake each other: every load takes a new
// generation and drops its results once a newer load exists.
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/portrait_retouch/pr_retouch_events.h"
#include "service/portrait_retouch/pr_sessions_ahead.h"
#include "service/portrait_retouch/retouch_preview_engine.h"
#include "utils/event_bus.h"

namespace zv {

// A photo's rendered preview kept in the project's cache folder.
struct PrDiskCachedPreview {
  QByteArray bytes;
  QImage image;
};

// Reads and decodes the cached preview of photo `id`; none when there is no
// usable one. Reads files: call it on a worker.
std::optional<PrDiskCachedPreview> readPrDiskCachedPreview(const QString& cacheDir, qint64 id);

class PrPreviewProtocol : public QObject {
  Q_OBJECT
 public:
  // `engine` must outlive the protocol.
  explicit PrPreviewProtocol(RetouchPreviewEngine& engine, QObject* parent = nullptr);
  // Removes the listeners and releases the sessions it opened, those opened
  // ahead and one opening now (not awaited).
  ~PrPreviewProtocol() override;

  const std::optional<QString>& imagePath() const { return imagePath_; }
  std::optional<qint64> imageId() const { return imageId_; }
  const QString& cacheDir() const { return cacheDir_; }
  const std::optional<RetouchParams>& lastParams() const { return lastParams_; }
  const PrCropTransform& appliedCrop() const { return appliedCrop_; }
  const PrCropTransform& liveCrop() const { return liveCrop_; }
  std::optional<qint64> appliedPresetId() const { return appliedPresetId_; }
  // The applied preset was deleted: no row stays marked.
  void clearAppliedPresetId(qint64 presetId);
  quint64 loadGeneration() const { return loadGeneration_; }
  bool sessionInitialized() const { return sessionInitialized_; }
  bool previewInFlight() const { return previewInFlight_; }
  const QImage& previewImage() const { return previewImage_; }
  bool previewFromDiskCache() const { return previewFromDiskCache_; }
  bool loading() const { return loading_; }
  bool awaitingFirstImage() const { return awaitingFirstImage_; }
  bool showOriginal() const { return showOriginal_; }
  bool cropMode() const { return cropMode_; }
  // Pixel size of each photo seen; never cleared.
  std::optional<QSize> imageDimensions(const QString& path) const;

  // The picture of a photo's original that its view decodes anyway, or none
  // when it does not hold that photo: the original's histogram is taken
  // from it rather than from a decode of its own. Without
  // one the photo is read and decoded again, small.
  using OriginalPictures = std::function<std::optional<QFuture<QImage>>(const QString& path)>;
  void setOriginalPictures(OriginalPictures pictures) { originalPictures_ = std::move(pictures); }

  // Slider feedback. `prepareDelayMs` >= 0: a photo shown without an open
  // session (no effects, or its cached preview) has its session opened that
  // long after it is shown, so its first change only renders. `quick`: the
  // photo also gets a small quick session (id: minus the photo id); a
  // parameter change shows its quick render first and renders the full
  // preview only while no newer change came meanwhile. Both off by default.
  void setSliderFeedback(int prepareDelayMs, bool quick);
  // Whether a photo's first change (camera RAW apart) opens the full session
  // beside the quick one, or opens and renders the full one alone and the
  // quick one after. Beside by default where the process has more than two
  // cores: on two, the quick session's read of the whole file only delayed
  // the full frame's.
  void setFullOpenBesideQuick(bool beside) { fullOpenBesideQuick_ = beside; }
  // The photos next to the current one, nearest first: those with edits
  // have their sessions opened as soon as the current photo's work ends.
  // `shown`: the photo the page shows now; its session stays, as the
  // session of the photo this preview still shows does.
  void setPhotosAhead(QList<PrAheadPhoto> photos, std::optional<qint64> shown = std::nullopt);
  const PrSessionsAhead& sessionsAhead() const { return *ahead_; }
  // Nothing of the current photo's own is under way in the engine.
  bool idle() const;

  // The picture on the stage is a quick render, not the full preview yet.
  bool previewIsQuick() const { return previewIsQuick_; }
  // The current photo's quick session is open.
  bool quickSessionReady() const { return imageId_ && quickFor_ == imageId_; }

 signals:
  // Something the view draws changed.
  void changed();
  // The view fits the photo again at its next layout.
  void fitRequested();
  // A disk-cache hit: fit again without entering fit mode by itself.
  void fitOnceRequested();

 private:
  struct Pending {
    std::optional<QString> imagePath;
    std::optional<qint64> imageId;
    RetouchParams params;
    bool pathChanged = false;
    QString cacheDir;
    std::optional<RetouchParams> prevParams;
  };

  void handlePreviewUpdate(const PrPreviewUpdateEvent& event);
  void dispatch(const Pending& request);
  void runLoad(const Pending& request);
  void finishLoad();
  void handleDefaultParams(const Pending& request, quint64 generation);
  void startRender(const Pending& request, quint64 generation, bool updateCurveHist);
  // Shows a photo's cached preview while its load is still current.
  void showDiskCached(const Pending& request, quint64 generation, const PrDiskCachedPreview& cached);
  QFuture<void> loadWithPathChange(const Pending& request, quint64 generation);
  QFuture<void> loadWithParamsChange(const Pending& request, quint64 generation, bool updateCurveHist);
  QFuture<void> ensureSessionReady(qint64 id, const QString& path);
  void markSessionReady(qint64 id);
  QFuture<PrPreviewBlock> callUpdatePreview(qint64 id, const RetouchParams& params);
  // Opens the photo's session, after the opening of it ahead that is under
  // way (the engine then answers from it, without analysing it again).
  QFuture<PrPreviewBlock> openSession(qint64 id, const QString& path);
  // Stops the openings under way of photos other than `keep`: each is
  // released, and the next opening waits until they and their releases end.
  void stopOwnOpenings(std::optional<qint64> keep);
  void drainAfter(QFuture<void> release);
  void drained();
  void decodeRgbaPreview(const PrPreviewBlock& block, quint64 generation, bool updateCurveHist);
  void saveThumbnail(qint64 id);
  QFuture<QByteArray> photoBytes(const QString& path);
  // The histogram of the photo's original picture.
  QFuture<PrHistogramData> originalHistogram(const QString& path);
  // `alsoOriginal`: the same picture is the original's too, and its
  // histogram goes out as "pr_original_histogram_update" as well.
  void emitHistogram(QFuture<PrHistogramData> histogram, std::optional<quint64> generation, const char* event,
                     bool alsoOriginal = false);
  void refreshImageDimensions(const QString& path, qint64 id, const QString& cacheDir);
  void releaseSession();
  // Opens the photo's session ahead of its first change, then its quick one.
  void prepareSessions(qint64 id, const QString& path);
  void openPreparedSessions(qint64 id, const QString& path);
  void openQuickSession(qint64 id, const QString& path);
  // Done once the photo's quick session is open or its open failed.
  QFuture<void> quickSessionOpened(qint64 id, const QString& path);
  // A change before the full session is open: the quick render is its first
  // picture, the full one follows once the full session is open.
  QFuture<void> quickThenFull(qint64 id, const QString& path, const RetouchParams& params, quint64 generation,
                              bool updateCurveHist);
  // The same change without a spare core: the full session opens and
  // renders first, and the quick one opens after.
  QFuture<void> fullThenQuick(qint64 id, const QString& path, const RetouchParams& params, quint64 generation,
                              bool updateCurveHist);
  // The frame the full preview of the current photo will have, for a quick
  // render that comes before it.
  QSize expectedFullPreviewSize(const QSize& quick) const;
  void releaseQuickSession();
  // Shows a quick render, drawn at the size of the full preview.
  void showQuick(const PrPreviewBlock& block, quint64 generation);
  QFuture<void> renderFull(qint64 id, const RetouchParams& params, quint64 generation, bool updateCurveHist);
  // After a quick render: the newest waiting change, or the full render once
  // the slider has rested.
  QFuture<void> afterQuick(qint64 id, const RetouchParams& params, quint64 generation, bool updateCurveHist);
  bool isCurrent(quint64 generation) const { return generation == loadGeneration_; }
  void listen(const char* name, EventBus::Listener listener);

  RetouchPreviewEngine& engine_;
  PrSessionsAhead* ahead_;
  OriginalPictures originalPictures_;
  QList<QPair<QString, EventBus::Handle>> listeners_;

  std::optional<QString> imagePath_;
  std::optional<qint64> imageId_;
  QString cacheDir_;
  std::optional<RetouchParams> lastParams_;
  PrCropTransform appliedCrop_;
  PrCropTransform liveCrop_;
  std::optional<qint64> appliedPresetId_;
  quint64 loadGeneration_ = 0;
  bool sessionInitialized_ = false;
  // The waiters of the session open under way, none when none is.
  std::shared_ptr<QList<std::shared_ptr<QPromise<void>>>> sessionOpenWait_;
  bool previewInFlight_ = false;
  QImage previewImage_;
  bool previewFromDiskCache_ = false;
  bool loading_ = false;
  bool awaitingFirstImage_ = false;
  bool showOriginal_ = false;
  bool cropMode_ = false;
  QHash<QString, QSize> imageDimensions_;
  int prepareDelayMs_ = -1;
  bool quickPreviews_ = false;
  bool fullOpenBesideQuick_ = false;
  std::optional<qint64> quickFor_;    // photo whose quick session is open
  std::optional<qint64> quickOpening_;
  QList<std::shared_ptr<QPromise<void>>> quickOpenWaiters_;
  QSize fullPreviewSize_;             // of the current photo's full renders
  bool previewIsQuick_ = false;
  bool quickOutstanding_ = false;
  std::optional<Pending> queuedRequest_;  // the newest change waiting for a quick render
  struct OwnOpening {
    qint64 id = 0;
    bool stopped = false;
  };
  QList<std::shared_ptr<OwnOpening>> ownOpenings_;  // the session openings under way
  int draining_ = 0;  // stopped openings and their releases not yet ended
  QList<std::function<void()>> afterDrain_;  // openings that wait for them
};

}  // namespace zv
