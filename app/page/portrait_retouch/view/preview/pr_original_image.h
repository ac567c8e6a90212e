// The original photo behind the retouch preview, decoded on a worker with
// its long side at 2000 pixels. Camera RAW photos show their cached RAW
// preview JPEG when it is on disk, else the engine's RAW preview when it
// arrives. The photos next to the current one are decoded ahead, so moving
// along the strip shows the original at once; a decode that finishes for a
// photo no longer wanted is dropped. Until the current photo's decode ends
// it has a small first picture: the strip's thumbnail when the strip holds
// one, else a reduced decode (a camera RAW's embedded JPEG) that takes a
// fraction of the full one.
#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QPromise>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "page/portrait_retouch/view/preview/pr_original_decode.h"

namespace zv {

struct PrOriginalSource {
  QString path;
  std::optional<qint64> imageId;
  QString cacheDir;
  bool operator==(const PrOriginalSource&) const = default;
};

class PrOriginalImage : public QObject {
  Q_OBJECT
 public:
  explicit PrOriginalImage(QObject* parent = nullptr);
  ~PrOriginalImage() override;

  // Loads again only when the path, id or cache folder changed.
  void setSource(const QString& path, std::optional<qint64> imageId, const QString& cacheDir);
  // Decodes these photos ahead; only they and the current photo are kept.
  void precache(const QList<PrOriginalSource>& photos);

  // The current photo's picture; null while it loads or when it failed.
  const QImage& image() const;
  bool failed() const;
  bool loading() const;
  // The picture of the current photo once its decode ends (null when it
  // failed), when `path` is the current photo; none otherwise. Dropped with
  // the photo: its future is then cancelled.
  std::optional<QFuture<QImage>> picture(const QString& path);
  // Decodes started so far (a photo decoded ahead is not decoded again).
  int decodesStarted() const { return decodesStarted_; }

  // The current photo's first picture while its decode runs; null when
  // none came yet or the decode ended.
  const QImage& firstPicture() const;
  // The first picture is the strip's thumbnail, which shows the photo's
  // edits (a reduced decode shows the photo as shot).
  bool firstPictureShowsEdits() const;
  // The picture the strip shows for a photo, when it holds one decoded
  // (called on the interface thread, never decodes).
  using ShownThumbnail = std::function<QImage(const PrOriginalSource& source)>;
  void setShownThumbnail(ShownThumbnail thumbnail) { shownThumbnail_ = std::move(thumbnail); }
  // Whether the preview has nothing of its own under way. A RAW photo ahead
  // is developed by the engine only then: beside a jump's analysis its
  // development took a core or two from the photo shown.
  void setPreviewIdle(std::function<bool()> idle) { previewIdle_ = std::move(idle); }
  // How often a waiting development asks again.
  static constexpr int kIdleRetryMs = 100;
  // RAW photos ahead waiting for the preview to rest.
  int developmentsWaiting() const { return int(waitingRaw_.size()); }

 signals:
  void changed();
  // The current photo (with an id) cannot be decoded; once per time it
  // becomes current.
  void currentFailed(qint64 imageId);

 private:
  struct Entry {
    QImage image;
    bool done = false;
    bool failed = false;
    QImage first;
    bool firstShowsEdits = false;
    bool firstStarted = false;
    // A RAW photo's embedded picture is asked for once its development for
    // the stage has been asked for (or its cached picture found): a file
    // without one develops a small one, which then comes from that
    // development instead of a second one beside it.
    bool rawProbed = false;
    bool rawFirstWaiting = false;
    // Set when the photo is no longer wanted: a decode not begun is skipped.
    std::shared_ptr<std::atomic<bool>> dropped;
    // One promise per caller of picture() before the decode ended: a future
    // runs only the last continuation attached to it.
    std::vector<std::shared_ptr<QPromise<QImage>>> waiting;
  };

  void start(const PrOriginalSource& source, bool current);
  // The first picture of the current photo, from the strip or decoded small.
  void startFirstPicture(const PrOriginalSource& source);
  // The camera's embedded JPEG of a RAW photo, as its first picture.
  void startRawFirstPicture(const QString& key, const PrOriginalSource& source);
  std::function<void(const QImage&)> firstPictureKeeper(const QString& key, const std::shared_ptr<std::atomic<bool>>& dropped);
  void startEngineRaw(const PrOriginalSource& source, const QString& key,
                      const std::shared_ptr<std::atomic<bool>>& dropped);
  void developRaw(const PrOriginalSource& source, const QString& key,
                  const std::shared_ptr<std::atomic<bool>>& dropped);
  // Starts the waiting developments of the current photo at once, the
  // others once the preview is idle.
  void startWaitingRaw();
  void startWaitingShownRaw();
  void finish(const QString& key, const std::shared_ptr<std::atomic<bool>>& dropped, const PrDecodedOriginal& result);
  void keepOnly(const QList<PrOriginalSource>& sources);
  const Entry* currentEntry() const;

  PrOriginalSource current_;
  QList<PrOriginalSource> ahead_;
  std::function<bool()> previewIdle_;
  struct WaitingRaw {
    PrOriginalSource source;
    QString key;
    std::shared_ptr<std::atomic<bool>> dropped;
  };
  QList<WaitingRaw> waitingRaw_;
  QTimer* idleRetry_ = nullptr;
  QHash<QString, Entry> entries_;
  int decodesStarted_ = 0;
  ShownThumbnail shownThumbnail_;
};

}  // namespace zv
