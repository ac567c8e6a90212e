#include "page/tools/raw_embedded_jpg/raw_embedded_jpg_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/file_pickers.h"
#include "page/tools/tool_settings_widgets.h"
#include "service/native/image_operations.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

RawEmbeddedJpgDialogServices defaultRawEmbeddedJpgDialogServices() {
  RawEmbeddedJpgDialogServices s;
  s.extract = [](const QString& path) { return extractCameraRawEmbeddedJpeg(path); };
  s.scan = [](const QString& folder) {
    return QtConcurrent::run(toolWorkPool(), [folder] { return RawEmbeddedJpgToolController::collectRawPaths(folder); });
  };
  s.pickFolder = [](QWidget* parent, const QString& title) { return pickFolder(parent, PickerPurpose::photos, title); };
  return s;
}

RawEmbeddedJpgDialog::RawEmbeddedJpgDialog(QSize window, RawEmbeddedJpgDialogServices services, QWidget* parent)
    : ToolRunDialog(QStringLiteral("快速Raw转JPG"), std::move(services), parent) {
  setObjectName(QStringLiteral("rawEmbeddedJpgDialog"));
  controller_ = new RawEmbeddedJpgToolController(services_.extract, services_.scan, toolRunHooks(this), this);
  const int width = std::clamp(window.width() - 48, 320, 460);
  setFixedWidth(width);
  setMaximumHeight(int(window.height() * 0.88));

  auto* content = new QWidget(this);
  auto* column = columnLayout(content, {20, 16, 20, 20}, 10);
  auto* note = toolFieldLabel(QStringLiteral("ⓘ 仅用于从Raw文件中快速提取内嵌的JPG预览图"), content);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addWidget(toolFieldLabel(QStringLiteral("RAW 所在文件夹"), content));
  column->addLayout(toolFolderRow(content, &rawWide_, &rawIcon_, 40));
  rawWide_->setObjectName(QStringLiteral("rawSourceFolder"));
  column->addWidget(toolFieldLabel(QStringLiteral("JPG 保存到"), content));
  column->addLayout(toolFolderRow(content, &outWide_, &outIcon_, 40));
  outWide_->setObjectName(QStringLiteral("rawOutputFolder"));
  const auto pickRaw = [this] {
    if (controller_->busy() || !services_.pickFolder) return;
    controller_->setRawSourceDirectory(services_.pickFolder(this, QStringLiteral("选择 RAW 所在文件夹")));
  };
  const auto pickOut = [this] {
    if (controller_->busy() || !services_.pickFolder) return;
    controller_->setOutputDirectory(services_.pickFolder(this, QStringLiteral("选择 JPG 保存文件夹")));
  };
  connect(rawWide_, &QPushButton::clicked, this, pickRaw);
  connect(rawIcon_, &QPushButton::clicked, this, pickRaw);
  connect(outWide_, &QPushButton::clicked, this, pickOut);
  connect(outIcon_, &QPushButton::clicked, this, pickOut);

  progressBox_ = new QWidget(content);
  auto* progressColumn = columnLayout(progressBox_, {0, 6, 0, 0});
  status_ = toolFieldLabel(QString(), progressBox_);
  status_->setObjectName(QStringLiteral("rawStatus"));
  status_->setWordWrap(true);
  progress_ = toolProgressBar(progressBox_);
  cancel_ = toolPlainButton(QStringLiteral("取消任务"), progressBox_);
  cancel_->setObjectName(QStringLiteral("rawCancel"));
  cancel_->setFixedHeight(36);
  progressColumn->addWidget(status_);
  progressColumn->addWidget(progress_);
  progressColumn->addWidget(cancel_);
  column->addWidget(progressBox_);
  connect(cancel_, &QPushButton::clicked, controller_, &RawEmbeddedJpgToolController::requestCancel);
  start_ = toolFilledButton(QStringLiteral("开始提取"), content);
  start_->setObjectName(QStringLiteral("rawStart"));
  column->addWidget(start_);
  connect(start_, &QPushButton::clicked, this, [this] { keepLatestToolRun(run_, controller_->runBatch()); });
  body()->addWidget(content);

  connect(controller_, &RawEmbeddedJpgToolController::changed, this, &RawEmbeddedJpgDialog::sync);
  sync();
}

void RawEmbeddedJpgDialog::sync() {
  const auto& c = *controller_;
  setToolFolderText(rawWide_, c.rawDir.value_or(QString()));
  setToolFolderText(outWide_, c.outputDir.value_or(QString()));
  for (QPushButton* b : {rawWide_, rawIcon_, outWide_, outIcon_}) b->setEnabled(!c.running);
  progressBox_->setVisible(c.running);
  status_->setText(QStringLiteral("%1（%2/%3）").arg(c.statusText).arg(c.processedCount).arg(c.totalCount));
  progress_->setValue(int(c.progressPercent));
  cancel_->setText(c.cancelRequested ? QStringLiteral("取消中…") : QStringLiteral("取消任务"));
  cancel_->setEnabled(!c.cancelRequested);
  start_->setText(c.running ? QStringLiteral("提取中…") : QStringLiteral("开始提取"));
  start_->setEnabled(!c.running);
  setCloseEnabled(!c.running);
  adjustSize();
}

}  // namespace zv
