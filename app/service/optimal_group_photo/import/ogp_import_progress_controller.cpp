/*
 * Keeps the state of the import progress and signals changes to it. Engine events are matched by
 * normalised path: a registered photo updates its own item, a re-analysed one moves the count in
 * the phase line, and others are ignored. Registering clears the background photos, so
 * setBackgroundAnalyzePaths has to be called after registerForImport.
 */
#include "service/optimal_group_photo/import/ogp_import_progress_controller.h"

#include "utils/import_path_filter.h"

#include <algorithm>

namespace zv::ogp {

OgpImportProgressController::OgpImportProgressController(QObject* parent) : QObject(parent) {}

void OgpImportProgressController::notify() {
  // After dispose() the state can still change, but nobody is told.
  if (!disposed_) emit changed();
}

// The phase line, the failure reason and the cancel request are left as they were.
void OgpImportProgressController::registerForImport(const QStringList& paths) {
  order_.clear();
  items_.clear();
  for (const QString& p : paths) {
    const QString key = normalizeImportPath(p);
    order_ << key;
    items_.insert(key, OgpImportImageItem{key, 0, QStringLiteral("等待中"), false, false});
  }
  background_paths_.clear();
  background_done_.clear();
  completed_count_ = 0;
  notify();
}

void OgpImportProgressController::setBackgroundAnalyzePaths(const QStringList& paths) {
  background_paths_.clear();
  for (const QString& p : paths) background_paths_.insert(normalizeImportPath(p));
  background_done_.clear();
  syncBackgroundPhase();
  notify();
}

void OgpImportProgressController::syncBackgroundPhase(const QString& activeLabel) {
  const qsizetype total = background_paths_.size();
  // Without background photos the phase line keeps its text.
  if (total == 0) return;
  const qsizetype done = std::clamp<qsizetype>(background_done_.size(), 0, total);
  QString text = QStringLiteral("正在分析已有照片（%1/%2）").arg(done).arg(total);
  const QString label = activeLabel.trimmed();
  // The active label is dropped once all are done: "（1/2） · 检测人脸" ends as "（2/2）".
  if (!label.isEmpty() && done < total) text += QStringLiteral(" · ") + label;
  phase_message_ = text;
}

void OgpImportProgressController::applyEngineImageEvent(const bridge::OgpImportImageProgress& event) {
  const QString key = normalizeImportPath(QString::fromStdString(event.path));
  const QString stage = QString::fromStdString(event.stage);
  const bool terminal = stage == QLatin1String("completed") || stage == QLatin1String("failed");
  const QString message = QString::fromStdString(event.message);
  auto it = items_.find(key);
  // Registered items are looked up first, so a path in both groups moves its own row and not the
  // background count.
  if (it == items_.end()) {
    if (!background_paths_.contains(key)) return;
    // A set, so a photo that ends twice counts once.
    if (terminal) background_done_.insert(key);
    syncBackgroundPhase(message);
    notify();
    return;
  }
  // A fraction of 1.7 is taken as 1.0, and 0.2 after 0.6 stays at 0.6. A failed photo also ends at
  // 1.0.
  it->progress = terminal ? 1.0 : std::max(it->progress, std::clamp(event.fraction, 0.0, 1.0));
  it->label = message;
  if (terminal) {
    // Tested before done is set, so a second end does not count again; the failed flag does follow
    // the latest end.
    if (!it->done) ++completed_count_;
    it->done = true;
    it->failed = stage == QLatin1String("failed");
  }
  notify();
}

void OgpImportProgressController::setPhaseMessage(const QString& text) {
  if (text == phase_message_) return;
  phase_message_ = text;
  notify();
}

void OgpImportProgressController::setFailureReason(const QString& text) {
  if (text.isEmpty()) return;
  failure_reason_ = text;
  setPhaseMessage(text);
}

void OgpImportProgressController::requestCancel() {
  // A repeated request must not overwrite a phase line set since the first one. Nothing in this
  // class takes the request back.
  if (cancel_requested_) return;
  cancel_requested_ = true;
  phase_message_ = QStringLiteral("正在取消…");
  notify();
}

void OgpImportProgressController::dispose() { disposed_ = true; }

QList<OgpImportImageItem> OgpImportProgressController::itemsInOrder() const {
  QList<OgpImportImageItem> out;
  for (const QString& p : order_) {
    const auto it = items_.constFind(p);
    if (it != items_.constEnd()) out << *it;
  }
  return out;
}

}  // namespace zv::ogp

#include "moc_ogp_import_progress_controller.cpp"
