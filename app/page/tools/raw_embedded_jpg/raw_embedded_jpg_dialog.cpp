/*
 * Shows one extraction run whose state lives in the controller. Folder rows and buttons pass user
 * choices to the controller, its changed signal calls sync, and sync redraws the widgets from the
 * controller's fields, so no widget keeps run state of its own. Extraction, folder scanning and
 * folder picking arrive as functions in the services struct, whose defaults use the native engine,
 * the tool work pool and the common picker.
 */
#include "page/tools/raw_embedded_jpg/raw_embedded_jpg_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/file_pickers.h"
#include "page/tools/tool_run_controls.h"
#include "page/tools/tool_settings_widgets.h"
#include "service/native/image_operations.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

RawEmbeddedJpgDialogServices defaultRawEmbeddedJpgDialogServices() {
  RawEmbeddedJpgDialogServices s;
  s.extract = [](const QString& path) { return extractCameraRawEmbeddedJpeg(path); };
  s.scan = [](const QString& folder) {
    // The folder is captured by value because the task runs later on a pool thread, when the
    // reference passed to scan may no longer be valid.
    return QtConcurrent::run(toolWorkPool(), [folder] { return RawEmbeddedJpgToolController::collectRawPaths(folder); });
  };
  s.pickFolder = [](QWidget* parent, const QString& title) { return pickFolder(parent, PickerPurpose::photos, title); };
  return s;
}

RawEmbeddedJpgDialog::RawEmbeddedJpgDialog(QSize window, RawEmbeddedJpgDialogServices services, QWidget* parent)
    : ToolRunDialog(QStringLiteral("快速Raw转JPG"), std::move(services), parent) {
  setObjectName(QStringLiteral("rawEmbeddedJpgDialog"));
  // The services parameter was moved into the base class, so the functions must be read from
  // services_.
  controller_ = new RawEmbeddedJpgToolController(services_.extract, services_.scan, toolRunHooks(this), this);
  // Leaves 48 pixels of the window free within fixed limits: a 1400 wide window gives 1352, cut to
  // 460; 400 gives 352; anything under 368 gives 320.
  const int width = std::clamp(window.width() - 48, 320, 460);
  setFixedWidth(width);
  setMaximumHeight(int(window.height() * 0.88));

  auto* content = new QWidget(this);
  auto* column = columnLayout(content, {20, 16, 20, 20}, 10);
  auto* note = toolFieldLabel(QStringLiteral("ⓘ 仅用于从Raw文件中快速提取内嵌的JPG预览图"), content);
  note->setWordWrap(true);
  column->addWidget(note);
  raw_ = addToolFolderRow(column, content, toolFieldLabel(QStringLiteral("RAW 所在文件夹"), content),
                          QStringLiteral("rawSourceFolder"), 40, [this] {
                            // A click is dropped while the controller is busy or when no picker
                            // was supplied. Otherwise the picker's answer goes to the controller
                            // as it came.
                            if (controller_->busy() || !services_.pickFolder) return;
                            controller_->setRawSourceDirectory(
                                services_.pickFolder(this, QStringLiteral("选择 RAW 所在文件夹")));
                          });
  out_ = addToolFolderRow(column, content, toolFieldLabel(QStringLiteral("JPG 保存到"), content),
                          QStringLiteral("rawOutputFolder"), 40, [this] {
                            if (controller_->busy() || !services_.pickFolder) return;
                            controller_->setOutputDirectory(
                                services_.pickFolder(this, QStringLiteral("选择 JPG 保存文件夹")));
                          });

  // The status reads over the bar, and the cancel sits under it.
  progress_ = toolProgressBox(content, true, false, {0, 6, 0, 0});
  progress_.line->setObjectName(QStringLiteral("rawStatus"));
  progress_.line->setWordWrap(true);
  cancel_ = toolPlainButton(QStringLiteral("取消任务"), progress_.box);
  cancel_->setObjectName(QStringLiteral("rawCancel"));
  cancel_->setFixedHeight(36);
  // Placed in the progress box's own layout, so the button is shown and hidden together with the
  // box.
  progress_.box->layout()->addWidget(cancel_);
  column->addWidget(progress_.box);
  connect(cancel_, &QPushButton::clicked, controller_, &RawEmbeddedJpgToolController::requestCancel);
  start_ = addRunButton(column, content, QStringLiteral("开始提取"), QStringLiteral("rawStart"), 0,
                        [this] { return controller_->runBatch(); });
  body()->addWidget(content);

  connect(controller_, &RawEmbeddedJpgToolController::changed, this, &RawEmbeddedJpgDialog::sync);
  // Draws the starting state, since changed has not fired yet. It must stay last, because sync
  // touches every widget made above.
  sync();
}

void RawEmbeddedJpgDialog::sync() {
  const auto& c = *controller_;
  // A folder not chosen yet is passed on as an empty string.
  setToolFolderText(raw_.wide, c.rawDir.value_or(QString()));
  setToolFolderText(out_.wide, c.outputDir.value_or(QString()));
  for (QPushButton* b : {raw_.wide, raw_.icon, out_.wide, out_.icon}) b->setEnabled(!c.running);
  syncToolProgress(progress_, c.running, c.progressPercent,
                   QStringLiteral("%1（%2/%3）").arg(c.statusText).arg(c.processedCount).arg(c.totalCount), {});
  cancel_->setText(c.cancelRequested ? QStringLiteral("取消中…") : QStringLiteral("取消任务"));
  // A run can still be going after its cancel was asked for, so the button turns grey until the
  // controller clears the request.
  cancel_->setEnabled(!c.cancelRequested);
  syncToolRunButton(start_, c.running, QStringLiteral("开始提取"), QStringLiteral("提取中…"), !c.running);
  setCloseEnabled(!c.running);
  // The status line wraps, so the height can change with each update; the width stays as fixed by
  // the constructor.
  adjustSize();
}

}  // namespace zv
