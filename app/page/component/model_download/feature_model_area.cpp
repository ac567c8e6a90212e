/*
 * Shows one of four screens for a feature's models and rebuilds its layout when the screen or the
 * task changes. The page pushes its check result in through showState; the download service pushes
 * changes in through a listener, which replays the last flags so that only the download part is
 * looked up afresh. Tile clicks and a finished download go back to the page through the callbacks
 * in actions_. The service is held by raw pointer and used in the destructor, so it must outlive
 * the widget.
 */
#include "page/component/model_download/feature_model_area.h"

#include "constants/theme.h"
#include "page/component/controls/dashed_add_tile.h"
#include "page/component/feedback/view_util.h"
#include "page/component/model_download/model_download_progress_panel.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/component/progress/progress_ring.h"
#include "service/model/model_download_service.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zv {

namespace {

QLabel* featureAreaLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setFont(theme::font(14));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(theme::kValueText.name(QColor::HexArgb)));
  return l;
}

}  // namespace

FeatureModelArea::FeatureModelArea(Texts texts, Actions actions, ModelDownloadService* downloads, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), actions_(std::move(actions)), downloads_(downloads),
      layout_(new QVBoxLayout(this)) {
  layout_->setAlignment(Qt::AlignCenter);
  listener_ = downloads_->addListener([this] { onDownloadChanged(); });
}

FeatureModelArea::~FeatureModelArea() { downloads_->removeListener(listener_); }

// After a success the page's callback takes over and this method draws nothing. Otherwise the last
// flags are replayed, so a run that fails moves the area from state 2 to 3. Until the first
// showState task_ is empty and there is nothing to redraw.
void FeatureModelArea::onDownloadChanged() {
  const auto snapshot = downloads_->snapshotOf(task_);
  if (snapshot && snapshot->status == ModelDownloadStatus::Success && actions_.downloaded) {
    actions_.downloaded();
  } else if (!task_.isEmpty()) {
    showState(task_, check_running_, ready_);
  }
}

void FeatureModelArea::showState(const QString& taskId, bool checkRunning, bool ready) {
  check_running_ = checkRunning;
  ready_ = ready;
  // The check outranks ready, and ready outranks a running download: checkRunning false with ready
  // true gives 1 even while the task downloads. state_ starts at -1, so the first call gets past
  // the comparison below.
  const int state = checkRunning ? 0 : ready ? 1 : downloads_->isDownloading(taskId) ? 2 : 3;
  if (state == state_ && task_ == taskId) return;
  state_ = state;
  task_ = taskId;
  while (QLayoutItem* item = layout_->takeAt(0)) {
    // Deferred, because a click inside the old screen can set off the change that replaces it,
    // while that widget's handler is still on the stack.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (state == 0) {
    layout_->addWidget(new ProgressRing(40, 4), 0, Qt::AlignHCenter);
    layout_->addWidget(featureAreaLabel(QStringLiteral("正在检查模型...")), 0, Qt::AlignHCenter);
  } else if (state == 1) {
    auto* tile = new DashedAddTile([this](const QPoint& at) {
      if (actions_.ready && !actions_.ready()) {
        ViewUtil::showInfoBar({.title = QStringLiteral("模型未准备好，暂时无法导入照片"),
                               .severity = InfoBarSeverity::warning,
                               .context = QPointer<QWidget>(this)});
        return;
      }
      if (actions_.add) actions_.add(at);
    });
    tile->setObjectName(texts_.addTileName);
    tile->setFixedSize(200, 200);
    layout_->addWidget(tile, 0, Qt::AlignHCenter);
    layout_->addWidget(featureAreaLabel(texts_.addHint), 0, Qt::AlignHCenter);
  } else if (state == 2) {
    layout_->addWidget(new ModelDownloadProgressPanel(taskId, nullptr, downloads_));
  } else {
    QPointer<FeatureModelArea> self(this);
    auto* prompt = new ModelDownloadPrompt(
        taskId, texts_.promptTitle, texts_.promptHint, actions_.findMissing,
        [self] {
          if (self && self->actions_.downloaded) self->actions_.downloaded();
        },
        200, nullptr, downloads_);
    prompt->setObjectName(texts_.promptName);
    if (actions_.download) prompt->setDownloadAction(actions_.download);
    layout_->addWidget(prompt);
  }
}

}  // namespace zv
