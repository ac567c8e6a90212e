#include "page/component/face_cluster/model_download_dialog.h"
#include "service/errors/error_format.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/bear_progress_indicator.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zv {

namespace {

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

QLabel* line(const QString& text, int size, const QString& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setFont(theme::font(size));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color));
  return l;
}

// A check mark in a green circle, or a cross in a red one.
QPixmap resultBadge(bool success) {
  const int size = 48;
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(success ? theme::kAccentGreen : QColor(0xE8, 0x4A, 0x4A));
  p.drawEllipse(QRectF(0, 0, size, size));
  QPen pen(success ? theme::kBearBackground : QColor(Qt::white), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  if (success) {
    p.drawPolyline(QPolygonF({QPointF(14, 25), QPointF(21, 32), QPointF(35, 17)}));
  } else {
    p.drawLine(QPointF(17, 17), QPointF(31, 31));
    p.drawLine(QPointF(31, 17), QPointF(17, 31));
  }
  return pixmap;
}

}  // namespace

QString ModelDownloadDialog::titleFor(const QString& featureName) {
  return QStringLiteral("首次使用「") + featureName + QStringLiteral("」") + QChar(0x200C) +
         QStringLiteral("需下载资源文件");
}

QString ModelDownloadDialog::bytesLine(const DownloadProgress& progress) {
  const QString total = progress.totalBytes < 1 ? QStringLiteral("?") : megabytes(progress.totalBytes);
  return megabytes(progress.downloadedBytes) + QStringLiteral(" MB / ") + total + QStringLiteral(" MB");
}

ModelDownloadDialog::ModelDownloadDialog(const QString& featureName, ModelFileMap files,
                                         std::function<void(bool)> close, ModelDownloader downloader,
                                         QWidget* parent)
    : QWidget(parent), close_(std::move(close)) {
  setObjectName(QStringLiteral("ModelDownloadDialog"));
  setFixedWidth(400);
  auto* column = columnLayout(this, {24, 24, 24, 24}, 18);
  title_ = new QLabel(titleFor(featureName), this);
  title_->setWordWrap(true);
  title_->setFont(theme::font(18, 600));
  title_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  column->addWidget(title_);

  auto* pagesHost = new QWidget(this);
  pages_ = new QStackedLayout(pagesHost);
  auto* running = new QWidget(pagesHost);
  auto* runningColumn = new QVBoxLayout(running);
  runningColumn->setSpacing(12);
  indicator_ = new BearProgressIndicator(std::nullopt, 90, 70, 5, running);
  runningColumn->addWidget(indicator_, 0, Qt::AlignHCenter);
  detail_ = line(QStringLiteral("正在准备下载..."), 13, QStringLiteral("rgba(255,255,255,0.8)"), running);
  detail_->setObjectName(QStringLiteral("modelDownloadDetail"));
  runningColumn->addWidget(detail_);
  pages_->addWidget(running);

  auto* done = new QWidget(pagesHost);
  auto* doneColumn = new QVBoxLayout(done);
  doneColumn->setSpacing(12);
  result_icon_ = new QLabel(done);
  result_icon_->setAlignment(Qt::AlignCenter);
  doneColumn->addWidget(result_icon_);
  result_line_ = line(QString(), 15, QStringLiteral("white"), done);
  result_line_->setObjectName(QStringLiteral("modelDownloadResult"));
  doneColumn->addWidget(result_line_);
  error_box_ = line(QString(), 12, QStringLiteral("#FF9AA2"), done);
  error_box_->setObjectName(QStringLiteral("modelDownloadError"));
  error_box_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  error_box_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_box_->setStyleSheet(QStringLiteral(
      "color:#FF9AA2;background:rgba(232,74,74,0.12);border:1px solid rgba(232,74,74,0.35);border-radius:6px;"
      "padding:8px;"));
  doneColumn->addWidget(error_box_);
  pages_->addWidget(done);
  column->addWidget(pagesHost);

  action_ = makeStandardButton(QStringLiteral("取消"), this);
  action_->setObjectName(QStringLiteral("modelDownloadAction"));
  action_->setFixedHeight(40);
  column->addWidget(action_);
  connect(action_, &QPushButton::clicked, this, [this] {
    if (in_progress_) {
      // The run stops at its next cancel test; its later changes are not shown.
      *cancelled_ = true;
      if (close_) close_(false);
      return;
    }
    if (close_) close_(succeeded_);
  });

  QPointer<ModelDownloadDialog> self(this);
  std::shared_ptr<bool> cancelled = cancelled_;
  downloader
      .downloadModels(
          std::move(files),
          [self](const DownloadProgress& p) {
            if (!self) return;
            self->progress_ = p;
            self->render();
          },
          [cancelled] { return *cancelled; })
      .then(this,
            [self] {
              if (!self) return;
              self->in_progress_ = false;
              self->succeeded_ = true;
              self->render();
            })
      .onFailed(this, [self](const std::exception& e) {
        if (!self) return;
        self->in_progress_ = false;
        self->succeeded_ = false;
        self->error_text_ = formatUserError(e);
        self->render();
      });
  render();
}

ModelDownloadDialog::~ModelDownloadDialog() { *cancelled_ = true; }

void ModelDownloadDialog::render() {
  if (in_progress_) {
    pages_->setCurrentIndex(0);
    indicator_->setProgress(progress_ ? std::optional<double>(progress_->overallProgress()) : std::nullopt);
    detail_->setText(progress_ ? bytesLine(*progress_) : QStringLiteral("正在准备下载..."));
    return;
  }
  pages_->setCurrentIndex(1);
  result_icon_->setPixmap(resultBadge(succeeded_));
  result_line_->setText(succeeded_ ? QStringLiteral("所需资源文件下载完成！") : QStringLiteral("下载失败"));
  result_line_->setStyleSheet(succeeded_ ? QStringLiteral("color:white;background:transparent;")
                                         : QStringLiteral("color:#FF6B6B;background:transparent;"));
  error_box_->setText(error_text_);
  error_box_->setVisible(!succeeded_);
  if (action_->text() != QStringLiteral("取消")) return;
  // One filled button after the run, replacing the cancel button.
  QPushButton* finished = makeFilledButton(succeeded_ ? QStringLiteral("确定") : QStringLiteral("关闭"), this);
  finished->setObjectName(action_->objectName());
  finished->setFixedHeight(40);
  connect(finished, &QPushButton::clicked, this, [this] {
    if (close_) close_(succeeded_);
  });
  layout()->replaceWidget(action_, finished);
  action_->deleteLater();
  action_ = finished;
}

QFuture<bool> showModelDownloadDialog(QWidget* context, const QString& featureName, const ModelFileMap& files,
                                      ModelDownloader downloader) {
  DialogOptions options;
  options.barrierDismissible = false;
  return showMyDialog(
             context,
             [featureName, files, downloader](DialogRoute* route) -> QWidget* {
               QPointer<DialogRoute> r(route);
               auto* body = new ModelDownloadDialog(featureName, files, [r](bool ok) {
                 if (r) r->pop(QVariant(ok));
               }, downloader);
               CommonDialogConfig config;
               config.maxWidth = 400;
               config.maxHeight = 600;
               config.showHeader = false;
               return new CommonDialog(config, body);
             },
             options)
      .then([](const std::optional<QVariant>& r) { return r && r->toBool(); });
}

}  // namespace zv

#include "moc_model_download_dialog.cpp"
