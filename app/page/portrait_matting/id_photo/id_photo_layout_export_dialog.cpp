/*
 * Shows a dialog that arranges ID photos in a grid on print paper, previews one of them and hands
 * the chosen settings to an export callback. The controls send a changed copy of the settings to
 * setSettings(), which stores it and calls refresh(); refresh() writes the whole state back into
 * the widgets. The preview tile arrives asynchronously through loadTile(), and results of an
 * outdated load are dropped. The free function at the end reads the stored settings, opens the
 * dialog on a route and saves the settings when that route is popped.
 */
#include "page/portrait_matting/id_photo/id_photo_layout_export_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/hover_scroll_thumb.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/portrait_matting/id_photo/id_photo_layout_sheet_painter.h"
#include "page/portrait_matting/pm_photo_thumb.h"
#include "storage/storage_values.h"
#include "utils/data_errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zv {

namespace {

// Looks come from the dialog's one style sheet, selected by these marks:
// a style sheet of each widget's own would be parsed and polished apart.
void iplMarkSecondary(QWidget* w, bool secondary) {
  // A property that was not set reads as false, so marking a fresh widget false does nothing. The
  // return also spares refresh(), which calls this each time, a needless polish.
  if (w->property("secondary").toBool() == secondary) return;
  w->setProperty("secondary", secondary);
  // Qt does not match property selectors again when a property changes. Unpolishing and polishing
  // makes the new colour take effect.
  w->style()->unpolish(w);
  w->style()->polish(w);
}

QLabel* iplLabel(const QString& text, QWidget* parent, int size = 12, int weight = 400) {
  auto* l = new QLabel(text, parent);
  l->setFont(theme::font(size, weight));
  return l;
}

QString iplIntText(double v) { return QString::number(std::lround(v)); }

}  // namespace

// An initial index outside the list is pulled in: 9 with three items becomes 2. The inner max
// keeps the upper bound at 0 for an empty list, as std::clamp needs bounds in order. selected_
// reads items_, so items_ has to be declared before it.
IdPhotoLayoutExportDialog::IdPhotoLayoutExportDialog(QList<IdPhotoLayoutPreviewItem> items, int initialIndex,
                                                     IdPhotoLayoutSettings settings,
                                                     IdPhotoLayoutDialogCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      selected_(std::clamp(initialIndex, 0, std::max(0, int(items_.size()) - 1))),
      settings_(std::move(settings)),
      callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("idPhotoLayoutDialog"));
  // A QWidget subclass does not paint a style sheet's background unless this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "#idPhotoLayoutDialog { background: #202022; border-radius: 8px; }"
      " QLabel, QCheckBox, QRadioButton { color: white; }"
      " QLabel[secondary=\"true\"], QRadioButton[secondary=\"true\"] { color: rgba(255,255,255,140); }"
      " #idPhotoLayoutHeader { background: #2A2A2D; border-top-left-radius: 8px; border-top-right-radius: 8px; }"
      " #idPhotoLayoutClose { color: white; }"
      " #idPhotoLayoutViewport { background: black; }"
      " #idPhotoLayoutLoading { background: rgba(0,0,0,140); color: white; font-size: 14px; }"
      " QPushButton[stepper=\"true\"] { color: white; background: #333336; border: none; border-radius: 4px;"
      " font-size: 16px; padding: 0; }"
      " QPushButton[stepper=\"true\"]:hover { background: #3E3E42; }"
      " QPushButton[stepper=\"true\"]:disabled { color: rgba(255,255,255,60); background: #2A2A2D; }"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);

  // Header.
  auto* header = new QWidget(this);
  header->setFixedHeight(52);
  header->setObjectName(QStringLiteral("idPhotoLayoutHeader"));
  header->setAttribute(Qt::WA_StyledBackground);
  auto* headerRow = rowLayout(header, {20, 0, 8, 0}, 16);
  headerRow->addWidget(iplLabel(QStringLiteral("拼版导出"), header, 16, 600));
  preview_title_ = iplLabel(QString(), header);
  preview_title_->setObjectName(QStringLiteral("idPhotoLayoutPreviewTitle"));
  iplMarkSecondary(preview_title_, true);
  headerRow->addWidget(preview_title_);
  // Counts all items, since the export covers the list while the preview shows one photo.
  auto* count = iplLabel(QStringLiteral("导出 %1 张").arg(items_.size()), header);
  iplMarkSecondary(count, true);
  headerRow->addWidget(count);
  headerRow->addStretch(1);
  confirm_ = makeFilledButton(QStringLiteral("确认导出"), header, 13);
  confirm_->setObjectName(QStringLiteral("idPhotoLayoutConfirm"));
  // The download glyph in the text's colour, dimmed with it while disabled.
  QIcon download = windowGlyphIcon(WindowGlyph::download, 14, Qt::black);
  download.addPixmap(windowGlyphIcon(WindowGlyph::download, 14, QColor(255, 255, 255, 92)).pixmap(QSize(14, 14), 2.0),
                     QIcon::Disabled);
  confirm_->setIcon(download);
  confirm_->setIconSize(QSize(14, 14));
  confirm_->setFixedSize(110, 32);
  headerRow->addWidget(confirm_);
  auto* close = new QPushButton(header);
  close->setObjectName(QStringLiteral("idPhotoLayoutClose"));
  close->setFlat(true);
  close->setIcon(windowGlyphIcon(WindowGlyph::close, 14, Qt::white));
  close->setIconSize(QSize(14, 14));
  close->setFixedSize(36, 36);
  headerRow->addWidget(close);
  column->addWidget(header);

  auto* body = new QWidget(this);
  auto* bodyRow = rowLayout(body, {0, 0, 0, 0}, 0);

  // Thumbnails.
  auto* thumbs = new QScrollArea(body);
  thumbs->setObjectName(QStringLiteral("idPhotoLayoutThumbs"));
  thumbs->setFixedWidth(100);
  thumbs->setFrameShape(QFrame::NoFrame);
  thumbs->setWidgetResizable(true);
  thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* thumbsInner = new QWidget(thumbs);
  auto* thumbsColumn = columnLayout(thumbsInner, {10, 10, 10, 10}, 10);
  // The callback holds the index, and refresh() marks the current thumbnail by index too, so
  // thumbs_ and items_ must keep the same order and length.
  for (int i = 0; i < items_.size(); ++i) {
    auto* t = new PmPhotoThumb(items_[i].path, [this, i] { selectPhoto(i); }, {}, thumbsInner);
    t->setObjectName(QStringLiteral("idPhotoLayoutThumb_%1").arg(items_[i].imageId));
    thumbsColumn->addWidget(t);
    thumbs_ << t;
  }
  thumbsColumn->addStretch(1);
  thumbs->setWidget(thumbsInner);
  showScrollThumbOnlyOnHover(thumbs);
  bodyRow->addWidget(thumbs);

  // Centre: toolbar and the sheet.
  auto* centre = new QWidget(body);
  auto* centreColumn = columnLayout(centre, {0, 0, 0, 0}, 0);
  auto* bar = new QWidget(centre);
  bar->setFixedHeight(46);
  auto* barRow = rowLayout(bar, {16, 0, 16, 0});
  zoom_label_ = iplLabel(zoom_label_text_, bar);
  zoom_label_->setObjectName(QStringLiteral("idPhotoLayoutZoom"));
  auto* fit = makeStandardButton(QStringLiteral("合适"), bar, 12);
  fit->setFixedHeight(28);
  grid_hint_ = iplLabel(QString(), bar);
  grid_hint_->setObjectName(QStringLiteral("idPhotoLayoutHint"));
  iplMarkSecondary(grid_hint_, true);
  barRow->addWidget(zoom_label_);
  barRow->addSpacing(12);
  barRow->addWidget(fit);
  barRow->addStretch(1);
  barRow->addWidget(grid_hint_);
  centreColumn->addWidget(bar);
  viewport_ = new ZoomableViewport(centre);
  viewport_->setObjectName(QStringLiteral("idPhotoLayoutViewport"));
  // The painter reads geometry(), tile_ and settings_ when it runs and keeps no copy, so a change
  // of state needs a repaint to become visible, which refresh() requests.
  viewport_->setContentPainter([this](QPainter& p, const QRectF&, double) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintIdPhotoLayoutSheet(p, geometry(), tile_, settings_.cropLines);
  });
  centreColumn->addWidget(viewport_, 1);
  // The dimmer lies over the viewport outside any layout; refresh() gives it its size, raises it
  // and shows it while a tile loads.
  dimmer_ = new QLabel(QStringLiteral("正在生成预览..."), viewport_);
  dimmer_->setObjectName(QStringLiteral("idPhotoLayoutLoading"));
  static_cast<QLabel*>(dimmer_)->setAlignment(Qt::AlignCenter);
  dimmer_->setAttribute(Qt::WA_StyledBackground);
  bodyRow->addWidget(centre, 1);

  // Settings.
  auto* settingsScroll = new QScrollArea(body);
  settingsScroll->setObjectName(QStringLiteral("idPhotoLayoutSettings"));
  settingsScroll->setFixedWidth(280);
  settingsScroll->setFrameShape(QFrame::NoFrame);
  settingsScroll->setWidgetResizable(true);
  settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* settingsInner = new QWidget(settingsScroll);
  auto* settingsColumn = columnLayout(settingsInner, {16, 16, 16, 16}, 8);
  settingsScroll->setWidget(settingsInner);
  buildSettingsColumn(settingsColumn);
  bodyRow->addWidget(settingsScroll);
  column->addWidget(body, 1);

  connect(fit, &QPushButton::clicked, viewport_, &ZoomableViewport::fitToViewport);
  connect(close, &QPushButton::clicked, this, &IdPhotoLayoutExportDialog::closeRequested);
  connect(confirm_, &QPushButton::clicked, this, &IdPhotoLayoutExportDialog::confirmExport);
  connect(viewport_, &ZoomableViewport::scaleChanged, this, [this](double s) {
    const QString text = QString::number(std::lround(s * 100)) + QStringLiteral("%");
    // The scale can change in steps too small for the label: 0.501 and 0.504 both read "50%", and
    // the label is then left alone.
    if (text == zoom_label_text_) return;
    zoom_label_text_ = text;
    zoom_label_->setText(text);
  });
  // Fills the labels that were created empty and sets the controls, so it has to come after
  // buildSettingsColumn() and the creation of the viewport and dimmer.
  refresh();
  loadTile();
}

// The buttons and the paper box are connected through clicked and activated, which Qt emits for
// user actions and not for setChecked() or setCurrentIndex(). That lets refresh() set these
// controls without calling setSettings() again.
void IdPhotoLayoutExportDialog::buildSettingsColumn(QVBoxLayout* column) {
  // Works only when the layout is already installed on a widget, which then becomes the parent of
  // the controls.
  QWidget* parent = column->parentWidget();
  column->addWidget(iplLabel(QStringLiteral("单张规格（预览）"), parent, 13, 600));
  spec_line_ = iplLabel(QString(), parent);
  spec_line_->setObjectName(QStringLiteral("idPhotoLayoutSpecLine"));
  column->addWidget(spec_line_);
  spec_mm_ = iplLabel(QString(), parent, 11);
  iplMarkSecondary(spec_mm_, true);
  column->addWidget(spec_mm_);
  column->addSpacing(8);

  column->addWidget(iplLabel(QStringLiteral("相纸"), parent, 13, 600));
  paper_ = new QComboBox(parent);
  paper_->setObjectName(QStringLiteral("idPhotoLayoutPaper"));
  for (const IdPhotoPrintPaper& p : idPhotoPrintPapers()) {
    // The paper's id travels as item data, so settings depend neither on the row nor on the
    // visible text.
    paper_->addItem(p.label + QStringLiteral(" (") + p.sizeLabel() + QStringLiteral(")"), p.id);
  }
  column->addWidget(paper_);
  connect(paper_, &QComboBox::activated, this, [this](int i) {
    IdPhotoLayoutSettings s = settings_;
    s.paperId = paper_->itemData(i).toString();
    setSettings(s);
  });
  column->addSpacing(8);

  column->addWidget(iplLabel(QStringLiteral("方向"), parent, 13, 600));
  auto* orientation = new QWidget(parent);
  auto* orientationRow = rowLayout(orientation, {0, 0, 0, 0});
  portrait_ = new QRadioButton(QStringLiteral("纵向"), orientation);
  portrait_->setObjectName(QStringLiteral("idPhotoLayoutPortrait"));
  landscape_ = new QRadioButton(QStringLiteral("横向"), orientation);
  landscape_->setObjectName(QStringLiteral("idPhotoLayoutLandscape"));
  orientationRow->addWidget(portrait_);
  orientationRow->addWidget(landscape_);
  orientationRow->addStretch(1);
  column->addWidget(orientation);
  // Captures this alone, so the connections below can hold copies of it after the function has
  // returned.
  const auto orient = [this](IdPhotoLayoutOrientation o) {
    IdPhotoLayoutSettings s = settings_;
    s.orientation = o;
    setSettings(s);
  };
  connect(portrait_, &QRadioButton::clicked, this, [orient] { orient(IdPhotoLayoutOrientation::portrait); });
  connect(landscape_, &QRadioButton::clicked, this, [orient] { orient(IdPhotoLayoutOrientation::landscape); });

  auto_ = new QCheckBox(QStringLiteral("自动排列"), parent);
  auto_->setObjectName(QStringLiteral("idPhotoLayoutAuto"));
  column->addWidget(auto_);
  connect(auto_, &QCheckBox::clicked, this, [this](bool on) {
    IdPhotoLayoutSettings s = settings_;
    s.autoLayout = on;
    setSettings(s);
  });

  // Builds one row and stores its widgets in the members passed by reference. The pointer to
  // member tells which setting the row changes, so columns and rows share the code. This lambda
  // captures locals by reference and may be called only within this function.
  const auto stepper = [&](const QString& label, QLabel*& value, QPushButton*& minus, QPushButton*& plus,
                           const QString& name, int IdPhotoLayoutSettings::*field) {
    auto* row = new QWidget(parent);
    auto* h = rowLayout(row, {0, 0, 0, 0});
    h->addWidget(iplLabel(label, row));
    h->addStretch(1);
    const auto stepButton = [row](const QString& text) {
      auto* b = new QPushButton(text, row);
      b->setFixedSize(28, 28);
      b->setCursor(Qt::PointingHandCursor);
      // Matches the stepper rules in the dialog's style sheet. It is set before the button is
      // first shown, so no new polish is needed.
      b->setProperty("stepper", true);
      return b;
    };
    minus = stepButton(QStringLiteral("−"));
    minus->setObjectName(name + QStringLiteral("Minus"));
    value = iplLabel(QString(), row);
    value->setObjectName(name + QStringLiteral("Value"));
    value->setFixedWidth(36);
    value->setAlignment(Qt::AlignCenter);
    plus = stepButton(QStringLiteral("+"));
    plus->setObjectName(name + QStringLiteral("Plus"));
    h->addWidget(minus);
    h->addWidget(value);
    h->addWidget(plus);
    column->addWidget(row);
    // Outlives this function inside the connections, hence the captures by value.
    const auto step = [this, field](int delta) {
      // Steps start from the value shown, which is the automatic one until
      // the grid is manual.
      const IdPhotoLayoutSettings shown = settings_.withAutoLayoutFor(item().spec, idPhotoPrintPaperById(settings_.paperId));
      IdPhotoLayoutSettings s = settings_;
      // Stops at 1: from 4 a minus gives 3, from 1 it stays 1. At the upper end refresh() disables
      // the plus button.
      s.*field = std::max(1, shown.*field + delta);
      setSettings(s);
    };
    connect(minus, &QPushButton::clicked, this, [step] { step(-1); });
    connect(plus, &QPushButton::clicked, this, [step] { step(+1); });
  };
  stepper(QStringLiteral("列数"), cols_value_, cols_minus_, cols_plus_, QStringLiteral("idPhotoLayoutCols"),
          &IdPhotoLayoutSettings::cols);
  stepper(QStringLiteral("行数"), rows_value_, rows_minus_, rows_plus_, QStringLiteral("idPhotoLayoutRows"),
          &IdPhotoLayoutSettings::rows);

  rotate_ = new QCheckBox(QStringLiteral("旋转照片"), parent);
  rotate_->setObjectName(QStringLiteral("idPhotoLayoutRotate"));
  column->addWidget(rotate_);
  connect(rotate_, &QCheckBox::clicked, this, [this](bool on) {
    IdPhotoLayoutSettings s = settings_;
    s.photoRotated = on;
    setSettings(s);
  });
  column->addSpacing(8);

  // The order of this table must match values[] in refresh(), which pairs sliders and settings by
  // position.
  const struct {
    const char* label;
    const char* name;
    double max;
    double IdPhotoLayoutSettings::*field;
  } sliders[] = {{"水平间距", "idPhotoLayoutGapW", 120, &IdPhotoLayoutSettings::photoIntervalW},
                 {"垂直间距", "idPhotoLayoutGapH", 120, &IdPhotoLayoutSettings::photoIntervalH},
                 {"左右边距", "idPhotoLayoutMarginW", 200, &IdPhotoLayoutSettings::sidesIntervalW},
                 {"上下边距", "idPhotoLayoutMarginH", 200, &IdPhotoLayoutSettings::sidesIntervalH}};
  for (const auto& sl : sliders) {
    CustomSliderConfig config;
    config.label = QString::fromUtf8(sl.label);
    config.min = 0;
    config.max = sl.max;
    config.formatValue = iplIntText;
    // Copied because sl refers to a local array that is gone when the slider later calls
    // onChanged.
    const auto field = sl.field;
    config.onChanged = [this, field](double v) {
      IdPhotoLayoutSettings s = settings_;
      s.*field = v;
      setSettings(s);
    };
    auto* slider = new CustomSlider(config, parent);
    slider->setObjectName(QString::fromLatin1(sl.name));
    column->addWidget(slider);
    sliders_ << slider;
  }
  crop_lines_ = new QCheckBox(QStringLiteral("裁切参考线"), parent);
  crop_lines_->setObjectName(QStringLiteral("idPhotoLayoutCropLines"));
  column->addWidget(crop_lines_);
  connect(crop_lines_, &QCheckBox::clicked, this, [this](bool on) {
    IdPhotoLayoutSettings s = settings_;
    s.cropLines = on;
    setSettings(s);
  });
  column->addStretch(1);
}

// Ties the dialog's size to a share of the area's size. Calling it again first releases the former
// area, and a null area ends the following and leaves the size as it is. Fractions are cut: an
// area of 1010×710 gives 969×667.
void IdPhotoLayoutExportDialog::followShareOf(QWidget* area) {
  if (share_of_) share_of_->removeEventFilter(this);
  share_of_ = area;
  if (!area) return;
  area->installEventFilter(this);
  setFixedSize(int(area->width() * 0.96), int(area->height() * 0.94));
}

bool IdPhotoLayoutExportDialog::eventFilter(QObject* watched, QEvent* event) {
  // Before the area's own resize places the dialog by its size.
  if (watched == share_of_ && event->type() == QEvent::Resize) {
    // A resize event arrives after the widget has its new size, so width() and height() are
    // already current. The event is not consumed and still reaches the area.
    setFixedSize(int(share_of_->width() * 0.96), int(share_of_->height() * 0.94));
  }
  return QWidget::eventFilter(watched, event);
}

// Hides QWidget::geometry(): within this class geometry() is the layout of the sheet, and the
// widget's own rectangle needs the qualified name. It is computed afresh from settings_ and the
// selected photo, so there is no cached copy to go out of date.
IdPhotoLayoutGeometry IdPhotoLayoutExportDialog::geometry() const {
  const IdPhotoPrintPaper& paper = idPhotoPrintPaperById(settings_.paperId);
  return computeIdPhotoLayoutGeometry(paper, settings_.withAutoLayoutFor(item().spec, paper), item().spec);
}

void IdPhotoLayoutExportDialog::setSettings(IdPhotoLayoutSettings next) {
  // The grid is clamped for the selected photo's spec before refresh() shows it, so changes to
  // settings should come through here rather than assign settings_ directly.
  settings_ = next.withManualGridClampedFor(item().spec);
  refresh();
}

// Writes the state into the widgets and can be called at any time after construction. It uses two
// sets of settings: shown carries the automatic grid while that is on, whereas settings_ keeps
// what the user chose.
void IdPhotoLayoutExportDialog::refresh() {
  const IdPhotoSpec& spec = item().spec;
  const IdPhotoPrintPaper& paper = idPhotoPrintPaperById(settings_.paperId);
  const IdPhotoLayoutSettings shown = settings_.withAutoLayoutFor(spec, paper);
  const IdPhotoLayoutGeometry g = geometry();
  preview_title_->setText(QStringLiteral("预览 ") + spec.comboLabel());
  // Export needs a decoded tile, no load under way and no export running; whatever changes one of
  // these three flags has to call refresh().
  confirm_->setEnabled(!loading_tile_ && tile_ready_ && !exporting_);
  for (int i = 0; i < thumbs_.size(); ++i) static_cast<PmPhotoThumb*>(thumbs_[i])->setCurrent(i == selected_);
  // Papers store a short and a long side without a direction. A paper of 100 by 150 mm is 100 wide
  // in portrait and 150 wide in landscape.
  const bool portrait = settings_.orientation == IdPhotoLayoutOrientation::portrait;
  const double widthMm = portrait ? paper.shortSideMm : paper.longSideMm;
  const double heightMm = portrait ? paper.longSideMm : paper.shortSideMm;
  grid_hint_->setText(QStringLiteral("%1×%2 张/页 · %3×%4 px · %5×%6 mm · 300 DPI")
                          .arg(g.cols)
                          .arg(g.rows)
                          .arg(g.paperWidthPx)
                          .arg(g.paperHeightPx)
                          .arg(std::lround(widthMm))
                          .arg(std::lround(heightMm)));
  // The tile as the sheet prints it: a size in millimetres keeps them at the sheet's 300 DPI.
  const QSize tile = idPhotoSheetTileSize(spec);
  spec_line_->setText(QStringLiteral("%1×%2 px · 300 DPI").arg(tile.width()).arg(tile.height()));
  // A spec lacking either millimetre value hides the line instead of showing half a size.
  const bool mm = spec.widthMm && spec.heightMm;
  spec_mm_->setVisible(mm);
  if (mm) spec_mm_->setText(spec.sizeLabel());
  // findData() returns -1 for an id that is not in the list; the first row is chosen then.
  paper_->setCurrentIndex(std::max(0, paper_->findData(paper.id)));
  portrait_->setChecked(portrait);
  landscape_->setChecked(!portrait);
  iplMarkSecondary(portrait_, !portrait);
  iplMarkSecondary(landscape_, portrait);
  auto_->setChecked(settings_.autoLayout);
  const IdPhotoLayoutGridLimits limits =
      idPhotoLayoutGridLimits(IdPhotoLayoutSpace::of(paper, settings_, spec), settings_.photoRotated);
  // At least one column and one row are assumed even if the limits come out as 0, in line with the
  // lower bound of the steppers.
  const int maxCols = std::max(limits.maxCols, 1), maxRows = std::max(limits.maxRows, 1);
  const bool manual = !settings_.autoLayout;
  cols_value_->setText(QString::number(shown.cols));
  rows_value_->setText(QString::number(shown.rows));
  // The steppers work in manual mode alone. With a limit of 5 and 5 columns shown, plus is off and
  // minus is on.
  cols_minus_->setEnabled(manual && shown.cols > 1);
  cols_plus_->setEnabled(manual && shown.cols < maxCols);
  rows_minus_->setEnabled(manual && shown.rows > 1);
  rows_plus_->setEnabled(manual && shown.rows < maxRows);
  rotate_->setVisible(manual);
  rotate_->setChecked(settings_.photoRotated);
  // Same order as the slider table in buildSettingsColumn().
  const double values[] = {settings_.photoIntervalW, settings_.photoIntervalH, settings_.sidesIntervalW,
                           settings_.sidesIntervalH};
  for (int i = 0; i < sliders_.size(); ++i) {
    CustomSliderConfig c = sliders_[i]->config();
    // Clamps what the slider shows and leaves settings_ untouched: 250 against a maximum of 200
    // stands at 200. Starting from the slider's own config keeps its label, range and callback.
    c.value = std::clamp(values[i], c.min, c.max);
    sliders_[i]->setConfig(c);
  }
  crop_lines_->setChecked(settings_.cropLines);
  viewport_->setContentSize(QSizeF(g.paperWidthPx, g.paperHeightPx));
  // The key names the photo, the paper's size, the grid, the rotation and the crop lines. The
  // update() at the end asks for a repaint even when the key stays the same, as when the tile of
  // the same photo arrives.
  viewport_->setContentKey(QStringLiteral("%1_%2x%3_%4x%5_%6_%7")
                               .arg(item().imageId)
                               .arg(g.paperWidthPx)
                               .arg(g.paperHeightPx)
                               .arg(g.cols)
                               .arg(g.rows)
                               .arg(g.photoRotated)
                               .arg(settings_.cropLines));
  dimmer_->setGeometry(viewport_->rect());
  dimmer_->setVisible(loading_tile_);
  dimmer_->raise();
  viewport_->update();
}

void IdPhotoLayoutExportDialog::selectPhoto(int index) {
  // Clicking the current thumbnail does not reload it.
  if (index == selected_ || index < 0 || index >= items_.size()) return;
  // Has to change before the clamp below, because item() returns the selected photo and the grid
  // must suit the new spec.
  selected_ = index;
  // Dropping the old tile keeps the former photo from appearing in the new photo's grid.
  tile_ = QImage();
  tile_ready_ = false;
  // Set before refresh() so that the dimmer appears and export is blocked at once; loadTile() then
  // sees the flag and skips a second refresh.
  loading_tile_ = true;
  settings_ = settings_.withManualGridClampedFor(item().spec);
  refresh();
  loadTile();
}

void IdPhotoLayoutExportDialog::loadTile() {
  // Each load takes a new number, which outdates the ones before it.
  const int seq = ++tile_seq_;
  const qint64 id = item().imageId;
  if (!loading_tile_) {
    loading_tile_ = true;
    refresh();
  }
  QPointer<IdPhotoLayoutExportDialog> self(this);
  // Tests self first, as the other tests read through it. If load 4 finishes after load 5 has
  // begun, the numbers differ and its result is dropped.
  const auto stale = [self, seq, id] { return !self || seq != self->tile_seq_ || self->item().imageId != id; };
  // Ends the loading state without a tile: the dimmer goes, and confirm stays disabled until a
  // later load succeeds.
  const auto failed = [self, stale] {
    if (stale()) return;
    self->loading_tile_ = false;
    self->tile_ready_ = false;
    self->refresh();
  };
  // Without a loader the attempt ends as a failure right here, so the dimmer does not stay up.
  if (!callbacks_.loadTile) {
    failed();
    return;
  }
  // The first step returns a future of its own, which unwrap() flattens, so the second step
  // receives the decoded image. Passing this as context runs both steps in the dialog's thread,
  // where widgets may be touched. An exception from the loader or the decoding skips to
  // onFailed().
  callbacks_.loadTile(item())
      .then(this,
            [stale](const QByteArray& jpeg) {
              // An empty image saves the decoding of an outdated tile; the next step tests stale()
              // again and discards it.
              if (stale()) return QtFuture::makeReadyFuture(QImage());
              // Decoded off the interface thread.
              return QtConcurrent::run([jpeg] { return jpeg.isEmpty() ? QImage() : QImage::fromData(jpeg); });
            })
      .unwrap()
      .then(this,
            [self, stale](const QImage& image) {
              if (stale()) return;
              self->tile_ = image;
              self->tile_ready_ = !image.isNull();
              // loading_tile_ is still true here, so the dimmer stays up and confirm stays
              // disabled while the sheet is fitted.
              self->refresh();
              // Fitting waits for one turn of the event loop and lifting the dimmer for another,
              // so the sheet is uncovered after it has been fitted. Another photo may be selected
              // between the turns, hence the test in each.
              QMetaObject::invokeMethod(self, [self, stale] {
                if (stale()) return;
                self->viewport_->fitToViewport();
                QMetaObject::invokeMethod(self, [self, stale] {
                  if (stale()) return;
                  self->loading_tile_ = false;
                  self->refresh();
                }, Qt::QueuedConnection);
              }, Qt::QueuedConnection);
            })
      .onFailed(this, [failed](const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[PortraitMatting] 拼版预览瓦片失败: ") + errorText(e);
        // Tests stale() itself, so a late failure does not end the loading state of a newer
        // request.
        failed();
      });
}

void IdPhotoLayoutExportDialog::confirmExport() {
  // The button is disabled in this state, so this answers calls that come by another way.
  if (!tile_ready_) {
    ViewUtil::showInfoBar({.title = QStringLiteral("证件照渲染失败，请稍后重试"),
                           .severity = InfoBarSeverity::warning,
                           .context = QPointer<QWidget>(this)});
    return;
  }
  // One export at a time; a missing callback makes this a silent no-op.
  if (exporting_ || !callbacks_.onExport) return;
  exporting_ = true;
  refresh();
  QPointer<IdPhotoLayoutExportDialog> self(this);
  // Runs after success and after failure. Were it skipped on one path, exporting_ would stay true
  // and confirm would remain disabled. The export may outlast the dialog, hence the guarded
  // pointer.
  const auto done = [self] {
    if (!self) return;
    self->exporting_ = false;
    self->refresh();
  };
  // The callback receives the settings alone, not the selected photo.
  callbacks_.onExport(settings_).then(this, done).onFailed(this, [done](const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PortraitMatting] 拼版导出失败: ") + errorText(e);
    done();
  });
}

// The returned future finishes when the dialog's own future does, or at once when there is nothing
// to show or no context.
QFuture<void> showIdPhotoLayoutExportDialog(QWidget* context, int initialIndex, QList<IdPhotoLayoutPreviewItem> items,
                                            IdPhotoLayoutDialogCallbacks callbacks) {
  if (items.isEmpty() || !context) return QtFuture::makeReadyFuture();
  std::optional<QJsonObject> stored = storage_values::pmIdPhotoLayoutSettings();  // throws before initAppStorage
  IdPhotoLayoutSettings settings;
  // Only StateError is caught here; settings then keeps its default values.
  try {
    settings = IdPhotoLayoutSettings::fromPersistMap(stored);
  } catch (const StateError& e) {
    // A damaged record of older settings is no reason to refuse the dialog.
    qWarning().noquote() << QStringLiteral("[PortraitMatting] 拼版设置读取失败，使用默认值: ") + errorText(e);
  }
  DialogOptions options;
  // A click beside the dialog does not close it, so settings under work are not lost by accident.
  options.barrierDismissible = false;
  return showMyDialog(
             context,
             [&](DialogRoute* route) -> QWidget* {
               // The builder reads the locals of this function by reference, so showMyDialog() has
               // to call it before it returns.
               auto* d = new IdPhotoLayoutExportDialog(items, initialIndex, settings, callbacks, route);
               d->followShareOf(route);
               // The dialog just emits closeRequested; popping is left to the route, reached
               // through a guarded pointer in case it is already gone.
               QPointer<DialogRoute> r(route);
               QObject::connect(d, &IdPhotoLayoutExportDialog::closeRequested, route, [r] {
                 if (r) r->pop();
               });
               // Saving hangs on the pop and not on the export, so settings are kept even if
               // nothing was exported. With d as context the connection ends with the dialog.
               QObject::connect(route, &DialogRoute::popped, d, [d] {
                 // Qt does not support exceptions leaving a slot, so a failed write is logged and
                 // the dialog still closes.
                 try {
                   storage_values::writePmIdPhotoLayoutSettings(d->settings().toPersistMap());
                 } catch (const std::exception& e) {
                   qWarning().noquote() << QStringLiteral("[PortraitMatting] 拼版设置保存失败: ") + errorText(e);
                 }
               });
               return d;
             },
             options)
      .then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_id_photo_layout_export_dialog.cpp"
