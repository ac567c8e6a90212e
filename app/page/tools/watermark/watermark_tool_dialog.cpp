/*
 * Builds the watermark dialog's widgets and ties them to one WatermarkToolController that holds
 * the settings, the photo list and the export state. Control runs in a circle: a widget's signal
 * calls a controller setter, the controller's changed signal runs sync(), and sync() writes the
 * controller's state back to the widgets. During an export most handlers return early and sync()
 * disables the inputs, so a run keeps the settings it began with. Pickers and engine calls come
 * from the services struct, and slow file reads go to a worker pool whose results return to the
 * dialog's thread.
 */
#include "page/tools/watermark/watermark_tool_dialog.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "page/tools/tool_photo_grid.h"
#include "page/tools/tool_settings_widgets.h"
#include "page/tools/watermark/watermark_tool_preview.h"
#include "page/component/controls/hue_ring_picker.h"
#include "page/tools/watermark/wm_nine_grid_anchor.h"
#include "service/native/image_operations.h"
#include "service/native/tool_operations.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

namespace {

QString wmPhotoFilter() {
  return photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")});
}

}  // namespace

// The picker is a child of the frame, so the raw pointers in the confirm handler stay valid while
// the frame exists. Nothing is reported while the user tries out colours; chosen runs only on the
// confirm click.
ToolDialogFrame* buildWmTextColourDialog(quint32 current, std::function<void(quint32)> chosen, QWidget* parent) {
  auto* frame = new ToolDialogFrame(QStringLiteral("文字颜色"), parent);
  frame->setFrameSize(QSize(560, 390));
  auto* picker = new HueRingPicker(QColor::fromRgba(current), Qt::Horizontal, frame);
  frame->body()->addWidget(picker, 1);
  auto* buttons = rowLayout(nullptr, {16, 8, 16, 16});
  buttons->addStretch(1);
  auto* cancel = toolPlainButton(QStringLiteral("取消"), frame);
  cancel->setObjectName(QStringLiteral("wmColourCancel"));
  auto* ok = toolFilledButton(QStringLiteral("确定"), frame);
  ok->setObjectName(QStringLiteral("wmColourOk"));
  for (QPushButton* b : {cancel, ok}) {
    b->setMinimumSize(88, 36);
    buttons->addWidget(b);
  }
  frame->body()->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, frame, &ToolDialogFrame::closeDialog);
  QObject::connect(ok, &QPushButton::clicked, frame, [frame, picker, chosen] {
    const QColor c = picker->color();
    // qRgba packs the channels as 0xAARRGGBB, the form the controller's wmTextColor uses: opaque
    // red 0x33, green 0x66, blue 0x99 becomes 0xFF336699.
    chosen(quint32(qRgba(c.red(), c.green(), c.blue(), c.alpha())));
    frame->closeDialog();
  });
  return frame;
}

namespace {

// Both values are captured by copy, so the builder does not depend on this call's arguments still
// being there when showToolDialog runs it. The route it is handed becomes the frame's parent.
void wmShowColourDialog(QWidget* context, quint32 current, std::function<void(quint32)> chosen) {
  showToolDialog(context,
                 [current, chosen](QWidget* route) { return buildWmTextColourDialog(current, chosen, route); });
}

}  // namespace

// Fills the engine calls of deps but leaves deps.pickPng and deps.pickFolder unset: those take no
// parent widget, so the constructor wraps the pickers below and passes the dialog itself.
WatermarkToolDialogServices defaultWatermarkToolDialogServices() {
  WatermarkToolDialogServices s;
  s.deps.exportImage = [](const QString& in, const QString& out, const QString& json) {
    return exportWatermarkToolImage(in, out, json);
  };
  s.deps.dimensions = [](const QString& path) { return getImageDimensions(path); };
  s.deps.evictImage = [](const QString& path) { ppEvictFileImageCache(path); };
  s.pickImages = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos, wmPhotoFilter(), QStringLiteral("选择照片"));
  };
  s.pickImage = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::photos, wmPhotoFilter(), QStringLiteral("选择照片"));
  };
  s.pickPng = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::photos, photoPickerFilter({QStringLiteral(".png")}),
                        QStringLiteral("选择水印图"));
  };
  s.pickFolder = toolExportFolderPicker(QStringLiteral("选择导出位置"));
  s.pickColour = wmShowColourDialog;
  return s;
}

// Creates a captioned slider with its value label and hands both back through the out parameters,
// which sync() later uses. The label starts empty, and the unit is kept on it as the wmSuffix
// property, so that sync() can write number and unit together without knowing which row it has.
QWidget* WatermarkToolDialog::sliderRow(const QString& label, int min, int max, const QString& suffix,
                                        QSlider** slider, QLabel** value, std::function<void(int)> onChange,
                                        QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = columnLayout(box, {0, 0, 0, 0}, 4);
  column->addWidget(toolFieldLabel(label, box));
  auto* row = new QHBoxLayout;
  *slider = new QSlider(Qt::Horizontal, box);
  (*slider)->setRange(min, max);
  *value = toolFieldLabel(QString(), box);
  (*value)->setFixedWidth(44);
  (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  (*value)->setProperty("wmSuffix", suffix);
  row->addWidget(*slider, 1);
  row->addWidget(*value);
  column->addLayout(row);
  // This reacts to every value change, by mouse, wheel or key. sync() blocks the slider's signals
  // when it sets a value, so only changes from elsewhere arrive here.
  connect(*slider, &QSlider::valueChanged, this, [this, onChange](int v) {
    if (!controller_->exporting) onChange(v);
  });
  return box;
}

// The order matters: the controller must exist before the preview and the connections use it, and
// the first sync() has to come last because it dereferences nearly every widget member.
WatermarkToolDialog::WatermarkToolDialog(QSize window, WatermarkToolDialogServices services, QWidget* parent)
    : ToolDialogFrame(QStringLiteral("水印"), parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("watermarkToolDialog"));
  setWindowShare(window, 0.9);
  // The controller gets a copy of deps in which the two pickers open over this dialog. An unset
  // picker yields an empty string here, since calling an empty std::function would throw.
  WatermarkToolDeps deps = services_.deps;
  deps.pickPng = [this] { return services_.pickPng ? services_.pickPng(this) : QString(); };
  deps.pickFolder = [this] { return services_.pickFolder ? services_.pickFolder(this) : QString(); };
  controller_ = new WatermarkToolController(deps, toolRunHooks(this), this);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  body()->addLayout(row, 1);

  // Left: the drop square, or the list and the preview.
  left_ = new QStackedWidget(this);
  auto* empty = new QWidget(left_);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(toolEmptyDropSquare(QStringLiteral("点击导入照片（JPG，PNG）"), 220, [this] {
    if (!controller_->exporting && services_.pickImages) addPicked(services_.pickImages(this));
  }, empty), 0, Qt::AlignCenter);
  emptyColumn->addStretch(1);
  // This is page 0 of left_ and the filled page is page 1; sync() chooses between them by number,
  // so they must be added in this order.
  left_->addWidget(empty);
  auto* filled = new QWidget(left_);
  auto* filledRow = rowLayout(filled, {0, 0, 0, 0}, 0);
  auto* listBox = new QWidget(filled);
  listBox->setFixedWidth(120);
  auto* listColumn = columnLayout(listBox, {11, 10, 11, 10}, 8);
  count_ = toolFieldLabel(QString(), listBox);
  count_->setObjectName(QStringLiteral("wmPhotoCount"));
  listColumn->addWidget(count_);
  ToolPhotoGridOptions listOptions;
  listOptions.columns = 1;
  listOptions.spacing = 10;
  listOptions.hoverButtons = true;
  listOptions.selectable = true;
  listOptions.replaceButton = true;
  list_ = new ToolPhotoGrid(listOptions, listBox);
  list_->setObjectName(QStringLiteral("wmPhotoList"));
  listColumn->addWidget(list_, 1);
  add_ = toolPlainButton(QStringLiteral("添加"), listBox);
  add_->setObjectName(QStringLiteral("wmAddPhotos"));
  listColumn->addWidget(add_);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (!controller_->exporting && services_.pickImages) addPicked(services_.pickImages(this));
  });
  connect(list_, &ToolPhotoGrid::selectRequested, controller_, &WatermarkToolController::selectIndex);
  connect(list_, &ToolPhotoGrid::removeRequested, this, [this](int i) {
    if (!controller_->exporting) controller_->removePhoto(i);
  });
  // Exporting is checked twice: before the picker opens, and again in the callback, because the
  // file is screened in the background and an export may have started by then. Cancelling the
  // picker gives an empty path and leaves the photo as it was.
  connect(list_, &ToolPhotoGrid::replaceRequested, this, [this](int i) {
    if (controller_->exporting || !services_.pickImage) return;
    const QString file = services_.pickImage(this);
    if (file.isEmpty()) return;
    // The hooks are made on first use and then shared with addPicked(), so both ways of taking in
    // files report through the same ones.
    if (!intakeHooks_) intakeHooks_ = toolRunHooks(this);
    toolScreenPhotoFilesThen(this, {file}, intakeHooks_->notify, [this, i](const QStringList& taken) {
      if (!controller_->exporting) controller_->replacePhoto(i, taken.first());
    });
  });
  filledRow->addWidget(listBox);
  filledRow->addWidget(toolDivider(true, filled));
  preview_ = new WatermarkToolPreview(controller_, filled);
  filledRow->addWidget(preview_, 1);
  left_->addWidget(filled);
  // The drop work can outlast the dialog, so its callbacks hold this guarded pointer, which turns
  // null once the dialog is destroyed, instead of a bare this.
  QPointer<WatermarkToolDialog> self(this);
  drop_ = new DesktopImageDropTarget(
      left_,
      [self](const QStringList& paths) -> QFuture<void> {
        // A refused drop still returns a future, one that is already finished, so the drop target
        // has a result to wait on in each case.
        if (!self || self->controller_->exporting || paths.isEmpty()) return QtFuture::makeReadyFuture();
        // Three steps are chained: the dropped paths are resolved on a worker, the continuation
        // runs in the dialog's thread because the dialog is its context, and addPicked() starts
        // its own background work. That makes a future inside a future, which unwrap() flattens,
        // so the returned one ends only when the photos have been taken in.
        return QtConcurrent::run(toolWorkPool(), toolDroppedPhotoPaths, paths)
            .then(self.data(), [self](const QStringList& files) {
              return self && !self->controller_->exporting ? self->addPicked(files) : QtFuture::makeReadyFuture();
            })
            .unwrap();
      },
      true, this);
  // The drop target goes into the row rather than left_, because left_ was handed to it as its
  // content; both pages therefore accept drops.
  row->addWidget(drop_, 1);
  row->addWidget(toolDivider(true, this));

  // Right: the settings, then the export at the foot.
  auto* side = new QWidget(this);
  side->setFixedWidth(300);
  auto* sideColumn = columnLayout(side, {0, 0, 0, 0}, 0);
  QVBoxLayout* column = toolSettingsScroll(side, sideColumn, 10);
  // The settings are created as children of the widget that holds the scrolled column. The foot
  // with the export button goes into sideColumn instead and stays in view while the settings
  // scroll.
  QWidget* settings = column->parentWidget();
  addToolSegmentPair(column, settings, QStringLiteral("文字水印"), QStringLiteral("wmKindText"), &kindText_,
                     QStringLiteral("图片水印"), QStringLiteral("wmKindImage"), &kindImage_);
  // sync() does not write the text box, so returning to the text kind is the point where it is
  // brought in line with the controller. The comparison avoids a needless setText(), which would
  // move the cursor to the end.
  connect(kindText_, &QPushButton::clicked, this, [this] {
    if (controller_->exporting) return;
    controller_->setWmType(0);
    if (text_->text() != controller_->wmText) text_->setText(controller_->wmText);
  });
  connect(kindImage_, &QPushButton::clicked, this, [this] {
    if (!controller_->exporting) controller_->setWmType(1);
  });

  // The page order is the meaning of wmType: 0 is the text page and 1 the picture page, and sync()
  // passes wmType straight on as the page index.
  kindStack_ = new QStackedWidget(settings);
  auto* textPage = new QWidget(kindStack_);
  auto* textColumn = columnLayout(textPage, {0, 0, 0, 0}, 8);
  textColumn->addWidget(toolFieldLabel(QStringLiteral("水印文字"), textPage));
  text_ = toolLineEdit(QStringLiteral("输入水印文字"), textPage);
  text_->setObjectName(QStringLiteral("wmText"));
  // Only this many characters reach the picture, so the box takes no more.
  text_->setMaxLength(WatermarkToolController::kMaxTextUnits);
  textColumn->addWidget(text_);
  textLimit_ = new QLabel(QStringLiteral("水印文字最多 %1 个字符").arg(WatermarkToolController::kMaxTextUnits), textPage);
  textLimit_->setObjectName(QStringLiteral("wmTextLimit"));
  textLimit_->setStyleSheet(QStringLiteral("color:#FF9F43;font-size:12px;"));
  textLimit_->hide();
  textColumn->addWidget(textLimit_);
  // The note follows the box even during an export, while the controller is left alone then. The
  // size counts UTF-16 units, so a character outside the basic plane uses up two. With a limit of
  // 10, nine units hide the note and the tenth shows it.
  connect(text_, &QLineEdit::textChanged, this, [this](const QString& t) {
    textLimit_->setVisible(t.size() >= WatermarkToolController::kMaxTextUnits);
    if (!controller_->exporting) controller_->setWmText(t);
  });
  textColumn->addWidget(toolFieldLabel(QStringLiteral("字体颜色"), textPage));
  colour_ = toolPlainButton(QStringLiteral("选择颜色"), textPage);
  colour_->setObjectName(QStringLiteral("wmColour"));
  textColumn->addWidget(colour_);
  connect(colour_, &QPushButton::clicked, this, [this] {
    if (controller_->exporting || !services_.pickColour) return;
    // The colour dialog may answer after this dialog and its controller are gone, so the callback
    // holds a guarded pointer and does nothing once it is null.
    QPointer<WatermarkToolController> c(controller_);
    services_.pickColour(this, controller_->wmTextColor, [c](quint32 argb) {
      if (c) c->setTextColorArgb(argb);
    });
  });
  // The percentage set here comes back as the controller's fontSizeLogical, which is the field
  // sync() shows in this row.
  textColumn->addWidget(sliderRow(QStringLiteral("文字缩放（相对短边）"), 10, 300, QStringLiteral("%"), &textScale_,
                                  &textScaleValue_, [this](int v) { controller_->setTextScalePercent(v); }, textPage));
  kindStack_->addWidget(textPage);
  auto* imagePage = new QWidget(kindStack_);
  auto* imageColumn = columnLayout(imagePage, {0, 0, 0, 0}, 8);
  addPng_ = toolPlainButton(QStringLiteral("+ 添加水印图"), imagePage);
  addPng_->setObjectName(QStringLiteral("wmAddPng"));
  pngShown_ = new QLabel(imagePage);
  pngShown_->setFixedHeight(72);
  pngShown_->setAlignment(Qt::AlignCenter);
  changePng_ = toolPlainButton(QStringLiteral("更换水印图"), imagePage);
  changePng_->setObjectName(QStringLiteral("wmChangePng"));
  imageColumn->addWidget(addPng_);
  imageColumn->addWidget(pngShown_);
  imageColumn->addWidget(changePng_);
  for (QPushButton* b : {addPng_, changePng_})
    connect(b, &QPushButton::clicked, this, [this] {
      if (!controller_->exporting) controller_->pickWatermarkPng();
    });
  imageColumn->addWidget(sliderRow(QStringLiteral("大小"), 10, 200, QStringLiteral("%"), &imageScale_,
                                   &imageScaleValue_, [this](int v) { controller_->setImageScalePercent(v); },
                                   imagePage));
  kindStack_->addWidget(imagePage);
  column->addWidget(kindStack_);

  column->addWidget(sliderRow(QStringLiteral("不透明度"), 0, 100, QString(), &opacity_, &opacityValue_,
                              [this](int v) { controller_->setOpacity(v); }, settings));
  column->addWidget(sliderRow(QStringLiteral("角度 °"), -180, 180, QStringLiteral("°"), &angle_, &angleValue_,
                              [this](int v) { controller_->setAngleDeg(v); }, settings));
  // The names can be given only now, because the sliderRow() calls above are what fill these four
  // pointers.
  opacity_->setObjectName(QStringLiteral("wmOpacity"));
  angle_->setObjectName(QStringLiteral("wmAngle"));
  textScale_->setObjectName(QStringLiteral("wmTextScale"));
  imageScale_->setObjectName(QStringLiteral("wmImageScale"));
  column->addWidget(toolFieldLabel(QStringLiteral("布局"), settings));
  auto* layoutRow = new QHBoxLayout;
  layouts_ = new QButtonGroup(this);
  const QStringList layoutNames{QStringLiteral("九宫格"), QStringLiteral("平铺"), QStringLiteral("自定义")};
  // The button ids are the wmLayout values: 0 nine-grid, 1 tiled, 2 custom. sync() finds the
  // button to check by the same id, so reordering the names would change what each button sets.
  for (int i = 0; i < layoutNames.size(); ++i) {
    auto* radio = new QRadioButton(layoutNames[i], settings);
    radio->setObjectName(QStringLiteral("wmLayout%1").arg(i));
    radio->setStyleSheet(QStringLiteral("color: white;"));
    layouts_->addButton(radio, i);
    layoutRow->addWidget(radio);
  }
  column->addLayout(layoutRow);
  // idClicked is emitted for clicks but not for setChecked(), so sync() can check a button without
  // calling the controller again.
  connect(layouts_, &QButtonGroup::idClicked, this, [this](int id) {
    if (!controller_->exporting) controller_->setWmLayout(id);
  });
  gridBox_ = new QWidget(settings);
  auto* gridColumn = columnLayout(gridBox_, {0, 0, 0, 0});
  gridColumn->addWidget(toolFieldLabel(QStringLiteral("位置"), gridBox_));
  grid_ = new WmNineGridAnchor([this](int cell) {
    if (!controller_->exporting) controller_->setGridIndex(cell);
  }, gridBox_);
  gridColumn->addWidget(grid_);
  column->addWidget(gridBox_);
  column->addWidget(toolDivider(false, settings));
  folder_ = addToolFolderRow(column, settings, toolFieldLabel(QStringLiteral("导出位置"), settings),
                             QStringLiteral("wmFolder"), 36, [this] {
                               if (!controller_->exporting) controller_->pickOutputDirectory();
                             });
  column->addStretch(1);

  auto* foot = new QWidget(side);
  auto* footColumn = columnLayout(foot, {16, 6, 16, 16});
  progress_ = toolProgressBox(foot, true, true);
  progress_.line->setObjectName(QStringLiteral("wmProgressLine"));
  footColumn->addWidget(progress_.box);
  export_ = toolRunButton(QStringLiteral("导出"), QStringLiteral("wmExport"), 38, foot);
  footColumn->addWidget(export_);
  // The future that exportAll() returns is not kept, since the dialog learns of progress and of
  // the end through the controller's signals.
  connect(export_, &QPushButton::clicked, this, [this] { controller_->exportAll(); });
  sideColumn->addWidget(foot);
  row->addWidget(side);

  // Both conditions are passed as functions, so they read the controller at the moment they are
  // called rather than as it is now: whether a run is going, and whether the list is empty and
  // closing would lose nothing.
  setCloseQuestion([this] { return controller_->exporting; }, [this] { return controller_->photos.isEmpty(); },
                   QStringLiteral("确定关闭？"), QStringLiteral("未导出的列表将清空"));
  // The two signals are split by cost: changed refreshes the whole dialog, while
  // exportProgressChanged updates the progress box alone, without setting the list and the preview
  // again for each step.
  connect(controller_, &WatermarkToolController::changed, this, &WatermarkToolDialog::sync);
  connect(controller_, &WatermarkToolController::exportProgressChanged, this, &WatermarkToolDialog::syncProgress);
  // No signal has fired yet, so this call gives the labels, sliders and pages their first values.
  sync();
}

WatermarkToolDialog::~WatermarkToolDialog() = default;

// Shared by the add button, the empty square and drops. The files are screened in the background,
// so exporting is checked again before they join the list. An empty selection gives a finished
// future and starts no work.
QFuture<void> WatermarkToolDialog::addPicked(const QStringList& files) {
  if (files.isEmpty()) return QtFuture::makeReadyFuture();
  if (!intakeHooks_) intakeHooks_ = toolRunHooks(this);
  return toolScreenPhotoFilesThen(this, files, intakeHooks_->notify, [this](const QStringList& taken) {
    if (!controller_->exporting) controller_->addPhotos(taken);
  });
}

void WatermarkToolDialog::syncProgress() {
  const auto& c = *controller_;
  // With exportDone 3 and exportTotal 8 the line reads "导出中 3/8". It is put together when idle as
  // well, with the exporting flag passed beside it.
  syncToolProgress(progress_, c.exporting, c.exportProgress,
                   QStringLiteral("导出中 %1/%2").arg(c.exportDone).arg(c.exportTotal), c.exportProgressText);
}

// Makes the widgets match the controller and may be run any number of times. The text box is left
// out on purpose: writing to it here, on each change that typing itself causes, would disturb the
// cursor.
void WatermarkToolDialog::sync() {
  const auto& c = *controller_;
  const bool idle = !c.exporting;
  left_->setCurrentIndex(c.photos.isEmpty() ? 0 : 1);
  count_->setText(QStringLiteral("共 %1 张").arg(c.photos.size()));
  // The list is replaced before the selection is set, because the index refers to the new list.
  list_->setPhotos(c.photos);
  list_->setSelectedIndex(c.safeIndex());
  list_->setCellsEnabled(idle);
  add_->setVisible(idle);
  drop_->setEnabledForDrops(idle);
  preview_->sync();
  setToolSegmentSelected(kindText_, c.wmType == 0);
  setToolSegmentSelected(kindImage_, c.wmType == 1);
  kindStack_->setCurrentIndex(c.wmType);
  // Without the blocker, setValue() would emit valueChanged and call the controller's setter from
  // inside its own change signal. The handle is clamped to the slider's range but the label shows
  // the real value: an image scale of 300 puts the handle at 200 and the label at "300%".
  const auto setSlider = [](QSlider* s, QLabel* value, int v) {
    const QSignalBlocker block(s);
    s->setValue(std::clamp(v, s->minimum(), s->maximum()));
    value->setText(QString::number(v) + value->property("wmSuffix").toString());
  };
  setSlider(textScale_, textScaleValue_, c.fontSizeLogical);
  setSlider(imageScale_, imageScaleValue_, c.imageScalePercent);
  setSlider(opacity_, opacityValue_, c.wmOpacity);
  setSlider(angle_, angleValue_, c.angleDeg);
  {
    QPixmap swatch(20, 20);
    swatch.fill(QColor::fromRgba(c.wmTextColor));
    QPainter p(&swatch);
    p.setPen(QColor(255, 255, 255, 60));
    // A one-pixel pen draws one pixel beyond the given width and height, so 19 puts the outline on
    // the outermost pixels of the 20 by 20 swatch.
    p.drawRect(0, 0, 19, 19);
    colour_->setIcon(QIcon(swatch));
    colour_->setIconSize(QSize(20, 20));
  }
  addPng_->setVisible(!c.wmImagePath);
  pngShown_->setVisible(bool(c.wmImagePath));
  changePng_->setVisible(bool(c.wmImagePath));
  if (c.wmImagePath) {
    // The epoch is part of the key so that a new picture under the same path is read again:
    // "a.png#3" and "a.png#4" differ. Calls with an unchanged key skip the read, which matters as
    // sync() runs on each change.
    const QString key = *c.wmImagePath + QLatin1Char('#') + QString::number(c.wmImageEpoch);
    if (key != pngKey_) {
      pngKey_ = key;
      QPointer<QLabel> label(pngShown_);
      const QString path = *c.wmImagePath;
      // The worker produces a QImage and the pixmap is made in the continuation, because QPixmap
      // belongs to the GUI thread. The picture is fitted into 240 by 72 with its proportions kept,
      // so one of 1000 by 500 is shown at 144 by 72.
      QtConcurrent::run(toolWorkPool(), [path] { return QImage(path).scaled(240, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation); })
          .then(this, [label](const QImage& image) {
            if (label) label->setPixmap(QPixmap::fromImage(image));
          });
    }
  }
  // button() returns null for an id that no button has, in which case the current choice stays.
  if (auto* b = layouts_->button(c.wmLayout)) b->setChecked(true);
  gridBox_->setVisible(c.wmLayout == 0);
  grid_->setSelectedCell(c.wmGridIndex);
  grid_->setPickEnabled(idle);
  setToolFolderText(folder_.wide, c.outputDir.value_or(QString()));
  // The element type is spelled out because the entries are pointers to different widget classes,
  // from which a braced list cannot deduce a common type.
  for (QWidget* w : std::initializer_list<QWidget*>{kindText_, kindImage_, text_, colour_, textScale_, addPng_, changePng_,
                                                    imageScale_, opacity_, angle_, folder_.wide, folder_.icon,
                                                    export_})
    w->setEnabled(idle);
  for (QAbstractButton* b : layouts_->buttons()) b->setEnabled(idle);
  syncProgress();
  // Closing is held back during an export and allowed again by the sync() that follows its end.
  setCloseEnabled(idle);
}

}  // namespace zv
