/*
 * Lets the user style a transparent picture of the roster beside a live preview, then hands the
 * style to a callback that does the export. One style value is the shared state: the controls
 * write to it and call the rebuild, which brings the widgets back in line with it and orders a new
 * preview from a worker thread. Numbered requests keep a late render from replacing a newer one.
 * Export is possible only with seated faces, a font load that has succeeded and no export under
 * way. The style is read from storage at the start and written back when the dialog is destroyed,
 * whether or not anything was exported.
 */
#include "page/component/group_photo_roster/gpr_transparent_roster_export_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "controller/group_photo_roster/gpr_roster_export_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/flat_triple_switch.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/group_photo_roster/gpr_font_picker_field.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "service/errors/error_format.h"
#include "service/fonts/gpr_system_font_loader.h"
#include "storage/app_storage.h"
#include "storage/storage_keys.h"
#include "utils/exception_text.h"
#include "utils/worker_result_context.h"

namespace zv {

namespace {

constexpr int kGprTrPanelWidth = 268;
const char* const kGprTrSecondary = "color:rgba(255,255,255,0.5);";

QString gprTrErrorText(const std::exception_ptr& error) { return formatUserError(error); }

QLabel* gprTrSecondaryLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QString::fromLatin1(kGprTrSecondary));
  return l;
}

QPushButton* gprTrSwatch(QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setFixedSize(28, 20);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Style sheets take alpha as a fraction, so the stored 0 to 255 is divided: 128 is written as
// 0.502.
void gprTrPaintSwatch(QPushButton* swatch, QRgb colour) {
  swatch->setStyleSheet(QStringLiteral("QPushButton{border:1px solid rgba(255,255,255,0.3);border-radius:3px;"
                                       "background:rgba(%1,%2,%3,%4);}")
                            .arg(qRed(colour))
                            .arg(qGreen(colour))
                            .arg(qBlue(colour))
                            .arg(qAlpha(colour) / 255.0, 0, 'f', 3));
}

// A downward arrow over a tray, drawn for the confirm button.
QIcon gprTrDownloadIcon() {
  // 32 pixels at a ratio of 2 give a drawing area of 16 by 16 units, which the coordinates below
  // refer to.
  QPixmap pm(32, 32);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(8, 2.5), QPointF(8, 10.5));
  p.drawPolyline(QList<QPointF>{{4.5, 7.5}, {8, 11}, {11.5, 7.5}});
  p.drawPolyline(QList<QPointF>{{2.5, 11}, {2.5, 13.5}, {13.5, 13.5}, {13.5, 11}});
  return QIcon(pm);
}

QFrame* gprTrSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
  return line;
}

}  // namespace

// The order of the steps matters. The seated faces must be known before the widgets are built,
// since they decide between preview and placeholder; the rebuild needs the widgets to exist; and
// the font callbacks call the rebuild in their turn, so they are started last.
GprTransparentRosterExportDialog::GprTransparentRosterExportDialog(QList<GprGroupFace> faces,
                                                                   GprTransparentRosterConfirm onConfirm,
                                                                   DialogRoute* route, QWidget* parent)
    : QWidget(parent), faces_(std::move(faces)), onConfirm_(std::move(onConfirm)), route_(route) {
  setObjectName(QStringLiteral("gprTransparentRosterExportDialog"));
  for (const GprGroupFace& f : faces_) {
    // Faces without a row are left out of the layout, the preview and the size text. The full list
    // stays in faces_, where it feeds the preview's content key.
    if (f.gridRow) placed_.push_back({f.id, f.x, f.width, f.gridRow, f.matchedName});
  }
  try {
    style_ = GprTransparentRosterStyle::fromPersist(appStorage().read(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle)));
  } catch (...) {
    // A failed read does not stop the dialog: the style keeps its initial values and the message
    // is shown in the panel's error label.
    errorText_ = gprTrErrorText(std::current_exception());
  }
  build();
  rebuild();
  initFonts();
}

// An exception that left a destructor would end the program, so a failed save is only logged.
GprTransparentRosterExportDialog::~GprTransparentRosterExportDialog() {
  try {
    appStorage().write(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle), style_.toPersistMap());
  } catch (...) {
    qWarning().noquote() << QStringLiteral("透明名单样式未保存: ") + exceptionText(std::current_exception());
  }
}

// Takes up nearly all of the parent widget, and falls back to the layout's own hint when there is
// no parent.
QSize GprTransparentRosterExportDialog::sizeHint() const {
  if (!parentWidget()) return QWidget::sizeHint();
  const QSize around = parentWidget()->size();
  return QSize(int(around.width() * 0.96), int(around.height() * 0.94));
}

// Looks a slider up by its visible label and returns null if there is none. The first match wins,
// so labels have to stay unique across the panel.
CustomSlider* GprTransparentRosterExportDialog::slider(const QString& label) const {
  for (const SliderBinding& b : sliders_) {
    if (b.slider->config().label == label) return b.slider;
  }
  return nullptr;
}

void GprTransparentRosterExportDialog::setStyle(const GprTransparentRosterStyle& style) {
  style_ = style;
  rebuild();
}

// Goes through the same layout and pixel-size functions with the current style on each call, so
// the text follows every style change. Without seated faces there is no layout to measure and a
// dash is shown.
QString GprTransparentRosterExportDialog::sizeText() const {
  if (placed_.empty()) return QStringLiteral("—");
  const QSizeF px = gprTransparentRosterExportPngPixelSize(computeGprTransparentRosterLayout(placed_, style_), style_);
  return QStringLiteral("%1 × %2 px").arg(std::lround(px.width())).arg(std::lround(px.height()));
}

// Creates the slider and stores it with the functions that read and write its part of the style.
// Its value and change handler are not set here; the rebuild fills them in, so a slider does
// nothing to the style before the first rebuild.
CustomSlider* GprTransparentRosterExportDialog::addSlider(QVBoxLayout* layout, const QString& label, double min,
                                                          double max, int decimals,
                                                          std::function<double(const GprTransparentRosterStyle&)> get,
                                                          std::function<void(GprTransparentRosterStyle&, double)> set,
                                                          std::optional<double> doubleTapValue, bool bidirectional,
                                                          bool needsFaces) {
  CustomSliderConfig config;
  config.label = label;
  config.min = min;
  config.max = max;
  config.bidirectional = bidirectional;
  config.defaultValue = doubleTapValue;
  config.formatValue = [decimals](double v) { return QString::number(v, 'f', decimals); };
  auto* s = new CustomSlider(config);
  layout->addWidget(s);
  sliders_.push_back({s, std::move(get), std::move(set), needsFaces});
  return s;
}

// Creates the widgets and their connections once. Values, enabled states and most visibility are
// left to the rebuild, which therefore has to follow before the dialog is shown.
void GprTransparentRosterExportDialog::build() {
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#gprTransparentRosterExportDialog{background:#1F1F22;border-radius:10px;}"
                               "QLabel{color:white;} QCheckBox{color:white;}"));
  auto* root = columnLayout(this, {16, 12, 16, 16}, 12);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("导出透明图片"), this);
  QFont tf = title->font();
  tf.setPixelSize(16);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  header->addWidget(title);
  header->addStretch(1);
  confirm_ = new QPushButton(QStringLiteral("确认导出"), this);
  confirm_->setIcon(gprTrDownloadIcon());
  confirm_->setObjectName(QStringLiteral("gprTransparentConfirm"));
  confirm_->setStyleSheet(QStringLiteral("QPushButton{background:#00E64B;color:black;border-radius:6px;padding:6px 14px;}"
                                         "QPushButton:disabled{background:rgba(255,255,255,0.12);color:rgba(255,255,255,0.4);}"));
  connect(confirm_, &QPushButton::clicked, this, &GprTransparentRosterExportDialog::confirmExport);
  header->addWidget(confirm_);
  auto* close = new QPushButton(QStringLiteral("✕"), this);
  close->setObjectName(QStringLiteral("gprTransparentClose"));
  close->setFixedSize(32, 32);
  close->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;font-size:16px;}"));
  // Closes without a value, which the function that opened the dialog reports as no path.
  connect(close, &QPushButton::clicked, this, [this] {
    if (route_) route_->pop();
  });
  header->addWidget(close);
  root->addLayout(header);

  auto* body = new QHBoxLayout;
  body->setSpacing(16);
  root->addLayout(body, 1);

  // Preview column.
  auto* previewColumn = new QVBoxLayout;
  auto* toolbar = new QHBoxLayout;
  zoom_ = new QLabel(this);
  zoom_->setMinimumWidth(48);
  toolbar->addWidget(zoom_);
  fit_ = new QPushButton(QStringLiteral("合适"), this);
  connect(fit_, &QPushButton::clicked, this, [this] {
    if (viewport_) viewport_->fitToViewport();
  });
  toolbar->addWidget(fit_);
  toolbar->addStretch(1);
  size_ = gprTrSecondaryLabel(QString(), this);
  size_->setObjectName(QStringLiteral("gprTransparentSize"));
  toolbar->addWidget(size_);
  previewColumn->addLayout(toolbar);
  auto* area = new QWidget(this);
  area->setAttribute(Qt::WA_StyledBackground);
  area->setStyleSheet(QStringLiteral("background:black;"));
  auto* areaLayout = columnLayout(area, {0, 0, 0, 0});
  // The viewport exists only when there are seated faces, so code that uses it later has to test
  // the pointer first.
  if (!placed_.empty()) {
    viewport_ = new ZoomableViewport(area);
    viewport_->setPanEnabled(true);
    // Each hash seeds the next, so the key depends on the face ids and their order. The style has
    // no part in it, and the key stays the same while the user restyles the sheet.
    qsizetype key = 0;
    for (const GprGroupFace& f : faces_) key = qHashMulti(key, f.id);
    viewport_->setContentKey(QVariant::fromValue(qint64(key)));
    // Stretches the latest image over the whole content area. While a newer render is under way
    // the old image is thus shown at the new size, and nothing is drawn before the first one
    // arrives.
    viewport_->setContentPainter([this](QPainter& p, const QRectF&, double) {
      if (preview_.isNull()) return;
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(QPointF(0, 0), viewport_->contentSize()), preview_);
    });
    connect(viewport_, &ZoomableViewport::scaleChanged, this, &GprTransparentRosterExportDialog::onViewportScale);
    areaLayout->addWidget(viewport_);
  } else {
    noSeats_ = gprTrSecondaryLabel(QStringLiteral("无座次数据"), area);
    noSeats_->setAlignment(Qt::AlignCenter);
    areaLayout->addWidget(noSeats_);
  }
  previewColumn->addWidget(area, 1);
  body->addLayout(previewColumn, 1);

  // Style panel.
  auto* scroll = new QScrollArea(this);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Leaves room for the scroll bar beside the fixed-width panel, so the bar does not cover the
  // controls when it appears.
  scroll->setFixedWidth(kGprTrPanelWidth + 8 + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("gprTransparentPanel"));
  panel->setStyleSheet(QStringLiteral("#gprTransparentPanel{background:transparent;}"));
  auto* col = columnLayout(panel, {0, 0, 0, 0});
  panel->setFixedWidth(kGprTrPanelWidth);
  col->setSpacing(10);
  using S = GprTransparentRosterStyle;
  addSlider(col, QStringLiteral("行间距"), 0, 100, 0, [](const S& s) { return s.rowSpacing; },
            [](S& s, double v) { s.rowSpacing = v; }, std::nullopt, false, false);
  addSlider(col, QStringLiteral("列间距"), 0, 100, 0, [](const S& s) { return s.colSpacing; },
            [](S& s, double v) { s.colSpacing = v; }, std::nullopt, false, false);
  addSlider(col, QStringLiteral("字间距"), -8, 24, 1, [](const S& s) { return s.letterSpacing; },
            [](S& s, double v) { s.letterSpacing = v; }, std::nullopt, false, false);
  addSlider(col, QStringLiteral("字体大小"), 10, 64, 0, [](const S& s) { return s.fontSize; },
            [](S& s, double v) { s.fontSize = v; }, std::nullopt, false, false);
  // The weight passes through the same mapping when read and when written. A movement that maps to
  // the weight already held leaves the style equal, and the change handler then returns without a
  // rebuild.
  addSlider(col, QStringLiteral("字重"), 100, 900, 0,
            [](const S& s) { return double(gprTransparentRosterNameFontWeight(s.fontWeight)); },
            [](S& s, double v) { s.fontWeight = gprTransparentRosterNameFontWeight(v); }, std::nullopt, false, false);
  fontField_ = new GprFontPickerField([this](const QString& family) { onFontFamilyChanged(family); }, panel);
  col->addWidget(fontField_);
  error_ = new QLabel(panel);
  error_->setObjectName(QStringLiteral("gprTransparentFontError"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color:orange;"));
  col->addWidget(error_);
  auto* fontColourRow = new QHBoxLayout;
  fontColourRow->addWidget(gprTrSecondaryLabel(QStringLiteral("字体颜色"), panel));
  fontColourRow->addStretch(1);
  fontSwatch_ = gprTrSwatch(panel);
  fontSwatch_->setObjectName(QStringLiteral("gprTransparentFontColour"));
  connect(fontSwatch_, &QPushButton::clicked, this, [this] { pickColour(false); });
  fontColourRow->addWidget(fontSwatch_);
  col->addLayout(fontColourRow);
  shadowBox_ = new QCheckBox(QStringLiteral("字体阴影"), panel);
  connect(shadowBox_, &QCheckBox::toggled, this, [this](bool on) {
    // Does nothing when the style already agrees with the box, which saves a rebuild and a render.
    if (style_.shadowEnabled == on) return;
    style_.shadowEnabled = on;
    rebuild();
  });
  col->addWidget(shadowBox_);
  // The shadow controls share one parent, so the rebuild can hide or show them with a single call.
  shadowGroup_ = new QWidget(panel);
  auto* shadowCol = columnLayout(shadowGroup_, {0, 0, 0, 0}, 10);
  auto* shadowColourRow = new QHBoxLayout;
  shadowColourRow->addWidget(gprTrSecondaryLabel(QStringLiteral("阴影颜色"), shadowGroup_));
  shadowColourRow->addStretch(1);
  shadowSwatch_ = gprTrSwatch(shadowGroup_);
  shadowSwatch_->setObjectName(QStringLiteral("gprTransparentShadowColour"));
  connect(shadowSwatch_, &QPushButton::clicked, this, [this] { pickColour(true); });
  shadowColourRow->addWidget(shadowSwatch_);
  shadowCol->addLayout(shadowColourRow);
  addSlider(shadowCol, QStringLiteral("阴影模糊"), 0, 32, 1, [](const S& s) { return s.shadowBlur; },
            [](S& s, double v) { s.shadowBlur = v; }, 4.0, false, false);
  // The offsets run to both sides of zero, hence the bidirectional flag and a default of 0.
  addSlider(shadowCol, QStringLiteral("阴影偏移X"), -32, 32, 1, [](const S& s) { return s.shadowOffsetX; },
            [](S& s, double v) { s.shadowOffsetX = v; }, 0.0, true, false);
  addSlider(shadowCol, QStringLiteral("阴影偏移Y"), -32, 32, 1, [](const S& s) { return s.shadowOffsetY; },
            [](S& s, double v) { s.shadowOffsetY = v; }, 0.0, true, false);
  col->addWidget(shadowGroup_);
  col->addWidget(gprTrSeparator(panel));
  rowNumberBox_ = new QCheckBox(QStringLiteral("显示排号"), panel);
  connect(rowNumberBox_, &QCheckBox::toggled, this, [this](bool on) {
    if (style_.showRowNumber == on || placed_.empty()) return;
    style_.showRowNumber = on;
    rebuild();
  });
  col->addWidget(rowNumberBox_);
  rowNumberGroup_ = new QWidget(panel);
  auto* rowCol = columnLayout(rowNumberGroup_, {0, 0, 0, 0}, 10);
  rowCol->addWidget(gprTrSecondaryLabel(QStringLiteral("排号方向"), rowNumberGroup_));
  // An empty place for the direction switch. The rebuild creates the switch and may replace it
  // later, while this layout keeps its position in the panel.
  directionHolder_ = new QVBoxLayout;
  rowCol->addLayout(directionHolder_);
  // The last argument marks a slider that needs seated faces; without them the rebuild gives it no
  // change handler.
  addSlider(rowCol, QStringLiteral("排号字重"), 100, 900, 0,
            [](const S& s) { return double(gprTransparentRosterNameFontWeight(s.rowNumberFontWeight)); },
            [](S& s, double v) { s.rowNumberFontWeight = gprTransparentRosterNameFontWeight(v); }, std::nullopt, false,
            true);
  addSlider(rowCol, QStringLiteral("排号间距"), 0, 100, 0, [](const S& s) { return s.rowNumberColSpacing; },
            [](S& s, double v) { s.rowNumberColSpacing = v; }, std::nullopt, false, true);
  col->addWidget(rowNumberGroup_);
  col->addWidget(gprTrSeparator(panel));
  // The range matches the limits to which the rebuild clamps the padding when it works out the
  // preview size.
  addSlider(col, QStringLiteral("内边距"), 0, 120, 0, [](const S& s) { return s.sheetPadding; },
            [](S& s, double v) { s.sheetPadding = v; }, std::nullopt, false, false);
  col->addStretch(1);
  scroll->setWidget(panel);
  body->addWidget(scroll);
}

// Brings the widgets in line with the style and the loading flags, then sizes and orders the
// preview. Code that changes any of these calls it afterwards. It must run on the GUI thread, and
// each call starts a new render when there is a viewport.
void GprTransparentRosterExportDialog::rebuild() {
  const bool placed = !placed_.empty();
  for (SliderBinding& b : sliders_) {
    CustomSliderConfig config = b.slider->config();
    // The knob stays within the range; the style keeps what it holds until moved.
    config.value = std::clamp(b.get(style_), config.min, config.max);
    if (b.needsFaces && !placed) {
      config.onChanged = nullptr;
    } else {
      // The setter is copied into the handler, which outlives this loop and so must not refer to
      // the loop's binding.
      auto set = b.set;
      config.onChanged = [this, set](double v) {
        // The change is made on a copy first, so that a movement without effect can be recognised
        // and dropped.
        GprTransparentRosterStyle next = style_;
        set(next, v);
        if (next == style_) return;
        // A new weight needs its font loaded. Export is shut and the button redrawn before the
        // load starts, and stays shut until a load reports success. The false argument keeps the
        // user's zoom.
        const bool weightChanged = next.fontWeight != style_.fontWeight;
        style_ = next;
        if (weightChanged) {
          fontReady_ = false;
          rebuild();
          ensureCurrentFontLoaded(false);
        } else {
          rebuild();
        }
      };
    }
    b.slider->setConfig(config);
  }
  fontField_->setFamilies(families_);
  fontField_->setValue(style_.fontFamily);
  fontField_->setLoading(fontsLoading_);
  error_->setText(errorText_);
  error_->setVisible(!errorText_.isEmpty());
  gprTrPaintSwatch(fontSwatch_, style_.fontColor);
  gprTrPaintSwatch(shadowSwatch_, style_.shadowColor);
  {
    // Setting the box from code would emit the toggled signal; the blocker keeps that signal for
    // clicks by the user.
    const QSignalBlocker block(shadowBox_);
    shadowBox_->setChecked(style_.shadowEnabled);
  }
  shadowGroup_->setVisible(style_.shadowEnabled);
  {
    const QSignalBlocker block(rowNumberBox_);
    rowNumberBox_->setChecked(style_.showRowNumber);
  }
  rowNumberBox_->setEnabled(placed);
  rowNumberGroup_->setVisible(style_.showRowNumber);
  const int dir = int(style_.rowNumberDirection);
  // The switch is replaced, not updated, when its index or enabled state no longer fits.
  // deleteLater keeps the old one alive until control returns to the event loop, in case one of
  // its events is still being handled.
  if (!direction_ || direction_->selectedIndex() != dir || direction_->isEnabled() != placed) {
    if (direction_) direction_->deleteLater();
    direction_ = flatTripleSwitch({QStringLiteral("默认"), QStringLiteral("左起"), QStringLiteral("右起")},
                                  [this](int index) {
                                    if (placed_.empty()) return;
                                    style_.rowNumberDirection = GprTransparentRosterRowNumberDirection(index);
                                    // The rebuild may replace the very switch whose callback is
                                    // running, so it waits until that callback has returned.
                                    QTimer::singleShot(0, this, [this] { rebuild(); });
                                  },
                                  dir, placed, true);
    direction_->setEnabled(placed);
    directionHolder_->addWidget(direction_);
  }
  confirm_->setEnabled(!exporting_ && placed && fontReady_);
  confirm_->setText(exporting_ ? QStringLiteral("导出中…") : QStringLiteral("确认导出"));
  fit_->setEnabled(placed);
  zoom_->setText(zoomLabel_);
  size_->setText(sizeText());
  if (viewport_) {
    const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(placed_, style_);
    // The margin is added on both sides: a layout of 800 by 300 with a padding of 24 gives a
    // content size of 848 by 348.
    const double margin = std::clamp(style_.sheetPadding, 0.0, 120.0);
    viewport_->setContentSize(QSizeF(layout.width + 2 * margin, layout.height + 2 * margin));
    requestPreview();
  }
}

void GprTransparentRosterExportDialog::requestPreview() {
  // Every call takes the next number. If request 4 finishes after request 5 was made, its number
  // no longer matches and its image is dropped.
  const int request = ++previewRequest_;
  // Renders at the density of the screen: a zoom of 0.5 on a display with a ratio of 2 gives a
  // scale of 1. Ratios below 1 count as 1.
  const double scale = previewScale_ * std::max(devicePixelRatioF(), 1.0);
  // The worker gets copies of the faces and the style, so the user can go on changing the dialog's
  // own values while it draws.
  QFuture<QImage> rendered = QtConcurrent::run(
      [faces = placed_, style = style_, scale] { return gprRenderTransparentRosterPreview(faces, style, scale); });
  // The render ends on a worker: the dialog may be gone by then.
  QPointer<GprTransparentRosterExportDialog> self(this);
  rendered.then(workerResultContext(), [self, request](const QImage& image) {
    // A newer request supersedes this one.
    if (!self || request != self->previewRequest_) return;
    self->preview_ = image;
    // Records which request the visible image belongs to, before the signal tells listeners that
    // it has arrived.
    self->previewShown_ = request;
    if (self->viewport_) self->viewport_->update();
    emit self->previewRendered();
  });
}

void GprTransparentRosterExportDialog::onViewportScale(double scale) {
  const QString label = QStringLiteral("%1%").arg(std::lround(scale * 100));
  // Changes too small to matter are ignored while the label stays the same, so rounding noise does
  // not start a render. A scale of 0.333 is shown as 33%.
  if (std::abs(scale - previewScale_) <= 0.00001 && label == zoomLabel_) return;
  previewScale_ = scale;
  zoomLabel_ = label;
  zoom_->setText(zoomLabel_);
  // Zooming changes only the label and the sharpness of the image, not the style or the content
  // size, so a full rebuild is not needed.
  requestPreview();
}

// Fetches the list of font families in the background, then loads the font that the style names.
// If the list fails, the loading state still ends and the error is shown.
void GprTransparentRosterExportDialog::initFonts() {
  QPointer<GprTransparentRosterExportDialog> self(this);
  GprSystemFontLoader::listFamilies()
      .then(this,
            [self](const QStringList& families) {
              if (!self) return;
              self->families_ = sortGprFontFamiliesForPicker(families);
              self->fontsLoading_ = false;
              // Shows the list first, so the picker can be used while the font itself is still
              // loading.
              self->rebuild();
              self->ensureCurrentFontLoaded(true);
            })
      .onFailed(this, [self](const std::exception& e) {
        if (!self) return;
        self->fontsLoading_ = false;
        self->errorText_ = formatUserError(e);
        self->rebuild();
      });
}

// Asks for the font of the current style and returns at once. Success opens the export and clears
// the error text; failure shuts the export and shows the reason. fitViewport also fits the preview
// to its area after a success.
void GprTransparentRosterExportDialog::ensureCurrentFontLoaded(bool fitViewport) {
  QPointer<GprTransparentRosterExportDialog> self(this);
  gprEnsureExportFontLoaded(style_)
      .then(this,
            [self, fitViewport] {
              if (!self) return;
              self->fontReady_ = true;
              self->errorText_.clear();
              self->rebuild();
              if (fitViewport) {
                // The fit runs from the event loop and not inside this callback, after the rebuild
                // has set the new content size. The dialog may close in between, so both pointers
                // are tested again.
                QTimer::singleShot(0, self, [self] {
                  if (self && self->viewport_) self->viewport_->fitToViewport();
                });
              }
            })
      .onFailed(this, [self](const std::exception& e) {
        if (!self) return;
        self->fontReady_ = false;
        self->errorText_ = formatUserError(e);
        self->rebuild();
      });
}

// Shuts the export before the load starts, as a weight change does, but also asks for the preview
// to be fitted once the font is there.
void GprTransparentRosterExportDialog::onFontFamilyChanged(const QString& family) {
  style_.fontFamily = family;
  fontReady_ = false;
  rebuild();
  ensureCurrentFontLoaded(true);
}

void GprTransparentRosterExportDialog::confirmExport() {
  // The flag stops a second export while one is running. It is set before the callback is called,
  // and the rebuild disables the button and changes its text.
  if (exporting_ || !onConfirm_) return;
  exporting_ = true;
  rebuild();
  QPointer<GprTransparentRosterExportDialog> self(this);
  QFuture<std::optional<QString>> run;
  // The callback can throw before it returns a future. The flag has to be cleared then too, or the
  // button would stay disabled; the exception is passed on to the caller.
  try {
    run = onConfirm_(style_);
  } catch (...) {
    exporting_ = false;
    rebuild();
    throw;
  }
  run.then(this,
           [self](const std::optional<QString>& path) {
             if (!self) return;
             // With a path the dialog closes and hands it over, leaving the flag set so that no
             // second export can start on the way out. Without one, the dialog stays open and the
             // button works again.
             if (path && self->route_) {
               self->route_->pop(QVariant(*path));
               return;
             }
             self->exporting_ = false;
             self->rebuild();
           })
      .onFailed(this, [self](const std::exception& e) {
        // A failed export is logged and the dialog stays open with its style intact, so the user
        // can try again.
        qWarning().noquote() << QStringLiteral("透明名单导出失败: ") + QString::fromUtf8(e.what());
        if (!self) return;
        self->exporting_ = false;
        self->rebuild();
      });
}

void GprTransparentRosterExportDialog::pickColour(bool shadow) {
  auto* picker = new QColorDialog(QColor::fromRgba(shadow ? style_.shadowColor : style_.fontColor), this);
  picker->setWindowTitle(shadow ? QStringLiteral("阴影颜色") : QStringLiteral("字体颜色"));
  // Only the shadow may be translucent, so the alpha control is left out for the font colour.
  picker->setOption(QColorDialog::ShowAlphaChannel, shadow);
  picker->setOption(QColorDialog::DontUseNativeDialog);
  picker->setMaximumSize(shadow ? 650 : 614, 560);
  // Each click creates a new picker, which deletes itself when closed.
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<GprTransparentRosterExportDialog> self(this);
  connect(picker, &QColorDialog::colorSelected, this, [self, shadow](const QColor& c) {
    if (!self) return;
    // The font colour is stored with full alpha, whatever alpha the picked colour carries.
    const QRgb argb = gprArgbFromChannels(shadow ? c.alphaF() : 1.0, c.redF(), c.greenF(), c.blueF());
    if (shadow) {
      self->style_.shadowColor = argb;
    } else {
      self->style_.fontColor = argb;
    }
    self->rebuild();
  });
  // Returns at once; the choice arrives through the signal connected above, and a cancelled picker
  // changes nothing.
  picker->open();
}

QFuture<std::optional<QString>> showGprTransparentRosterExportDialog(QWidget* context, GprTransparentRosterConfirm onConfirm,
                                                                     QList<GprGroupFace> faces) {
  // The callback and the faces are captured by value, so they remain valid whenever the route
  // builds the dialog. The route is passed twice: as the object to close and as the parent widget.
  const std::function<QWidget*(DialogRoute*)> build = [onConfirm, faces](DialogRoute* route) {
    return new GprTransparentRosterExportDialog(faces, onConfirm, route, route);
  };
  return showMyDialog(context, build).then([](const std::optional<QVariant>& result) -> std::optional<QString> {
    // A dismissed dialog, a result that is not text and an empty path all come out as no value, so
    // a caller has one case to test for.
    if (!result || !result->canConvert<QString>()) return std::nullopt;
    const QString path = result->toString();
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
  });
}

std::function<QFuture<std::optional<QString>>(QWidget*, QList<GprGroupFace>)> gprTransparentRosterExportHook(
    GprRosterExportController* exports) {
  // The hook can be kept longer than the controller lives, so it holds a guarded pointer and tests
  // it at the moment of the export.
  QPointer<GprRosterExportController> guard(exports);
  return [guard](QWidget* context, QList<GprGroupFace> placed) {
    GprTransparentRosterConfirm confirm = [guard](const GprTransparentRosterStyle& style) {
      // Without a controller the export ends at once with no path, which the dialog treats like a
      // cancelled export: it stays open and enables its button again.
      if (!guard) return QtFuture::makeReadyFuture(std::optional<QString>());
      return guard->exportRosterTransparentPng(style);
    };
    return showGprTransparentRosterExportDialog(context, confirm, std::move(placed));
  };
}

}  // namespace zv

#include "moc_gpr_transparent_roster_export_dialog.cpp"
