/*
 * Builds the watermark panel and keeps it in step with a set of pick rules that it shares with its
 * owner through a pointer. An edit writes to the rules, then changed() tells the owner and
 * refresh() reads the rules back into the controls. The opacity slider and the text box take a
 * shorter way and update the preview themselves. Finding the image folder and taking in a PNG run
 * on worker threads, and their results return to the widget's thread before they touch any member.
 * The preview box and the nine-grid are small painted widgets that hold just what they draw.
 */
#include "page/pick_photo/pane/pp_watermark_settings_section.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

#include "controller/pick_photo/pp_settings_edits.h"
#include "controller/pick_photo/pp_watermark_picture_check.h"
#include "controller/pick_photo/pp_watermark_png_import.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/custom_slider.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "page/pick_photo/pane/pp_settings_text_box_style.h"
#include "page/pick_photo/pane/pp_text_colour_dialog.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "utils/app_paths.h"

namespace zv {

namespace {

constexpr int kWmPreviewSide = 118;
// The side has to leave three equal cells after two gaps: 85 - 2 * 2 = 81, so each cell is 27
// pixels wide.
constexpr int kWmGridSide = 85;
constexpr int kWmGridGap = 2;

QRadioButton* ppWmRadio(const QString& text, const QString& name, QWidget* parent) {
  auto* r = new QRadioButton(text, parent);
  r->setObjectName(name);
  r->setCursor(Qt::PointingHandCursor);
  r->setStyleSheet(QStringLiteral("QRadioButton{color:white;}"));
  return r;
}

QLabel* ppWmRowLabel(const QString& text, QWidget* parent) {
  QLabel* l = ppSettingsLabel(text, parent, 12, 400, QStringLiteral("#A1A7A8"));
  l->setFixedWidth(60);
  return l;
}

}  // namespace

// A preset id wins: with one given, the project id and name are ignored. Callers here run this on
// a worker thread because it touches the disk.
QString PpWatermarkTarget::resolveFolder() const {
  return presetId ? AppPaths::getPickPresetWatermarkDir(*presetId)
                  : AppPaths::getPpProjectWatermarkDir(projectId, projectName);
}

PpWatermarkPreviewBox::PpWatermarkPreviewBox(QWidget* parent) : QWidget(parent), layer_(new PpWatermarkLayer(this)) {
  setObjectName(QStringLiteral("ppWatermarkPreview"));
  setFixedSize(kWmPreviewSide, kWmPreviewSide);
}

// A watermark that is switched off reaches the layer as no config at all, and enabled_ also keeps
// paintEvent() from calling it. The look holds fixed sizes for this small box, while text,
// picture, colour and opacity come from the config.
void PpWatermarkPreviewBox::setInputs(const PpWatermarkVisualConfig& config, const QString& imageDir,
                                      int imageEpoch) {
  enabled_ = config.enabled != 0;
  PpWatermarkLook look;
  look.gridUnitSize = 24;
  look.tiledUnitSize = 14;
  look.tileSpacing = 1.0;
  look.tileRowFactor = 0.48;
  look.unitInset = 4;
  look.fontSize = 8;
  look.textShadow = true;
  look.rotation = 0;
  layer_->setInputs(enabled_ ? std::optional<PpWatermarkVisualConfig>(config) : std::nullopt, imageDir, imageEpoch,
                    look);
  update();
}

void PpWatermarkPreviewBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 6, 6);
  // Set before anything is drawn, so that the checkerboard and the watermark both keep to the
  // rounded corners.
  p.setClipPath(clip);
  // Squares of 10 pixels are drawn until the side is covered: 118 needs 12 of them, and the last,
  // from 110 to 120, is cut off at the edge.
  for (int row = 0; row * 10 < height(); ++row) {
    for (int col = 0; col * 10 < width(); ++col) {
      p.fillRect(QRect(col * 10, row * 10, 10, 10), (col + row) % 2 ? QColor(0x3D, 0x3D, 0x42) : QColor(0x2A, 0x2A, 0x2E));
    }
  }
  if (enabled_) layer_->paint(p, QRectF(rect()));
}

PpNineGrid::PpNineGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ppNineGrid"));
  setFixedSize(kWmGridSide, kWmGridSide);
  // Without tracking, Qt sends move events only while a button is held, and the hover outline
  // would not follow the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// Keeps what ppShownGridIndex() makes of the stored index and leaves the rules as they are. No
// signal is sent, so refresh() can call this without starting another edit.
void PpNineGrid::setIndex(int index) {
  index_ = ppShownGridIndex(index);
  update();
}

// Cells count from left to right, then down. Cell 5 is column 2 of row 1, so it starts at x = 2 *
// 29 = 58 and y = 29 and ends at the right edge, 58 + 27 = 85.
QRect PpNineGrid::cellRect(int i) const {
  const int cell = (kWmGridSide - 2 * kWmGridGap) / 3;
  return {(i % 3) * (cell + kWmGridGap), (i / 3) * (cell + kWmGridGap), cell, cell};
}

// Gives -1 outside the cells, which includes the gaps: cell 0 covers x from 0 to 26 and cell 1
// starts at 29, so 27 and 28 hit nothing.
int PpNineGrid::cellAt(const QPoint& p) const {
  for (int i = 0; i < 9; ++i) {
    if (cellRect(i).contains(p)) return i;
  }
  return -1;
}

void PpNineGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 9; ++i) {
    // Half a pixel in on each side, so that the one-pixel outline stays inside the cell and is
    // drawn sharp.
    const QRectF r = QRectF(cellRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
    // Hover shows as an outline and the choice as a stronger fill, so a cell can show both at
    // once.
    p.setPen(i == hovered_ ? QPen(QColor(0, 0xE6, 0x4B, 153), 1) : Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, i == index_ ? 89 : 20));
    p.drawRoundedRect(r, 2, 2);
  }
}

void PpNineGrid::mouseMoveEvent(QMouseEvent* event) {
  const int h = cellAt(event->position().toPoint());
  // Repaints when the pointer enters another cell or a gap, not on each move within a cell.
  if (h != hovered_) {
    hovered_ = h;
    update();
  }
}

void PpNineGrid::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

// The cell under the release counts, wherever the press began. index_ stays as it is here: the
// section stores the cell in the rules, and refresh() hands it back through setIndex().
void PpNineGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int i = cellAt(event->position().toPoint());
  if (i >= 0 && event->button() == Qt::LeftButton) emit cellClicked(i);
}

// The rules pointer must be set and must outlive the section: it is read here at once and by every
// later edit. onChanged must be callable too, since it is called without a check, while
// onImageChanged may be empty.
PpWatermarkSettingsSection::PpWatermarkSettingsSection(PpWatermarkTarget target, std::function<void()> onChanged,
                                                       std::function<void()> onImageChanged, QWidget* parent)
    : QWidget(parent),
      target_(std::move(target)),
      on_changed_(std::move(onChanged)),
      on_image_changed_(std::move(onImageChanged)) {
  setObjectName(QStringLiteral("ppWatermarkSection"));
  PpPickRules& r = *target_.rules;
  auto* column = columnLayout(this, {0, 10, 8, 24}, 16);

  auto* header = new QHBoxLayout;
  header->addWidget(ppSettingsLabel(QStringLiteral("水印设置"), this, 16, 600));
  header->addSpacing(12);
  switch_ = new SettingsDialogSwitch(this);
  switch_->setObjectName(QStringLiteral("ppWmSwitch"));
  switch_->setCheckable(true);
  header->addWidget(switch_);
  switch_text_ = ppSettingsLabel(QString(), this, 13, 400, QStringLiteral("rgba(255,255,255,0.65)"));
  header->addWidget(switch_text_);
  header->addStretch(1);
  column->addLayout(header);
  // clicked comes from the user and not from setChecked(), so refresh() can set the switch without
  // ending up here again.
  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
    target_.rules->wmEnabled = on ? 1 : 0;
    changed();
  });

  // Holds everything below the header, so that refresh() can hide it in one call while the
  // watermark is off.
  body_ = new QWidget(this);
  auto* b = columnLayout(body_, {0, 0, 0, 0}, 16);
  auto* previewRow = new QHBoxLayout;
  previewRow->setSpacing(16);
  preview_ = new PpWatermarkPreviewBox(body_);
  previewRow->addWidget(preview_, 0, Qt::AlignTop);
  auto* side = new QWidget(body_);
  side->setFixedHeight(kWmPreviewSide);
  auto* sideColumn = columnLayout(side, {0, 0, 0, 0});
  auto* layoutRow = new QHBoxLayout;
  layoutRow->addWidget(ppSettingsLabel(QStringLiteral("分布："), side, 13));
  grid_radio_ = ppWmRadio(QStringLiteral("九宫格"), QStringLiteral("ppWmGridLayout"), side);
  tiled_radio_ = ppWmRadio(QStringLiteral("平铺"), QStringLiteral("ppWmTiledLayout"), side);
  layoutRow->addWidget(grid_radio_);
  layoutRow->addWidget(tiled_radio_);
  layoutRow->addStretch(1);
  sideColumn->addLayout(layoutRow);
  sideColumn->addStretch(1);
  position_row_ = new QWidget(side);
  auto* pos = rowLayout(position_row_, {0, 0, 0, 0});
  pos->addWidget(ppSettingsLabel(QStringLiteral("位置："), position_row_, 13), 0, Qt::AlignBottom);
  nine_grid_ = new PpNineGrid(position_row_);
  pos->addWidget(nine_grid_);
  pos->addStretch(1);
  sideColumn->addWidget(position_row_);
  previewRow->addWidget(side, 1);
  b->addLayout(previewRow);
  // Ties a radio to one value of one rules field. Clicking the radio that is already chosen still
  // sends clicked, so an equal value returns early and the owner isn't told of an edit that
  // changed nothing.
  const auto choose = [this](QRadioButton* radio, int PpPickRules::*field, int value) {
    connect(radio, &QRadioButton::clicked, this, [this, field, value] {
      if (target_.rules->*field == value) return;
      target_.rules->*field = value;
      changed();
    });
  };
  choose(grid_radio_, &PpPickRules::wmLayout, 0);
  choose(tiled_radio_, &PpPickRules::wmLayout, 1);
  connect(nine_grid_, &PpNineGrid::cellClicked, this, [this](int i) {
    target_.rules->wmGridIndex = i;
    changed();
  });

  auto* opacityRow = new QHBoxLayout;
  opacityRow->addWidget(ppWmRowLabel(QStringLiteral("不透明度"), body_));
  CustomSliderConfig slider;
  slider.min = 0;
  slider.max = 100;
  slider.value = ppShownOpacity(r.wmOpacity);
  slider.formatValue = [](double v) { return QString::number(qRound(v)); };
  slider.keyStep = 1;
  // Runs for each step of a drag: 42.6 is rounded to 43, passed through ppShownOpacity() and
  // stored, and the preview follows. The owner hears of it only from onChangeEnd, so a drag
  // doesn't make it store every step.
  slider.onChanged = [this](double v) {
    target_.rules->wmOpacity = ppShownOpacity(int(std::lround(v)));
    // The slider shows only what it is given back.
    CustomSliderConfig shown = opacity_->config();
    shown.value = target_.rules->wmOpacity;
    opacity_->setConfig(shown);
    preview_->setInputs(config(), image_dir_, image_epoch_);
  };
  slider.onChangeEnd = [this] { on_changed_(); };
  opacity_ = new CustomSlider(slider, body_);
  opacity_->setObjectName(QStringLiteral("ppWmOpacity"));
  opacityRow->addWidget(opacity_, 1);
  b->addLayout(opacityRow);

  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(ppWmRowLabel(QStringLiteral("水印类型"), body_));
  text_radio_ = ppWmRadio(QStringLiteral("文字"), QStringLiteral("ppWmTextType"), body_);
  image_radio_ = ppWmRadio(QStringLiteral("图片"), QStringLiteral("ppWmImageType"), body_);
  typeRow->addWidget(text_radio_);
  typeRow->addWidget(image_radio_);
  typeRow->addStretch(1);
  b->addLayout(typeRow);
  choose(text_radio_, &PpPickRules::wmType, 0);
  choose(image_radio_, &PpPickRules::wmType, 1);
  // One exclusive group per pair, so that choosing a layout never unchecks a type.
  auto* layoutGroup = new QButtonGroup(this);
  layoutGroup->addButton(grid_radio_);
  layoutGroup->addButton(tiled_radio_);
  auto* typeGroup = new QButtonGroup(this);
  typeGroup->addButton(text_radio_);
  typeGroup->addButton(image_radio_);

  text_row_ = new QWidget(body_);
  auto* textRow = rowLayout(text_row_, {0, 0, 0, 0});
  textRow->addWidget(ppWmRowLabel(QStringLiteral("水印文字"), text_row_));
  PpTextBoxOptions textOptions;
  // Empty text is stored as no text. Only the preview is brought up to date, since the box already
  // shows what was typed; refresh() doesn't write to the box, which gets its text from the rules
  // once, just below.
  textOptions.onChanged = [this](const QString& text) {
    target_.rules->wmText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    preview_->setInputs(config(), image_dir_, image_epoch_);
    on_changed_();
  };
  text_box_ = PpSettingsTextBoxStyle::textBox(text_row_, r.wmText.value_or(QString()), QStringLiteral("输入文字"),
                                              textOptions);
  text_box_->edit()->setObjectName(QStringLiteral("ppWmText"));
  textRow->addWidget(text_box_, 1);
  swatch_ = new QPushButton(text_row_);
  swatch_->setObjectName(QStringLiteral("ppWmColour"));
  swatch_->setFixedSize(28, 28);
  swatch_->setToolTip(QStringLiteral("文字颜色"));
  swatch_->setCursor(Qt::PointingHandCursor);
  connect(swatch_, &QPushButton::clicked, this, &PpWatermarkSettingsSection::chooseColour);
  textRow->addWidget(swatch_);
  b->addWidget(text_row_);

  image_row_ = new QWidget(body_);
  // The left margin of 60 equals the width of ppWmRowLabel(), which puts the button under the
  // controls of the rows above.
  auto* imageColumn = columnLayout(image_row_, {60, 0, 0, 0});
  auto* imageLine = new QHBoxLayout;
  image_button_ = new QPushButton(image_row_);
  image_button_->setObjectName(QStringLiteral("ppWmChoosePng"));
  image_button_->setFixedHeight(30);
  image_button_->setCursor(Qt::PointingHandCursor);
  image_button_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.1);border:none;"
                                              "border-radius:4px;padding:0 12px;}"));
  connect(image_button_, &QPushButton::clicked, this, &PpWatermarkSettingsSection::choosePng);
  imageLine->addWidget(image_button_);
  imageLine->addWidget(ppSettingsLabel(QStringLiteral("（支持PNG格式，大小不超过200K）"), image_row_, 12, 400,
                                       QStringLiteral("rgba(255,255,255,0.45)")));
  imageLine->addStretch(1);
  imageColumn->addLayout(imageLine);
  current_row_ = new QWidget(image_row_);
  auto* current = rowLayout(current_row_, {0, 0, 0, 0});
  current->addWidget(ppSettingsLabel(QStringLiteral("当前："), current_row_, 12, 400,
                                     QStringLiteral("rgba(255,255,255,0.55)")));
  current_name_ = ppSettingsLabel(QString(), current_row_, 12, 400, QStringLiteral("rgba(255,255,255,0.55)"));
  current->addWidget(current_name_);
  QPushButton* clear = ppGreenTextButton(QStringLiteral("清除"), current_row_);
  clear->setObjectName(QStringLiteral("ppWmClearImage"));
  connect(clear, &QPushButton::clicked, this, &PpWatermarkSettingsSection::clearImage);
  current->addWidget(clear);
  current->addStretch(1);
  imageColumn->addWidget(current_row_);
  missing_note_ = ppSettingsLabel(QString::fromUtf8(kPpWatermarkPictureMissingText), image_row_, 12, 400,
                                  QStringLiteral("#FFB547"));
  missing_note_->setObjectName(QStringLiteral("ppWmPictureMissing"));
  missing_note_->setWordWrap(true);
  imageColumn->addWidget(missing_note_);
  b->addWidget(image_row_);
  column->addWidget(body_);
  column->addStretch(1);
  // The rules are shown at once, with no folder known yet. The look on the disk ends later and
  // calls refresh() again with the folder and its finding.
  refresh();
  refreshImageFolder();
}

// Copies the rules into the controls and never the other way, so it may be called at any time,
// also after the owner has changed the rules itself.
void PpWatermarkSettingsSection::refresh() {
  const PpPickRules& r = *target_.rules;
  switch_->setChecked(r.wmEnabled != 0);
  switch_text_->setText(r.wmEnabled != 0 ? QStringLiteral("已开启") : QStringLiteral("已关闭"));
  body_->setVisible(r.wmEnabled != 0);
  // The checked radio of an exclusive group ignores setChecked(false). Going from 0 to 1, this
  // call does nothing and the next one moves the mark; the type radios below work the same way.
  grid_radio_->setChecked(r.wmLayout == 0);
  tiled_radio_->setChecked(r.wmLayout == 1);
  position_row_->setVisible(r.wmLayout == 0);
  nine_grid_->setIndex(r.wmGridIndex);
  CustomSliderConfig slider = opacity_->config();
  // During a drag the slider belongs to the pointer, and its own onChanged keeps it up to date.
  if (!opacity_->isDragging()) {
    slider.value = ppShownOpacity(r.wmOpacity);
    opacity_->setConfig(slider);
  }
  text_radio_->setChecked(r.wmType == 0);
  image_radio_->setChecked(r.wmType == 1);
  text_row_->setVisible(r.wmType == 0);
  image_row_->setVisible(r.wmType == 1);
  // The colour is stored as an ARGB number, and the cast keeps its low 32 bits: -1 becomes
  // 0xFFFFFFFF, opaque white. fromRgba() is needed to keep the alpha, which the plain QColor
  // constructor would drop.
  const QColor colour = QColor::fromRgba(QRgb(quint32(r.wmTextColor)));
  swatch_->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid rgba(255,255,255,0.28);"
                                        "border-radius:4px;}QPushButton:hover{border-color:rgba(255,255,255,0.55);}")
                             .arg(colour.name(QColor::HexArgb)));
  // No name and an empty name both count as no picture.
  const bool hasImage = r.wmImageFile && !r.wmImageFile->isEmpty();
  image_button_->setText(hasImage ? QStringLiteral("更换水印图") : QStringLiteral("自定义水印"));
  current_row_->setVisible(hasImage);
  current_name_->setText(r.wmImageFile.value_or(QString()));
  // The file was looked for when the section opened and after each upload;
  // a name emptied since (清除) needs no look.
  missing_note_->setVisible(ppWatermarkPictureMissing(r, named_picture_found_));
  preview_->setInputs(config(), image_dir_, image_epoch_);
}

// Last step of most edits, called after the rules were written. The owner comes first, so whatever
// it does to the rules in its callback is already there when the controls read them.
void PpWatermarkSettingsSection::changed() {
  on_changed_();
  refresh();
}

// Finds the folder and looks for the picture on a worker thread, which gets its own copy of the
// rules so that edits made meanwhile don't race with it. The answer is handled on the widget's
// thread. folder_checked_ is the future of that last step, so it finishes after the controls were
// refreshed.
void PpWatermarkSettingsSection::refreshImageFolder() {
  QPointer<PpWatermarkSettingsSection> self(this);
  // Looked for whatever the switch and type say now: they may change later.
  folder_checked_ = QtConcurrent::run([target = target_, rules = *target_.rules] {
                      const QString dir = target.resolveFolder();
                      return std::make_pair(dir, ppWatermarkNamedPictureFound(rules, dir));
                    }).then(this, [self](const std::pair<QString, bool>& found) {
    if (!self) return;
    self->image_dir_ = found.first;
    self->named_picture_found_ = found.second;
    self->refresh();
  });
}

void PpWatermarkSettingsSection::choosePng() {
  const QString path = pickOpenFile(this, PickerPurpose::photos, QStringLiteral("PNG (*.png)"));
  // An empty path means that the chooser was cancelled.
  if (!path.isEmpty()) importPng(path);
}

// Copies the picture into the target's folder on a worker thread, then updates the rules on the
// widget's thread. A refusal shows a warning and a failure an error; both leave the rules as they
// were.
QFuture<void> PpWatermarkSettingsSection::importPng(const QString& path) {
  QPointer<PpWatermarkSettingsSection> self(this);
  return QtConcurrent::run([target = target_, path] { return ppImportWatermarkPngNow(path, target.resolveFolder()); })
      .then(this, [self](const PpWatermarkPngImport& done) {
        if (!self) return;
        if (done.refusal) {
          ppSettingsInfo(self, *done.refusal, InfoBarSeverity::warning);
          return;
        }
        if (done.failure) {
          ppSettingsInfo(self, *done.failure, InfoBarSeverity::error);
          return;
        }
        // Each import is stored under the same name, so the name can't tell that the picture
        // changed. The cached image has to go and the epoch has to rise before changed() hands
        // both to the preview.
        ppEvictFileImageCache(done.copiedPath);
        ++self->image_epoch_;
        self->target_.rules->wmImageFile = QLatin1String(kPpWatermarkPngName);
        self->target_.rules->wmType = 1;
        self->changed();
        if (self->on_image_changed_) self->on_image_changed_();
        // Looks again, because named_picture_found_ may still say that the picture is missing. The
        // future returned here doesn't wait for this look; folderChecked() does.
        self->refreshImageFolder();
      });
}

// Forgets the name but doesn't touch the file. The type goes back to text, since a picture
// watermark would now have nothing to show.
void PpWatermarkSettingsSection::clearImage() {
  target_.rules->wmImageFile = std::nullopt;
  if (target_.rules->wmType == 1) target_.rules->wmType = 0;
  changed();
}

void PpWatermarkSettingsSection::applyTextColour(const QColor& colour) {
  target_.rules->wmTextColor = ppWatermarkArgb(colour);
  changed();
}

// The dialog starts from the stored colour and reports a new one through the callback. The section
// may be gone by then, hence the guarded pointer.
void PpWatermarkSettingsSection::chooseColour() {
  QPointer<PpWatermarkSettingsSection> self(this);
  showPpTextColourDialog(this, QColor::fromRgba(QRgb(quint32(target_.rules->wmTextColor))), [self](const QColor& c) {
    if (self) self->applyTextColour(c);
  });
}

}  // namespace zv

#include "moc_pp_watermark_settings_section.cpp"
