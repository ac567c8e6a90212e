#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"

class QTimer;

namespace zv::ogp {

// The retouch strokes a group-photo project holds in memory, per photo, and
// their strokes files: each file is read at most once and written 350 ms
// after the last change of its photo, or at once when asked. Writes of one
// photo run in the order asked, so the last one wins. Lists are replaced as
// a whole, never changed in place.
class OgpRetouchStrokesState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSaveDelayMs = 350;

  // `saveFailed` gets the user text of a failed write, once until a later
  // write of any photo succeeds again.
  OgpRetouchStrokesState(QString projectFolder, std::function<void(const QString&)> saveFailed,
                         QObject* parent = nullptr);
  ~OgpRetouchStrokesState() override;

  // A copy; empty while the photo's strokes are not held.
  QList<OgpCloneStampStroke> strokesFor(qint64 imageId) const;
  bool isLoaded(qint64 imageId) const { return loaded_.contains(imageId); }
  // Reads the photo's file once; callers arriving meanwhile share the read.
  QFuture<void> ensureLoaded(qint64 imageId);
  // One more than the highest commit sequence held, 1 when none.
  int nextCommitSeq(qint64 imageId) const;
  // Held strokes when loaded, else whether the file exists (checked here).
  bool hasRetouchEditsFor(qint64 imageId) const;

  // Memory only; listeners are not told.
  void setStrokes(qint64 imageId, QList<OgpCloneStampStroke> strokes);
  // Restarts the photo's 350 ms timer; it then saves without being waited for.
  void scheduleSave(qint64 imageId);
  // Writes the list held now, after the photo's earlier writes.
  QFuture<void> saveNow(qint64 imageId);
  // Cancels the pending timers and saves their photos at once.
  void flushPending();
  // Forgets strokes, loaded marks and pending saves of the photos and deletes
  // their strokes files and old retouch previews.
  void clearForImageIds(const QList<qint64>& imageIds);
  bool hasPendingSave(qint64 imageId) const { return timers_.contains(imageId); }

 signals:
  void strokesLoaded(qint64 imageId);

 private:
  QFuture<void> loadFromDisk(qint64 imageId);
  void cancelTimer(qint64 imageId);

  QString project_folder_;
  std::function<void(const QString&)> save_failed_;
  bool save_failure_shown_ = false;
  QHash<qint64, QList<OgpCloneStampStroke>> strokes_;
  QSet<qint64> loaded_;
  QHash<qint64, QFuture<void>> loading_;
  QHash<qint64, QTimer*> timers_;
  QHash<qint64, QFuture<void>> last_save_;
};

}  // namespace zv::ogp
