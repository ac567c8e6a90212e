/*
 * Builds the batch compression dialog as a view over one controller that holds the photos, the
 * settings and the run state. User input goes to the controller, either through its setters or
 * straight into its two text fields. The controller answers with its changed signal, and sync()
 * then copies the state back into the widgets. The constructor therefore creates each widget first
 * and connects changed and calls sync() last. While a run is on, the input handlers and sync()
 * together keep the settings from changing.
 */
#include "page/tools/batch_compress/batch_compress_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/tools/tool_photo_grid.h"
#include "page/tools/tool_photo_panel.h"
#include "page/tools/tool_run_controls.h"
#include "page/tools/tool_settings_widgets.h"

namespace zv {

BatchCompressDialogServices defaultBatchCompressDialogServices() {
  BatchCompressDialogServices s;
  // Passes the arguments through in the order compressToolImage takes them: long edge, quality,
  // then target size. Tests can put another function in this slot, because the controller reaches
  // the engine only through the services.
  s.compress = [](const QString& in, const QString& out, quint32 edge, quint8 q, quint64 target) {
    return compressToolImage(in, out, edge, q, target);
  };
  s.pickImages = toolPhotoPicker();
  s.pickFolder = toolExportFolderPicker(QStringLiteral("选择输出目录"));
  return s;
}

// The services are moved into the base class, so the body reads services_ and not the emptied
// parameter. The widget pointers have no initial value in the header, so each must be assigned
// here before sync() first runs.
BatchCompressDialog::BatchCompressDialog(QSize window, BatchCompressDialogServices services, QWidget* parent)
    : ToolPhotoListDialog(QStringLiteral("批量压缩"), std::move(services), parent) {
  setObjectName(QStringLiteral("batchCompressDialog"));
  setWindowShare(window, 0.9);
  controller_ = new BatchCompressToolController(services_.compress, toolRunHooks(this), this);

  // Photo panel.
  auto* photos = new QWidget(this);
  auto* photoColumn = columnLayout(photos, {20, 14, 20, 14});
  photoColumn->addWidget(makeCountLabel(photos, QStringLiteral("compressCount")));
  ToolPhotoGridOptions gridOptions;
  gridOptions.columns = 8;
  gridOptions.spacing = 6;
  gridOptions.addCell = true;
  gridOptions.namesBelow = true;
  addPhotoStack(photos, photoColumn, QStringLiteral("点击导入照片（JPG，PNG）"), 220, gridOptions);
  connect(grid_, &ToolPhotoGrid::addRequested, this, [this] { pickImages(); });
  connect(grid_, &ToolPhotoGrid::removeRequested, controller_, &BatchCompressToolController::removeAt);

  // Settings panel.
  QWidget* settings = nullptr;
  QVBoxLayout* column = toolSplitBody(this, photos, &settings);
  column->addWidget(toolHeading(QStringLiteral("参数"), settings));
  addToolSegmentPair(column, settings, QStringLiteral("按尺寸"), QStringLiteral("compressModeSize"), &modeSize_,
                     QStringLiteral("按体积"), QStringLiteral("compressModeTarget"), &modeTarget_);
  connect(modeSize_, &QPushButton::clicked, this, [this] {
    // sync() disables the sliders and boxes during a run but not the two mode buttons, so their
    // handlers check the running state themselves.
    if (!controller_->running) controller_->setCompressMode(0);
  });
  connect(modeTarget_, &QPushButton::clicked, this, [this] {
    if (!controller_->running) controller_->setCompressMode(1);
  });

  // The order of the pages is part of the logic: sync() uses compressMode directly as the page
  // index, so the size page must be added first (0) and the target page second (1).
  modeStack_ = new QStackedWidget(settings);
  auto* sizePage = new QWidget(modeStack_);
  auto* sizeColumn = columnLayout(sizePage, {0, 0, 0, 0});
  auto* qualityRow = new QHBoxLayout;
  qualityRow->addWidget(toolFieldLabel(QStringLiteral("质量"), sizePage));
  quality_ = new QSlider(Qt::Horizontal, sizePage);
  quality_->setObjectName(QStringLiteral("compressQuality"));
  // Must stay ahead of the valueChanged connection below. A new slider stands at 0, so this range
  // moves it to 1 and emits the signal, which would otherwise send 1 to setQuality() while the
  // dialog is still being built.
  quality_->setRange(1, 100);
  qualityRow->addWidget(quality_, 1);
  qualityValue_ = toolFieldLabel(QString(), sizePage);
  // A fixed width keeps the slider from changing length as the number goes from one digit to
  // three.
  qualityValue_->setFixedWidth(28);
  qualityRow->addWidget(qualityValue_);
  sizeColumn->addLayout(qualityRow);
  connect(quality_, &QSlider::valueChanged, controller_, &BatchCompressToolController::setQuality);
  sizeColumn->addWidget(toolFieldLabel(QStringLiteral("长边上限·px"), sizePage));
  longEdge_ = toolLineEdit(QStringLiteral("你期望的长边尺寸"), sizePage);
  longEdge_->setObjectName(QStringLiteral("compressLongEdge"));
  sizeColumn->addWidget(longEdge_);
  sizeColumn->addStretch(1);
  modeStack_->addWidget(sizePage);

  auto* targetPage = new QWidget(modeStack_);
  auto* targetColumn = columnLayout(targetPage, {0, 0, 0, 0});
  targetColumn->addWidget(toolFieldLabel(QStringLiteral("目标体积"), targetPage));
  auto* targetRow = new QHBoxLayout;
  target_ = toolLineEdit(QStringLiteral("你期望的图片体积"), targetPage);
  target_->setObjectName(QStringLiteral("compressTarget"));
  targetRow->addWidget(target_, 1);
  unit_ = toolComboBox({QStringLiteral("KB"), QStringLiteral("M")}, targetPage);
  unit_->setObjectName(QStringLiteral("compressUnit"));
  unit_->setFixedWidth(82);
  targetRow->addWidget(unit_);
  targetColumn->addLayout(targetRow);
  auto* hint = toolFieldLabel(QStringLiteral("将自动选择尺寸/质量，尽量贴近目标体积"), targetPage);
  hint->setWordWrap(true);
  targetColumn->addWidget(hint);
  targetColumn->addStretch(1);
  modeStack_->addWidget(targetPage);
  // activated fires only when the user picks an entry, not on setCurrentIndex(), so sync() can set
  // the unit without calling back into this handler.
  connect(unit_, &QComboBox::activated, this, [this](int i) {
    if (!controller_->running) controller_->setTargetSizeUnit(i);
  });
  for (QLineEdit* box : {longEdge_, target_}) {
    // Six digits at most, so the largest entry is 999999. The pattern also accepts an empty box,
    // as well as 0 and leading zeros, so the text still has to be interpreted by whoever reads it.
    box->setMaxLength(6);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
  }
  // Plain assignments, which emit no changed signal, so typing does not trigger sync(). sync() in
  // turn does not write these two texts back, so the cursor is not disturbed by a refresh.
  connect(longEdge_, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->longEdgeText = t; });
  connect(target_, &QLineEdit::textChanged, this, [this](const QString& t) { controller_->targetSizeText = t; });
  column->addWidget(modeStack_, 1);

  column->addWidget(toolDivider(false, settings));
  folder_ = addToolFolderRow(column, settings, toolHeading(QStringLiteral("输出目录"), settings),
                             QStringLiteral("compressFolder"), 36, [this] {
                               if (controller_->running) return;
                               const QString dir = services_.pickFolder ? services_.pickFolder(this) : QString();
                               // An empty answer, from a cancelled choice or an unset picker,
                               // leaves the current folder as it is.
                               if (!dir.isEmpty()) controller_->setOutputDir(dir);
                             }).wide;

  progress_ = toolProgressBox(settings, true, true);
  progress_.text->setObjectName(QStringLiteral("compressStatus"));
  column->addWidget(progress_.box);
  start_ = addRunButton(column, settings, QStringLiteral("开始压缩"), QStringLiteral("compressStart"), 38,
                        [this] { return controller_->runBatch(); });

  setListCloseQuestion(QStringLiteral("确定关闭？"), QStringLiteral("未保存的列表将清空"));
  // Connected only now that all the widgets exist, since sync() dereferences nearly all of them.
  // The direct call after it shows the controller's starting values, for which no signal has
  // arrived here.
  connect(controller_, &BatchCompressToolController::changed, this, &BatchCompressDialog::sync);
  sync();
}

// Copies the whole controller state into the widgets on each change instead of tracking what
// changed. It must not write to the controller, or a refresh could start another one.
void BatchCompressDialog::sync() {
  const auto& c = *controller_;
  syncPhotoList(QStringLiteral("已选 %1 张").arg(c.photos.size()), !c.running);
  setToolSegmentSelected(modeSize_, c.compressMode == 0);
  setToolSegmentSelected(modeTarget_, c.compressMode == 1);
  modeStack_->setCurrentIndex(c.compressMode);
  {
    // Without the block, setValue() would emit valueChanged and call setQuality() in the middle of
    // the refresh. The slider still redraws, and the braces end the block right after the value is
    // set.
    const QSignalBlocker block(quality_);
    quality_->setValue(c.quality);
  }
  qualityValue_->setText(QString::number(c.quality));
  quality_->setEnabled(!c.running);
  longEdge_->setEnabled(!c.running);
  target_->setEnabled(!c.running);
  unit_->setEnabled(!c.running);
  unit_->setCurrentIndex(c.targetSizeUnit);
  setToolFolderText(folder_, c.outputDir.value_or(QString()));
  // With the third of 12 photos in work, the running text reads "处理中 3/12".
  syncToolProgress(progress_, c.running, c.progressPercent,
                   QStringLiteral("处理中 %1/%2").arg(c.currentNumber).arg(c.photos.size()), c.statusText);
  // The button needs an idle controller and at least one photo. A missing output folder or an
  // empty size box does not disable it here.
  syncToolRunButton(start_, c.running, QStringLiteral("开始压缩"), QStringLiteral("压缩中..."),
                    !c.running && !c.photos.isEmpty());
  setCloseEnabled(!c.running);
}

}  // namespace zv
