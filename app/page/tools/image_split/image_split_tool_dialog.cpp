/*
 * Lets the user load one photo, choose how to cut it, adjust the lines by hand and export the
 * tiles to a folder. Setting edits pass through change(), which drops hand-moved lines and calls
 * sync(); sync() then brings the controls and the preview in line with settings_, raster_ and
 * busy_. effectiveLines() feeds both the preview and the export, so the tiles follow the lines on
 * screen. Decoding and writing run on the tool work pool and report back through continuations.
 * While an export runs, busy_ holds off edits, imports and a second export.
 */
#include "page/tools/image_split/image_split_tool_dialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "constants/my_colors.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/tools/image_split/image_split_preview.h"
#include "page/tools/tool_run_controls.h"
#include "page/tools/tool_settings_widgets.h"
#include "service/errors/error_format.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

// A count or grid preset card: a small drawing of the cut above its label.
class SplitCountCard : public QWidget {
 public:
  SplitCountCard(const QString& label, std::function<void()> onClick, QWidget* parent)
      : QWidget(parent), label_(label), onClick_(std::move(onClick)) {
    // The height fits the fixed layout in paintEvent: the icon takes 8 to 52 and the label 56 to
    // 78.
    setFixedHeight(84);
    setCursor(Qt::PointingHandCursor);
  }
  void setDrawing(int columns, int rows) {
    // sync() sends the drawing after every change, so unchanged values must not cause a repaint.
    if (columns_ == columns && rows_ == rows) return;
    columns_ = columns, rows_ = rows;
    update();
  }
  void setMarked(bool marked) {
    if (marked_ == marked) return;
    marked_ = marked;
    update();
  }
  bool marked() const { return marked_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && isEnabled() && onClick_) onClick_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(marked_ ? QColor(0x00, 0xE6, 0x4B) : QColor(0x4B, 0x4B, 0x4E), marked_ ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 keeps the 2-pixel marked outline, which reaches 1 pixel beyond its path,
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    const double side = 44;
    const QRectF icon((width() - side) / 2, 8, side, side);
    const QRectF frame = icon.adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(255, 255, 255, 82), 1));
    p.drawRoundedRect(frame, 2, 2);
    p.setPen(QPen(QColor(0x2B, 0x73, 0xEB), 1));
    // Starting at 1 draws only the inner cuts. The frame is 36 wide, so 3 columns give lines at 12
    // and 24, and 1 column gives none.
    for (int i = 1; i < columns_; ++i) {
      const double x = frame.left() + frame.width() * i / columns_;
      p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    for (int j = 1; j < rows_; ++j) {
      const double y = frame.top() + frame.height() * j / rows_;
      p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    p.setPen(marked_ ? QColor(Qt::white) : MyColors::secondaryTxt());
    p.drawText(QRectF(0, 56, width(), 22), Qt::AlignCenter, label_);
  }

 private:
  QString label_;
  std::function<void()> onClick_;
  int columns_ = 1;
  int rows_ = 1;
  bool marked_ = false;
};

namespace {

const QString kSplitModule = QStringLiteral("image_split");

// Keeps two failures apart: read stays false when the file could not be read, while read without a
// raster means the bytes did not decode. loadPath picks its message from this.
struct SplitLoaded {
  bool read = false;
  std::optional<SplitRaster> raster;
  QImage shown;
};

// Runs on a pool thread, so it must not touch widgets; its whole result travels back by value.
SplitLoaded splitReadAndDecode(const QString& path) {
  SplitLoaded out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = file.readAll();
  // readAll can return partial data after an error, so the error state is checked before the bytes
  // are used.
  if (file.error() != QFileDevice::NoError) return out;
  out.read = true;
  out.raster = decodeRasterForSplit(bytes, path);
  // Only the preview copy shrinks; the export cuts the full raster. A 6000 x 4000 photo is shown
  // from 2400 x 1600. Width alone decides, so a 2000 x 9000 photo is kept as it is.
  if (out.raster) out.shown = out.raster->image.width() > 2400 ? out.raster->image.scaledToWidth(2400, Qt::SmoothTransformation)
                                                               : out.raster->image;
  return out;
}

QPushButton* splitStepButton(const QString& text, QWidget* parent) {
  auto* b = toolPlainButton(text, parent);
  b->setFixedSize(36, 36);
  return b;
}

}  // namespace

// Supplies the real file and folder pickers. It sets no track callback, so the constructor then
// keeps the one from toolRunHooks.
ImageSplitDialogServices defaultImageSplitDialogServices() {
  ImageSplitDialogServices s;
  s.pickImage = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::photos,
                        photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")}),
                        QStringLiteral("选择图片"));
  };
  s.pickFolder = toolExportFolderPicker(QStringLiteral("选择导出位置"));
  return s;
}

ImageSplitToolDialog::ImageSplitToolDialog(QSize window, ImageSplitDialogServices services, QWidget* parent)
    : ToolDialogFrame(QStringLiteral("图片分割"), parent), services_(std::move(services)), hooks_(toolRunHooks(this)) {
  setObjectName(QStringLiteral("imageSplitDialog"));
  // The dialog takes 92% of the given window size, cut down to whole pixels: a side of 1010 gives
  // 929.
  setFrameSize(QSize(int(window.width() * 0.92), int(window.height() * 0.92)));
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  body()->addLayout(row, 1);

  workspace_ = new QStackedWidget(this);
  // The order of the pages matters: sync() selects index 0 for this empty square and index 1 for
  // the preview.
  workspace_->addWidget(toolEmptyDropSquare(QStringLiteral("点击导入图片（JPG、PNG）"), 220, [this] {
    if (busy_ || !services_.pickImage) return;
    const QString path = services_.pickImage(this);
    // An empty path means nothing was picked, so the current photo stays.
    if (!path.isEmpty()) takeFiles({path});
  }, workspace_));
  preview_ = new ImageSplitPreview(workspace_);
  // Closes the drag loop: the preview reports a step, dragGuide updates the manual lines, and
  // sync() hands the result back through setLines.
  preview_->onGuideDrag = [this](bool vertical, int index, double delta) { dragGuide(vertical, index, delta); };
  workspace_->addWidget(preview_);
  // The drop callback may be called late, so it holds a guarded pointer that turns null when the
  // dialog is destroyed.
  QPointer<ImageSplitToolDialog> self(this);
  drop_ = new DesktopImageDropTarget(
      workspace_,
      [self](const QStringList& paths) -> QFuture<void> {
        if (!self || self->busy_) return QtFuture::makeReadyFuture();
        // Folders are not opened; the first photo among the files is.
        QStringList files;
        for (const QString& p : paths) {
          if (!QFileInfo(p).isDir()) files << p;
        }
        return files.isEmpty() ? QtFuture::makeReadyFuture() : self->takeFiles(files);
      },
      true, this);
  row->addWidget(drop_, 1);
  row->addWidget(toolDivider(true, this));

  auto* side = new QWidget(this);
  side->setFixedWidth(300);
  auto* sideColumn = columnLayout(side, {0, 0, 0, 0});
  QVBoxLayout* column = toolSettingsScroll(side, sideColumn, 16);
  QWidget* panel = column->parentWidget();
  auto* tabRow = new QHBoxLayout;
  tabRow->setSpacing(0);
  const QStringList tabNames{QStringLiteral("纵向"), QStringLiteral("横向"), QStringLiteral("宫格")};
  for (int i = 0; i < 3; ++i) {
    auto* tab = toolSegmentButton(tabNames[i], panel);
    tab->setObjectName(QStringLiteral("splitTab%1").arg(i));
    tab->setFixedHeight(46);
    connect(tab, &QPushButton::clicked, this, [this, i] {
      // The tab index is cast straight to the mode, and sync() compares the two the same way, so
      // the tab order must match the enumerator values.
      const auto mode = SplitAxisMode(i);
      // Clicking the current tab does nothing. Calling change() there would throw away lines the
      // user has moved.
      if (!busy_ && mode != settings_.mode) change([mode](SplitSettings& s) { s.mode = mode; });
    });
    tabs_ << tab;
    tabRow->addWidget(tab);
  }
  column->addLayout(tabRow);

  stripBox_ = new QWidget(panel);
  auto* stripColumn = columnLayout(stripBox_, {0, 0, 0, 0}, 10);
  equal_ = toolPlainButton(QStringLiteral("平均分割"), stripBox_);
  equal_->setObjectName(QStringLiteral("splitEqual"));
  equal_->setCheckable(true);
  stripColumn->addWidget(equal_);
  equalBox_ = new QWidget(stripBox_);
  auto* equalColumn = columnLayout(equalBox_, {0, 0, 0, 0});
  auto* cards = new QHBoxLayout;
  // sync() works out a card's count as its index plus 2, so these values must stay consecutive and
  // start at 2.
  for (int n : {2, 3, 4}) {
    auto* card = new SplitCountCard(QStringLiteral("%1张").arg(n), [this, n] {
      if (!busy_ && settings_.stripCount != n) change([n](SplitSettings& s) { s.stripCount = n; });
    }, equalBox_);
    card->setObjectName(QStringLiteral("splitCount%1").arg(n));
    countCards_ << card;
    cards->addWidget(card);
  }
  equalColumn->addLayout(cards);
  auto* stepper = new QHBoxLayout;
  stepper->addWidget(toolFieldLabel(QStringLiteral("自定义："), equalBox_));
  countMinus_ = splitStepButton(QStringLiteral("−"), equalBox_);
  countText_ = toolFieldLabel(QString(), equalBox_);
  countText_->setObjectName(QStringLiteral("splitCountText"));
  countPlus_ = splitStepButton(QStringLiteral("+"), equalBox_);
  countMinus_->setObjectName(QStringLiteral("splitCountMinus"));
  countPlus_->setObjectName(QStringLiteral("splitCountPlus"));
  stepper->addWidget(countMinus_);
  stepper->addWidget(countText_, 1, Qt::AlignCenter);
  stepper->addWidget(countPlus_);
  equalColumn->addLayout(stepper);
  connect(countMinus_, &QPushButton::clicked, this, [this] {
    // The count stays within 1 to 99. sync() disables the buttons at the same limits, and change()
    // ignores the click while busy.
    if (settings_.stripCount > 1) change([](SplitSettings& s) { --s.stripCount; });
  });
  connect(countPlus_, &QPushButton::clicked, this, [this] {
    if (settings_.stripCount < 99) change([](SplitSettings& s) { ++s.stripCount; });
  });
  stripColumn->addWidget(equalBox_);
  preciseRadio_ = toolPlainButton(QStringLiteral("精准分割"), stripBox_);
  preciseRadio_->setObjectName(QStringLiteral("splitPrecise"));
  preciseRadio_->setCheckable(true);
  stripColumn->addWidget(preciseRadio_);
  preciseBox_ = new QWidget(stripBox_);
  auto* preciseRow = rowLayout(preciseBox_, {0, 0, 0, 0});
  precise_ = toolLineEdit(QStringLiteral("请输入数值"), preciseBox_);
  precise_->setObjectName(QStringLiteral("splitPreciseField"));
  preciseRow->addWidget(precise_, 1);
  preciseRow->addWidget(toolFieldLabel(QStringLiteral("像素/张"), preciseBox_));
  stripColumn->addWidget(preciseBox_);
  connect(equal_, &QPushButton::clicked, this, [this] {
    if (!busy_ && settings_.kind != SplitKind::equal) change([](SplitSettings& s) { s.kind = SplitKind::equal; });
    // A checkable button flips itself on each click, so clicking the option already chosen would
    // uncheck it. sync() restores both check marks even when no setting changed.
    sync();
  });
  connect(preciseRadio_, &QPushButton::clicked, this, [this] {
    if (!busy_ && settings_.kind != SplitKind::precise) change([](SplitSettings& s) { s.kind = SplitKind::precise; });
    sync();
  });
  // textEdited fires for typing but not for setText, so the field update in sync() does not loop
  // back into change().
  connect(precise_, &QLineEdit::textEdited, this, [this](const QString& t) {
    change([t](SplitSettings& s) { s.precisePx = t; });
  });
  column->addWidget(stripBox_);

  gridBox_ = new QWidget(panel);
  auto* gridColumn = columnLayout(gridBox_, {0, 0, 0, 0});
  gridColumn->addWidget(toolFieldLabel(QStringLiteral("平均分割"), gridBox_));
  auto* presets = new QHBoxLayout;
  // Each tuple is tiles, rows, columns: 6 tiles means 2 rows of 3. sync() keeps its own list of
  // tile counts in this same order.
  for (const auto& [tiles, rows, cols] : {std::tuple(4, 2, 2), std::tuple(6, 2, 3), std::tuple(9, 3, 3)}) {
    auto* card = new SplitCountCard(QStringLiteral("%1张").arg(tiles), [this, tiles, rows, cols] {
      if (!busy_) setGridPreset(tiles, rows, cols);
    }, gridBox_);
    card->setObjectName(QStringLiteral("splitPreset%1").arg(tiles));
    // Takes columns before rows, the reverse of the tuple. Preset drawings do not depend on the
    // mode, so they are set once here.
    card->setDrawing(cols, rows);
    presetCards_ << card;
    presets->addWidget(card);
  }
  gridColumn->addLayout(presets);
  gridColumn->addWidget(toolFieldLabel(QStringLiteral("自定义:"), gridBox_));
  auto* spinners = new QHBoxLayout;
  // Builds one minus, text, plus group and hands the label back through text. The rows flag is
  // captured by value because the clicks come long after this call.
  const auto spinner = [this, spinners](QLabel** text, bool rows) {
    auto* down = splitStepButton(QStringLiteral("−"), gridBox_);
    *text = toolFieldLabel(QString(), gridBox_);
    auto* up = splitStepButton(QStringLiteral("+"), gridBox_);
    down->setObjectName(rows ? QStringLiteral("splitRowsDown") : QStringLiteral("splitColsDown"));
    up->setObjectName(rows ? QStringLiteral("splitRowsUp") : QStringLiteral("splitColsUp"));
    spinners->addWidget(down);
    spinners->addWidget(*text);
    spinners->addWidget(up);
    connect(down, &QPushButton::clicked, this, [this, rows] {
      const int v = rows ? settings_.gridRows : settings_.gridCols;
      // The conditional yields the field itself, not a copy, so the decrement changes whichever of
      // the two settings was selected.
      if (v > 1) change([rows](SplitSettings& s) { --(rows ? s.gridRows : s.gridCols); });
    });
    connect(up, &QPushButton::clicked, this, [this, rows] {
      const int v = rows ? settings_.gridRows : settings_.gridCols;
      if (v < 99) change([rows](SplitSettings& s) { ++(rows ? s.gridRows : s.gridCols); });
    });
    // sync() reads these buttons by position: rows down, rows up, columns down, columns up. The
    // rows spinner must therefore be built before the columns one.
    gridSteps_ << down << up;
  };
  spinner(&rowsText_, true);
  spinners->addWidget(toolFieldLabel(QStringLiteral("×"), gridBox_));
  spinner(&colsText_, false);
  gridColumn->addLayout(spinners);
  column->addWidget(gridBox_);
  column->addStretch(1);
  export_ = toolRunButton(QStringLiteral("导出"), QStringLiteral("splitExport"), 40, side);
  auto* foot = rowLayout(nullptr, {16, 6, 16, 16});
  foot->addWidget(export_);
  sideColumn->addLayout(foot);
  connect(export_, &QPushButton::clicked, this, [this] { exportTiles(); });
  row->addWidget(side);
  setCloseGuard([this] { return !busy_; });
  // A supplied callback replaces the default one before any event is recorded; an empty one leaves
  // the default in place.
  if (services_.track) hooks_.track = services_.track;
  // Comes last because sync() touches nearly all the widgets created above.
  sync();
}

ImageSplitToolDialog::~ImageSplitToolDialog() = default;

// The tool records its enter event once more itself, after its first frame
// (the pane's card has recorded it on the click).
void ImageSplitToolDialog::paintEvent(QPaintEvent* event) {
  ToolDialogFrame::paintEvent(event);
  if (enterRecorded_) return;
  // Set before the timer is queued, so further paints cannot queue a second event.
  enterRecorded_ = true;
  // A zero timer runs once control is back in the event loop, after this paint. With this as
  // context, it is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (hooks_.track) hooks_.track(QStringLiteral("image_split_enter"), kSplitModule, {});
  });
}

void ImageSplitToolDialog::notice(InfoBarNotice::Severity severity, const QString& text) {
  if (hooks_.notify) hooks_.notify({severity, text, {}});
}

// Computes lines from the settings and the full photo size, then lets the hand-moved lists take
// part per axis. Without a photo there are no lines, and the preview shows none.
SplitLines ImageSplitToolDialog::effectiveLines() const {
  if (!raster_) return {};
  const SplitLines computed = splitComputeLines(settings_, raster_->image.width(), raster_->image.height());
  return splitEffectiveLines(computed, manualVertical_, manualHorizontal_);
}

// The single way to edit settings. Lines moved by hand were based on the old settings, so both
// lists are cleared first: after dragging a line, going from 3 strips to 4 starts from freshly
// computed positions.
void ImageSplitToolDialog::change(const std::function<void(SplitSettings&)>& edit) {
  if (busy_) return;
  manualVertical_.reset();
  manualHorizontal_.reset();
  edit(settings_);
  sync();
}

void ImageSplitToolDialog::setGridPreset(int tiles, int rows, int cols) {
  // Must be set before change(), because the sync() inside it reads gridPreset_ to mark the card.
  gridPreset_ = tiles;
  change([rows, cols](SplitSettings& s) {
    s.gridRows = rows;
    s.gridCols = cols;
  });
}

// Does not go through change(), which would clear the very lines being dragged. The computed lines
// for the axis are passed along with the manual list, and delta is a fraction of the width or
// height to match the length given.
void ImageSplitToolDialog::dragGuide(bool vertical, int index, double delta) {
  if (!raster_ || busy_) return;
  const int W = raster_->image.width(), H = raster_->image.height();
  const SplitLines computed = splitComputeLines(settings_, W, H);
  auto& manual = vertical ? manualVertical_ : manualHorizontal_;
  // The interface is refreshed only when the helper reports true.
  if (splitDragGuide(manual, vertical ? computed.vertical : computed.horizontal, index, delta, vertical ? W : H))
    sync();
}

// Screens the files, then loads the first one accepted. The returned future finishes only when
// that load has finished, so a caller can wait for the photo itself.
QFuture<void> ImageSplitToolDialog::takeFiles(const QStringList& files) {
  QPointer<ImageSplitToolDialog> self(this);
  // Shared holder for the inner load. It starts as a finished future, so if no file is accepted
  // the chain still completes.
  auto loaded = std::make_shared<QFuture<void>>(QtFuture::makeReadyFuture());
  return toolScreenPhotoFilesThen(this, files, hooks_.notify,
                                  [self, loaded](const QStringList& taken) {
                                    // busy_ is checked again because an export may have started
                                    // while the files were being screened.
                                    if (self && !self->busy_) *loaded = self->loadPath(taken.first());
                                  })
      .then(this, [loaded] { return *loaded; })
      .unwrap();
}

QFuture<void> ImageSplitToolDialog::loadPath(const QString& path) {
  QPointer<ImageSplitToolDialog> self(this);
  // Reading and decoding happen on the pool; the continuation has the dialog as context, so
  // widgets are touched on its own thread.
  return QtConcurrent::run(toolWorkPool(), splitReadAndDecode, path).then(this, [self, path](const SplitLoaded& loaded) {
    if (!self) return;
    // The photo shown stays; the user is told which file failed.
    if (!loaded.read || !loaded.raster) {
      self->notice(InfoBarNotice::Severity::Error,
                   (loaded.read ? QStringLiteral("无法解码图片 ") : QStringLiteral("无法读取图片 ")) + toolFileNameOf(path));
      return;
    }
    // A new shared object replaces the old one instead of changing it, so code still holding the
    // previous raster is not disturbed.
    self->raster_ = std::make_shared<const SplitRaster>(*loaded.raster);
    self->sourcePath_ = path;
    // Hand-moved lines belonged to the previous photo and must not carry over; the settings do.
    self->manualVertical_.reset();
    self->manualHorizontal_.reset();
    // The preview gets the reduced image with the full pixel size, so rulers and lines count real
    // photo pixels. sync() follows to send the lines for the new size.
    self->preview_->setPhoto(loaded.shown, loaded.raster->image.size(), path);
    self->sync();
  });
}

// All input checks come before the folder picker, so the user is not asked for a folder when the
// export cannot start.
QFuture<void> ImageSplitToolDialog::exportTiles() {
  if (busy_) return QtFuture::makeReadyFuture();
  if (!raster_ || sourcePath_.isEmpty()) {
    notice(InfoBarNotice::Severity::Error, QStringLiteral("请先打开一张图片"));
    return QtFuture::makeReadyFuture();
  }
  if (settings_.mode != SplitAxisMode::grid && settings_.kind == SplitKind::precise) {
    const auto px = splitParsePrecisePx(settings_.precisePx);
    // No parsed value and a value below 1 both stop the export, each with its own message. Grid
    // mode and equal strips skip this check because they do not use the field.
    if (!px || *px < 1) {
      notice(InfoBarNotice::Severity::Error, px ? QStringLiteral("像素值须为正整数") : QStringLiteral("请输入像素/张"));
      return QtFuture::makeReadyFuture();
    }
  }
  const QString folder = services_.pickFolder ? services_.pickFolder(this) : QString();
  // An empty folder ends the export quietly, before busy_ is set or the start event is recorded.
  if (folder.isEmpty()) return QtFuture::makeReadyFuture();
  if (hooks_.track) hooks_.track(QStringLiteral("image_split_task_start"), kSplitModule, {});
  // From here on every way out must clear busy_ and call sync(), or the dialog stays locked.
  busy_ = true;
  sync();
  const QList<QRect> tiles = splitTileRects(effectiveLines(), settings_.mode, raster_->image.width(),
                                            raster_->image.height());
  QPointer<ImageSplitToolDialog> self(this);
  // Copied by value so the final message can be shown even after the dialog is gone.
  const ToolRunHooks hooks = hooks_;
  if (tiles.isEmpty()) {
    notice(InfoBarNotice::Severity::Error, QStringLiteral("当前设置无法分割"));
    busy_ = false;
    sync();
    return QtFuture::makeReadyFuture();
  }
  QStringList names;
  const QString fileName = QFileInfo(sourcePath_).fileName();
  // Names run parallel to the tiles, with numbers starting at 1 like the badges in the preview.
  for (int i = 0; i < tiles.size(); ++i) names << splitTileFileName(fileName, i + 1);
  // The task holds its own reference, so the pixels stay alive until the last tile is written,
  // whatever happens to raster_.
  std::shared_ptr<const SplitRaster> raster = raster_;
  // Closing the dialog (Esc) does not stop the files still to be written,
  // and their message still shows.
  return QtConcurrent::run(toolWorkPool(), [raster, tiles, folder, names]() -> QString {
           // Exceptions are turned into text on the worker, so the continuation always gets a
           // string: empty for success, otherwise the message for the user.
           try {
             writeSplitTiles(*raster, tiles, folder, names);
             return {};
           } catch (...) {
             return formatUserFailure(QStringLiteral("无法写入分割图"), std::current_exception());
           }
         })
      .then(QCoreApplication::instance(), [self, hooks, count = int(tiles.size())](const QString& error) {
        // The application object is the context here, not the dialog, so this part runs even
        // without the dialog. Only the code after the self check may touch members.
        if (hooks.notify) {
          hooks.notify(error.isEmpty()
                           ? InfoBarNotice{InfoBarNotice::Severity::Success, QStringLiteral("已导出 %1 张").arg(count), {}}
                           : InfoBarNotice{InfoBarNotice::Severity::Error, QStringLiteral("导出失败: ") + error, {}, true});
        }
        // The finish event is recorded only on success, so a failed export leaves a start event
        // without a finish.
        if (error.isEmpty() && hooks.track) hooks.track(QStringLiteral("image_split_task_finish"), kSplitModule, {});
        if (!self) return;
        self->busy_ = false;
        self->sync();
      });
}

// Rebuilds the visible state from the members and can be called at any time after construction. It
// changes no setting, so repeated calls do no harm.
void ImageSplitToolDialog::sync() {
  const bool idle = !busy_;
  const bool grid = settings_.mode == SplitAxisMode::grid;
  workspace_->setCurrentIndex(raster_ ? 1 : 0);
  drop_->setEnabledForDrops(idle);
  for (int i = 0; i < tabs_.size(); ++i) {
    setToolSegmentSelected(tabs_[i], int(settings_.mode) == i);
    tabs_[i]->setEnabled(idle);
  }
  stripBox_->setVisible(!grid);
  gridBox_->setVisible(grid);
  const bool equal = settings_.kind == SplitKind::equal;
  equal_->setChecked(equal);
  preciseRadio_->setChecked(!equal);
  equalBox_->setVisible(equal);
  preciseBox_->setVisible(!equal);
  const bool vertical = settings_.mode == SplitAxisMode::vertical;
  for (int i = 0; i < countCards_.size(); ++i) {
    const int n = i + 2;
    // The drawing follows the mode: for 3 strips, vertical mode shows 3 columns in 1 row and the
    // other case 1 column in 3 rows.
    countCards_[i]->setDrawing(vertical ? n : 1, vertical ? 1 : n);
    countCards_[i]->setMarked(settings_.stripCount == n);
    countCards_[i]->setEnabled(idle);
  }
  countText_->setText(QStringLiteral("%1 张").arg(settings_.stripCount));
  countMinus_->setEnabled(idle && settings_.stripCount > 1);
  countPlus_->setEnabled(idle && settings_.stripCount < 99);
  // Writing the text back on every keystroke would move the cursor to the end, so it is set only
  // when it differs.
  if (precise_->text() != settings_.precisePx) precise_->setText(settings_.precisePx);
  precise_->setEnabled(idle);
  // Must list the tile counts in the order the constructor created the cards, since they are
  // matched by index.
  const int presetTiles[] = {4, 6, 9};
  for (int i = 0; i < presetCards_.size(); ++i) {
    presetCards_[i]->setMarked(gridPreset_ == presetTiles[i]);
    presetCards_[i]->setEnabled(idle);
  }
  rowsText_->setText(QStringLiteral("%1 行").arg(settings_.gridRows));
  colsText_->setText(QStringLiteral("%1 列").arg(settings_.gridCols));
  gridSteps_[0]->setEnabled(idle && settings_.gridRows > 1);
  gridSteps_[1]->setEnabled(idle && settings_.gridRows < 99);
  gridSteps_[2]->setEnabled(idle && settings_.gridCols > 1);
  gridSteps_[3]->setEnabled(idle && settings_.gridCols < 99);
  for (QPushButton* b : {equal_, preciseRadio_}) b->setEnabled(idle);
  syncToolRunButton(export_, busy_, QStringLiteral("导出"), QStringLiteral("导出中…"), idle);
  // idle doubles as the interactive flag, so starting an export also ends a drag in progress and
  // blocks new ones until the export is over.
  preview_->setLines(effectiveLines(), settings_.mode, idle);
  setCloseEnabled(idle);
}

}  // namespace zv
