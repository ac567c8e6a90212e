#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// One photo's row of the import dialog.
struct OgpImportImageItem {
  QString path;  // normalised
  double progress = 0;
  QString label;
  bool done = false;
  bool failed = false;
  bool queued() const { return !done && label.contains(QStringLiteral("排队")); }
};

// The state behind the import progress dialog: one item per photo of the
// import, the photos of the project analysed again, the phase line, the
// failure reason and the cancel request. changed() follows every change
// until dispose().
class OgpImportProgressController : public QObject {
  Q_OBJECT
 public:
  explicit OgpImportProgressController(QObject* parent = nullptr);

  // Replaces the photos with fresh "等待中" items and clears the rest.
  void registerForImport(const QStringList& paths);
  void setBackgroundAnalyzePaths(const QStringList& paths);
  // A registered photo's progress (never lowered; "completed" and "failed"
  // end it and count once), or a re-analysed photo's share of the phase line.
  void applyEngineImageEvent(const bridge::OgpImportImageProgress& event);
  void setPhaseMessage(const QString& text);
  // A non-empty reason also becomes the phase line.
  void setFailureReason(const QString& text);
  void clearFailureReason() { failure_reason_.reset(); }
  // The first call shows "正在取消…".
  void requestCancel();
  void dispose();

  const QStringList& order() const { return order_; }
  QList<OgpImportImageItem> itemsInOrder() const;
  const QString& phaseMessage() const { return phase_message_; }
  const std::optional<QString>& failureReason() const { return failure_reason_; }
  bool cancelRequested() const { return cancel_requested_; }
  int completedCount() const { return completed_count_; }
  bool isDisposed() const { return disposed_; }

 signals:
  void changed();

 private:
  void notify();
  void syncBackgroundPhase(const QString& activeLabel = QString());

  QStringList order_;
  QHash<QString, OgpImportImageItem> items_;
  QSet<QString> background_paths_;
  QSet<QString> background_done_;
  QString phase_message_;
  std::optional<QString> failure_reason_;
  bool cancel_requested_ = false;
  int completed_count_ = 0;
  bool disposed_ = false;
};

}  // namespace zv::ogp
