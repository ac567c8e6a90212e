/*
 * Builds the crop panel's widgets and keeps them in step with a working copy, model_. A user
 * action runs through edit(), which changes the model, redraws with refresh(), and then sends a
 * "panel" crop event on the bus if the change asks for one. Crop events from other sources come
 * back through onCropRectUpdate() and take the same path. setInputs() replaces the working copy
 * from the committed state, while confirm passes the model's result to the callback given at
 * construction. refresh() touches widgets from both section bodies, so they must be built before
 * it first runs.
 */
#include "page/portrait_retouch/panels/crop/pr_crop_tool_view.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"

namespace zv {

namespace {

constexpr double kAngleLimit = 45;
constexpr int kButtonSize = 30;
constexpr int kFieldHeight = 36;

// These keys must match the ones expanded_ starts with in the header, because refresh() reads a
// key that is missing from the map as a closed section.
const QString kCropKey = QStringLiteral("crop");
const QString kRotateKey = QStringLiteral("rotate");

// Gives draw a painter in logical units on a transparent pixmap with twice the pixels. A size of
// 14 makes a 28 by 28 pixel image, yet the drawing code still works in 0 to 14. draw runs before
// this returns, so its lambdas may capture locals by reference.
QPixmap glyphPixmap(double size, const std::function<void(QPainter&)>& draw) {
  const qreal dpr = 2;
  QPixmap pixmap(QSize(qCeil(size * dpr), qCeil(size * dpr)));
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pixmap;
}

// A quarter-turn arrow: a three-quarter ring with its head at the turn's end.
QIcon turnIcon(bool clockwise) {
  constexpr double s = 14;
  return QIcon(glyphPixmap(s, [clockwise](QPainter& p) {
    const QColor color = theme::white(0.7);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(2.5, 3, 9, 9);
    // The anticlockwise icon is the same drawing mirrored: x becomes 14 - x, so both arrows share
    // one set of coordinates.
    if (!clockwise) {
      p.translate(s, 0);
      p.scale(-1, 1);
    }
    // From the left side over the top to the right side, clockwise.
    p.drawArc(ring, 180 * 16, -250 * 16);
    QPainterPath head;
    // The arc starts at 180 degrees and sweeps -250, so it ends at -70 degrees. Painter y grows
    // downwards, hence the minus before the sine: with centre (7, 7.5) and radius 4.5 the end lies
    // near (8.5, 11.7), at the lower right, and the head is placed around it.
    const QPointF end(ring.center().x() + 4.5 * std::cos(-70 * M_PI / 180),
                      ring.center().y() - 4.5 * std::sin(-70 * M_PI / 180));
    head.moveTo(end + QPointF(-3.2, 0.2));
    head.lineTo(end + QPointF(0.6, -2.4));
    head.lineTo(end + QPointF(0.8, 1.8));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
  }));
}

// Two chain links, joined while the ratio is locked, apart while not.
QIcon lockIcon(bool locked, double opacity) {
  constexpr double s = 16;
  return QIcon(glyphPixmap(s, [locked, opacity](QPainter& p) {
    p.setPen(QPen(theme::white(opacity), 1.4));
    p.setBrush(Qt::NoBrush);
    p.translate(s / 2, s / 2);
    p.rotate(-45);
    // Locked, the links span -6.5 to 0.5 and -0.5 to 6.5 and overlap by 1. Unlocked, each moves
    // 1.8 outwards, to -8.3 to -1.3 and 1.3 to 8.3, which leaves a gap of 2.6 between them.
    const double gap = locked ? 0 : 1.8;
    p.drawRoundedRect(QRectF(-6.5 - gap, -2.5, 7, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(-0.5 + gap, -2.5, 7, 5), 2.5, 2.5);
    if (locked) p.drawLine(QPointF(-2.5, 0), QPointF(2.5, 0));
  }));
}

// An icon of the set in white, dimmed.
QIcon dimmedIcon(IconNames name, double size) {
  const QPixmap white = IconFont::pixmap(name, QStringLiteral("#FFFFFF"), size, 2);
  return QIcon(glyphPixmap(size, [&white, size](QPainter& p) {
    p.setOpacity(0.7);
    // The source rectangle is in the pixmap's own pixels and the target in logical units, so the
    // double-resolution glyph lands at its intended size.
    p.drawPixmap(QRectF(0, 0, size, size), white, QRectF(white.rect()));
  }));
}

// The drop-down of the aspect presets, with a chevron at its right end.
class AspectBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints the box and its text first, so that the chevron lies on top.
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::white(0.6), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The chevron reaches from 20 to 12 pixels off the right edge, inside the 24 pixel drop-down
    // area set by the style sheet in buildCropBody().
    const QPointF c(width() - 16, height() / 2.0);
    p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
  }
};

QToolButton* squareButton(const QIcon& icon, double iconSize, const QString& tooltip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(icon);
  b->setIconSize(QSize(int(iconSize), int(iconSize)));
  b->setToolTip(tooltip);
  b->setFixedSize(kButtonSize, kButtonSize);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,15);border:none;border-radius:4px;}"
                                  "QToolButton:hover{background:rgba(255,255,255,31);}"));
  return b;
}

// Returns the line edit for reading and signals, and hands back through frameOut the rounded frame
// around it. The frame is what belongs in the row's layout; frameOut must not be null.
QLineEdit* sizeField(const QString& prefix, QWidget* parent, QWidget** frameOut) {
  auto* frame = new QWidget(parent);
  frame->setObjectName(QStringLiteral("prCropSizeField"));
  frame->setFixedHeight(kFieldHeight);
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setStyleSheet(QStringLiteral("#prCropSizeField{background:rgba(255,255,255,15);border-radius:4px;}"));
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(10, 0, 6, 0);
  row->setSpacing(6);
  auto* label = new QLabel(prefix, frame);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px; background: transparent;"));
  row->addWidget(label);
  auto* field = new QLineEdit(frame);
  // The pattern also matches empty text, so Enter in an emptied field still emits returnPressed
  // and the model gets to see the empty string.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  field->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:transparent;border:none;font-size:13px;}"));
  row->addWidget(field, 1);
  *frameOut = frame;
  return field;
}

}  // namespace

// Builds both sections inside a scroll area and keeps the button bar below it, so cancel and
// confirm stay in place while the sections scroll.
PrCropToolView::PrCropToolView(std::function<void(const CropConfirmResult&)> onConfirm,
                               std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), on_confirm_(std::move(onConfirm)), on_cancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("prCropToolView"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  scroll_ = new PrHoverScrollArea(this);
  scroll_->setObjectName(QStringLiteral("prCropScroll"));
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("prCropColumn"));
  column->setStyleSheet(QStringLiteral("#prCropColumn{background:transparent;}"));
  auto* cv = new QVBoxLayout(column);
  cv->setContentsMargins(0, 0, 0, 0);
  cv->setSpacing(0);
  // The section callbacks hold a QPointer instead of this, so one that runs after the panel is
  // gone does nothing.
  QPointer<PrCropToolView> self(this);
  auto rebuild = [self] {
    if (self) self->refresh();
  };
  crop_header_ = buildPrSectionHeaderFromMap(expanded_, kCropKey, rebuild, {}, QStringLiteral("裁剪"));
  crop_body_ = buildPrSectionBody(buildCropBody(), true);
  rotate_header_ = buildPrSectionHeaderFromMap(expanded_, kRotateKey, rebuild, {}, QStringLiteral("旋转"));
  rotate_body_ = buildPrSectionBody(buildRotateBody(), true);
  cv->addWidget(crop_header_);
  cv->addWidget(crop_body_);
  cv->addWidget(buildPrSectionDivider());
  cv->addWidget(rotate_header_);
  cv->addWidget(rotate_body_);
  cv->addStretch(1);
  scroll_->setWidget(column);
  v->addWidget(scroll_, 1);
  v->addWidget(buildPrSectionDivider());
  v->addWidget(buildButtonBar());

  // This callback captures this directly, so the handle has to be kept for the destructor to
  // unsubscribe with.
  listener_ = bus().on(QString::fromLatin1(events::kPrCropRectUpdate),
                       [this](const std::any& payload) { onCropRectUpdate(payload); });
  // Comes last because it uses the headers, bodies, fields and slider slot made above; it also
  // creates the angle slider.
  refresh();
}

// Unsubscribes first, so no bus event can reach a panel that is being destroyed.
PrCropToolView::~PrCropToolView() {
  bus().off(QString::fromLatin1(events::kPrCropRectUpdate), listener_);
  // The child widgets are deleted later, by the QWidget base, when model_ no longer exists.
  // Without the filters, a focus change during that teardown cannot submit a field to it.
  for (QObject* watched : {static_cast<QObject*>(width_), static_cast<QObject*>(height_), static_cast<QObject*>(lock_)})
    watched->removeEventFilter(this);
}

QWidget* PrCropToolView::buildCropBody() {
  auto* body = new QWidget;
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(15);
  aspect_ = new AspectBox(body);
  aspect_->setObjectName(QStringLiteral("prCropAspect"));
  aspect_->setFixedHeight(kFieldHeight);
  // Items are added in the order of the enum's values, because both the handler below and
  // refresh() use the value itself as the item index.
  for (int i = 0; i < kCropAspectPresetCount; ++i) aspect_->addItem(cropAspectPresetLabel(CropAspectPreset(i)));
  aspect_->setStyleSheet(QStringLiteral(
      "QComboBox{color:white;background:rgba(255,255,255,15);border:none;border-radius:4px;padding:0 10px;"
      "font-size:13px;}"
      "QComboBox::drop-down{border:none;width:24px;}"
      "QComboBox QAbstractItemView{color:white;background:#2B2B2E;selection-background-color:rgba(255,255,255,31);}"));
  // activated fires for a choice by the user and not for setCurrentIndex(), so refresh() can
  // update the box without starting another edit.
  connect(aspect_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= kCropAspectPresetCount) return;
    edit([this, index] { return model_.choosePreset(CropAspectPreset(index)); });
  });
  v->addWidget(aspect_);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  QWidget* widthFrame = nullptr;
  QWidget* heightFrame = nullptr;
  width_ = sizeField(QStringLiteral("宽"), body, &widthFrame);
  width_->setObjectName(QStringLiteral("prCropWidth"));
  height_ = sizeField(QStringLiteral("高"), body, &heightFrame);
  height_->setObjectName(QStringLiteral("prCropHeight"));
  lock_ = new QToolButton(body);
  lock_->setObjectName(QStringLiteral("prCropRatioLock"));
  lock_->setAutoRaise(true);
  lock_->setCursor(Qt::PointingHandCursor);
  lock_->setFixedSize(24, kFieldHeight);
  lock_->setIconSize(QSize(16, 16));
  lock_->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;}"));
  lock_->installEventFilter(this);
  // Toggling the lock bypasses edit(): it redraws the panel but sends no crop event.
  connect(lock_, &QToolButton::clicked, this, [this] {
    model_.toggleRatioLock();
    refresh();
  });
  // Enter submits the text here, and eventFilter() does so when the field loses focus.
  connect(width_, &QLineEdit::returnPressed, this, [this] { edit([this] { return model_.submitWidth(width_->text()); }); });
  connect(height_, &QLineEdit::returnPressed, this,
          [this] { edit([this] { return model_.submitHeight(height_->text()); }); });
  width_->installEventFilter(this);
  height_->installEventFilter(this);
  row->addWidget(widthFrame, 1);
  row->addWidget(lock_);
  row->addWidget(heightFrame, 1);
  v->addLayout(row);
  return body;
}

QWidget* PrCropToolView::buildRotateBody() {
  auto* body = new QWidget;
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(15);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  turn_buttons_[0] = squareButton(turnIcon(false), 14, QStringLiteral("逆时针90°"), body);
  turn_buttons_[1] = squareButton(turnIcon(true), 14, QStringLiteral("顺时针90°"), body);
  turn_buttons_[2] =
      squareButton(dimmedIcon(IconNames::zuoyoufanzhuan_huaban_1, 18), 18, QStringLiteral("水平翻转"), body);
  turn_buttons_[3] =
      squareButton(dimmedIcon(IconNames::chuizhifanzhuan_huaban_1, 18), 18, QStringLiteral("垂直翻转"), body);
  // The order matches turn_buttons_, since the loop pairs them by index. Each connection stores
  // its own copy of its action, as this array ends with the function.
  const std::function<bool()> actions[4] = {[this] { return model_.rotateLeft(); },
                                            [this] { return model_.rotateRight(); },
                                            [this] { return model_.flipHorizontal(); },
                                            [this] { return model_.flipVertical(); }};
  for (int i = 0; i < 4; ++i) {
    connect(turn_buttons_[i], &QToolButton::clicked, this, [this, action = actions[i]] { edit(action); });
    // Stretches go between the buttons and not outside them, so the first and last sit at the
    // row's edges.
    if (i > 0) row->addStretch(1);
    row->addWidget(turn_buttons_[i]);
  }
  v->addLayout(row);
  // Stays empty here; rebuildSliderIfNeeded() puts the slider in and can later replace it without
  // touching the rest of the body.
  slider_slot_ = new QVBoxLayout;
  slider_slot_->setContentsMargins(0, 0, 0, 0);
  v->addLayout(slider_slot_);
  return body;
}

QWidget* PrCropToolView::buildButtonBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(15, 15, 15, 15);
  row->setSpacing(10);
  cancel_ = makeStandardButton(QStringLiteral("取消"), bar, 13);
  cancel_->setObjectName(QStringLiteral("prCropCancel"));
  confirm_ = makeFilledButton(QStringLiteral("确认"), bar, 13);
  confirm_->setObjectName(QStringLiteral("prCropConfirm"));
  for (QPushButton* b : {cancel_, confirm_}) {
    b->setFixedHeight(30);
    row->addWidget(b, 1);
  }
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (on_cancel_) on_cancel_();
  });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The result is read from the model at the click, so it includes edits made up to then.
    if (on_confirm_) on_confirm_(model_.confirmResult());
  });
  return bar;
}

void PrCropToolView::setInputs(const PrAdjustState& state, int imageWidth, int imageHeight, bool reload) {
  const PrCropTransform crop = PrCropTransform::of(state);
  // The comparison is with the last committed crop, not the working copy, so repeated inputs keep
  // unconfirmed edits. With a committed angle of 0 and 10 set in the panel, another call with
  // angle 0 leaves the 10 alone unless reload is true.
  const bool differs =
      !has_inputs_ || !(crop == input_crop_) || imageWidth != model_.imageWidth() || imageHeight != model_.imageHeight();
  if (!differs && !reload) return;
  has_inputs_ = true;
  // Must be stored before refresh(), which derives the slider's key from it.
  input_crop_ = crop;
  model_.load(state, imageWidth, imageHeight);
  refresh();
}

void PrCropToolView::edit(const std::function<bool()>& change) {
  // The result of change says whether others must hear of the edit. The redraw happens either way,
  // so input the model turned down can be put right in the widgets too.
  const bool send = change();
  refresh();
  if (send) emitCropUpdate();
}

void PrCropToolView::emitCropUpdate() {
  PrCropRectEvent event;
  event.crop = model_.crop();
  // The panel listens to the same event it sends. This source name is how onCropRectUpdate()
  // recognises its own events, and without it an update would be fed back into the model.
  event.source = QStringLiteral("panel");
  bus().emitEvent(QString::fromLatin1(events::kPrCropRectUpdate), prEventPayload(event));
}

void PrCropToolView::onCropRectUpdate(const std::any& payload) {
  const auto* event = prEventPayload<PrCropRectEvent>(payload);
  // A payload that yields no PrCropRectEvent is ignored, as are the panel's own updates.
  if (!event || event->source == QStringLiteral("panel")) return;
  const PrCropRectEvent copy = *event;
  // Going through edit() lets the panel answer: if takeUpdate() returns true, the resulting crop
  // goes out again as a "panel" event.
  edit([this, copy] { return model_.takeUpdate(copy); });
}

// Brings the widgets in line with model_ and expanded_. It sends no crop event itself, so it can
// run after any change, including a section being opened or closed.
void PrCropToolView::refresh() {
  QPointer<PrCropToolView> self(this);
  auto resetRect = [self] {
    if (self) self->edit([self] { return self->model_.resetCropRect(); });
  };
  auto resetTransform = [self] {
    if (self) self->edit([self] { return self->model_.resetTransform(); });
  };
  const bool cropOpen = expanded_.value(kCropKey, false);
  const bool rotateOpen = expanded_.value(kRotateKey, false);
  crop_header_->setExpanded(cropOpen);
  // The header gets a reset callback only while there is something to reset, so this has to be set
  // again after each edit.
  crop_header_->setReset(model_.isCropRectModified() ? std::function<void()>(resetRect) : nullptr, false);
  rotate_header_->setExpanded(rotateOpen);
  rotate_header_->setReset(model_.isTransformModified() ? std::function<void()>(resetTransform) : nullptr, false);
  crop_body_->setOpen(cropOpen);
  rotate_body_->setOpen(rotateOpen);

  aspect_->setCurrentIndex(int(model_.aspectPreset()));
  // The fields are rewritten only when the model has new text for them. Otherwise a refresh for
  // another reason, such as opening a section, would wipe out digits the user is still typing.
  if (shown_text_revision_ != model_.textRevision()) {
    shown_text_revision_ = model_.textRevision();
    width_->setText(model_.widthText());
    height_->setText(model_.heightText());
  }
  // A refresh can happen under the pointer, for instance right after a click on the lock, so the
  // hover brightness is worked out here as well as in eventFilter().
  lock_->setIcon(lockIcon(model_.ratioLocked(), lock_->underMouse() ? 1.0 : 0.5));
  lock_->setToolTip(model_.ratioLocked() ? QStringLiteral("已锁定比例") : QStringLiteral("未锁定比例"));
  rebuildSliderIfNeeded();
}

// Updates the angle slider in place where possible, and replaces it when the committed crop or the
// photo size has changed.
void PrCropToolView::rebuildSliderIfNeeded() {
  const double angle = model_.crop().angle;
  const double shownValue = std::clamp(angle, -kAngleLimit, kAngleLimit);
  CustomSliderConfig config;
  config.label = QStringLiteral("角度");
  // std::clamp passes a NaN through, so that case is set to 0 here and the field then reads
  // "0.00".
  config.value = std::isnan(angle) ? 0 : shownValue;
  config.min = -kAngleLimit;
  config.max = kAngleLimit;
  config.bidirectional = true;
  QPointer<PrCropToolView> self(this);
  config.onChanged = [self](double v) {
    if (self) self->edit([self, v] { return self->model_.setAngle(v); });
  };
  // The field shows the angle itself, also beyond the track's ends.
  config.formatValue = [angle, shownValue](double v) {
    // For an angle of 50 the thumb sits at 45 and the text reads "50.00"; for other positions the
    // text is the position itself.
    return QString::number(v == shownValue ? angle : v, 'f', 2);
  };
  config.parseValue = [](const QString& text) -> std::optional<double> {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(v)) return std::nullopt;
    return v;
  };
  // A new committed crop or photo starts the slider afresh.
  const PrCropTransform& c = input_crop_;
  // The key is made from the committed crop, not the working one. It stays the same while the user
  // drags, so the slider in use is reconfigured and not replaced under the pointer.
  const QString key = QStringList{QStringLiteral("crop_angle"), QString::number(model_.imageWidth()),
                                  QString::number(model_.imageHeight()), QString::number(c.left),
                                  QString::number(c.top), QString::number(c.right), QString::number(c.bottom),
                                  QString::number(c.angle), QString::number(int(c.flipH)),
                                  QString::number(int(c.flipV)), QString::number(c.rotation90)}
                          .join(QLatin1Char('_'));
  if (slider_ && key == slider_key_) {
    slider_->setConfig(config);
    return;
  }
  slider_key_ = key;
  if (slider_) {
    // deleteLater() takes effect only back in the event loop, so the old slider is hidden at once
    // to keep it from showing beside the new one. The delay also lets a handler of the old slider
    // that is still running finish.
    slider_->hide();
    slider_->deleteLater();
  }
  slider_ = new CustomSlider(config);
  slider_->setObjectName(QStringLiteral("prCropAngleSlider"));
  slider_slot_->addWidget(slider_);
}

bool PrCropToolView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lock_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    lock_->setIcon(lockIcon(model_.ratioLocked(), event->type() == QEvent::Enter ? 1.0 : 0.5));
  }
  // Leaving a field submits its text, so a typed size counts without Enter. After Enter the same
  // text is submitted a second time on leaving, and the model's return value decides whether
  // another update goes out.
  if (event->type() == QEvent::FocusOut) {
    if (watched == width_) edit([this] { return model_.submitWidth(width_->text()); });
    if (watched == height_) edit([this] { return model_.submitHeight(height_->text()); });
  }
  // The events are passed on, so the widgets still do their own focus and hover handling.
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_pr_crop_tool_view.cpp"
