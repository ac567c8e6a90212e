/*
 * Mirrors one key's download from the service in a title, a bar, a percent line and a cancel
 * button. It keeps no progress of its own: each service notification leads to sync, which reads a
 * fresh snapshot and hides or refreshes the body. Cancelling goes the same way round, as the
 * button only tells the service and the body disappears at a later sync. The service must outlive
 * the panel, whose destructor unregisters from it.
 */
#include "page/component/model_download/model_download_progress_panel.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "service/model/model_download_service.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {
// Counts 1048576 bytes to the megabyte and keeps one decimal: 307200 bytes give 0.29, shown as
// "0.3".
QString progressMegabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }
}  // namespace

// A null service means the shared instance, so service_ is set in either case.
ModelDownloadProgressPanel::ModelDownloadProgressPanel(QString key, QWidget* parent, ModelDownloadService* service)
    : QWidget(parent), key_(std::move(key)), service_(service ? service : &ModelDownloadService::instance()) {
  setObjectName(QStringLiteral("ModelDownloadProgressPanel"));
  setFixedWidth(400);
  auto* outer = columnLayout(this, {0, 0, 0, 0});
  // The body comes and goes; the panel itself stays in its page's layout.
  body_ = new QWidget(this);
  outer->addWidget(body_);
  auto* column = columnLayout(body_, {0, 0, 0, 0}, 10);
  QWidget* parentOfParts = body_;
  auto* title = new QLabel(QStringLiteral("正在下载模型"), parentOfParts);
  title->setAlignment(Qt::AlignCenter);
  title->setFont(theme::font(15, 600));
  title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  column->addWidget(title);
  bar_ = new QProgressBar(parentOfParts);
  // A thousand steps match the one decimal of the percent line: 12.5% is step 125.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,0.12);border:none;border-radius:3px;}"
                                     "QProgressBar::chunk{background:#00E64B;border-radius:3px;}"));
  column->addWidget(bar_);
  percent_ = new QLabel(parentOfParts);
  percent_->setObjectName(QStringLiteral("modelDownloadPercent"));
  percent_->setAlignment(Qt::AlignCenter);
  percent_->setFont(theme::font(13));
  percent_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.85);background:transparent;"));
  column->addWidget(percent_);
  auto* note = new QLabel(QStringLiteral("可关闭窗口，下载将在后台继续"), parentOfParts);
  note->setAlignment(Qt::AlignCenter);
  note->setFont(theme::font(12));
  note->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
  column->addWidget(note);
  cancel_ = makeStandardButton(QStringLiteral("取消下载"), parentOfParts);
  cancel_->setObjectName(QStringLiteral("modelDownloadCancel"));
  column->addWidget(cancel_, 0, Qt::AlignHCenter);
  connect(cancel_, &QPushButton::clicked, this, [this] { service_->cancelDownload(key_); });
  QPointer<ModelDownloadProgressPanel> self(this);
  // The callback holds a QPointer instead of this, so a call that comes after the panel has gone
  // does nothing.
  listener_ = service_->addListener([self] {
    if (self) self->sync();
  });
  // The listener tells only of later changes; a download already running when the panel is built
  // is picked up here.
  sync();
}

ModelDownloadProgressPanel::~ModelDownloadProgressPanel() { service_->removeListener(listener_); }

// The fraction is held within 0 and 1 before it is printed, so the text stays between "0.0%" and
// "100.0%". The byte part needs a total above zero; without one the percentage stands alone.
QString ModelDownloadProgressPanel::progressLine(const ModelDownloadTaskSnapshot& snapshot) {
  const double fraction = qBound(0.0, snapshot.overallProgress(), 1.0);
  QString line = QString::number(fraction * 100, 'f', 1) + QStringLiteral("%");
  if (snapshot.progress && snapshot.progress->totalBytes > 0) {
    line += QStringLiteral("  ·  ") + progressMegabytes(snapshot.progress->downloadedBytes) + QStringLiteral(" / ") +
            progressMegabytes(snapshot.progress->totalBytes) + QStringLiteral(" MB");
  }
  return line;
}

// An absent snapshot and every status other than Downloading hide the body alike. The early return
// also guards the dereferences below, since downloading is true only when the snapshot has a
// value.
void ModelDownloadProgressPanel::sync() {
  const std::optional<ModelDownloadTaskSnapshot> snapshot = service_->snapshotOf(key_);
  const bool downloading = snapshot && snapshot->status == ModelDownloadStatus::Downloading;
  body_->setVisible(downloading);
  if (!downloading) return;
  bar_->setValue(qRound(qBound(0.0, snapshot->overallProgress(), 1.0) * 1000));
  percent_->setText(progressLine(*snapshot));
}

}  // namespace zv

#include "moc_model_download_progress_panel.cpp"
