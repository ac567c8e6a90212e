// The preview sessions of the photos next to the current one that have
// edits, opened as soon as the current photo's own work ends: the face
// analysis of a session's opening takes seconds, and a switch to such a
// photo then only renders. Not rendered ahead: a render holds the engine's
// session store, and a slider moved meanwhile would wait for it. One photo
// at a time, and only while the preview says it is idle, so the photo on
// screen never waits behind one. What is opened ahead is given back: an
// opening of a photo the user jumped away from is stopped, a session that
// left the photos ahead unseen is released, and all of them when the page
// closes. Holds no widgets.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "service/portrait_retouch/retouch_preview_engine.h"

namespace zv {

// A photo next to the current one.
struct PrAheadPhoto {
  QString path;
  qint64 id = 0;
};

class PrSessionsAhead : public QObject {
  Q_OBJECT
 public:
  // How long after the preview's own work ends a photo ahead is prepared:
  // at once, on the next turn of the loop. Its follow-ups that run in the
  // engine (the quick session) keep the preview from being idle.
  static constexpr int kRestMs = 0;
  // How often the preview is asked again while it is busy.
  static constexpr int kBusyRetryMs = 100;

  // `idle`: whether the preview has nothing of its own under way. `engine`
  // must outlive this object.
  PrSessionsAhead(RetouchPreviewEngine& engine, std::function<bool()> idle, QObject* parent = nullptr);

  // The photos ahead that have edits, nearest first (a photo without edits
  // shows its original at once and needs no session to be seen), and the
  // photos shown (the page's and the preview's, which follows it). A
  // session opened ahead of a photo in neither list is released; so is one
  // opening (it stops at its next step).
  void setPhotos(QList<PrAheadPhoto> photos, QList<qint64> shown = {});
  // The page closes: nothing more is opened, every session opened ahead is
  // released, and one opening now is stopped (released once it ends, even
  // after this object is gone).
  void releaseAll();
  // Nothing more is opened ahead until the next setPhotos, the sessions
  // opened ahead are released, and an opening under way is released when
  // it ends: an export wants the memory.
  void stop();
  // The preview's own work ended: prepare the next photo after the rest.
  void poke();
  // The user moved to photo `shown`: an opening ahead of another photo
  // stops, so the photo shown opens on every core; the stopped one is
  // opened again once the preview rests.
  void yieldTo(qint64 shown);
  // Done when the opening of the session of photo `id` at `path` that is
  // under way ends (failed or not); none when none is. Asked for, the
  // opening is kept however it ends: the photo shown will use its session.
  std::optional<QFuture<void>> openingOf(qint64 id, const QString& path);
  // The photo whose session is being prepared, if any.
  std::optional<qint64> preparing() const;
  // Whether the session of photo `id` was opened ahead (or tried).
  bool prepared(qint64 id) const;

 private:
  void startNext();
  void opened(const PrAheadPhoto& photo, bool ok);
  void release(qint64 id);
  void settleOpening();
  void attempted(const PrAheadPhoto& photo);
  void finish();

  RetouchPreviewEngine& engine_;
  std::function<bool()> idle_;
  QTimer rest_;
  QList<PrAheadPhoto> photos_;
  std::optional<PrAheadPhoto> busy_;
  bool opening_ = false;
  bool stopped_ = false;
  bool cancelled_ = false;  // the opening under way was told to stop
  QList<std::shared_ptr<QPromise<void>>> openWaiters_;
  QList<PrAheadPhoto> done_;
};

}  // namespace zv
