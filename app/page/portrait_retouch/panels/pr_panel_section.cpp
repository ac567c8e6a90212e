/*
 * Implements the header, reset button, body and divider of a collapsible section. The header
 * paints its own chevron and turns a left press and release inside it into a call of onToggle; the
 * reset button consumes its own mouse events and calls back into the header, which checks the
 * disabled flag. Header and body are not connected here: flipping the header changes neither the
 * body nor a map unless the toggle callback does so.
 */
#include "page/portrait_retouch/panels/pr_panel_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/window_chrome/window_glyph.h"

namespace zv {

namespace {

constexpr int kHeaderHeight = 50;
constexpr int kHorizontalPadding = 15;
constexpr int kChevronSize = 10;
constexpr int kChevronGap = 8;
constexpr int kResetIconSize = 14;

}  // namespace

PrSectionHeader::PrSectionHeader(bool disabled, bool expanded, std::function<void()> onReset,
                                 std::function<void()> onToggle, const QString& title, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("prSectionHeader"));
  setFixedHeight(kHeaderHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  // The left margin keeps the chevron's place free, since it is painted and not part of the
  // layout: 15 + 10 + 8 = 33 pixels before the title.
  row->setContentsMargins(kHorizontalPadding + kChevronSize + kChevronGap, 0, kHorizontalPadding, 0);
  row->setSpacing(8);
  title_ = new QLabel(this);
  title_->setFont(theme::font(13, 600));
  title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  // The row takes the taps on the text as well.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(title_, 1);
  reset_ = new PrSectionResetButton(this);
  row->addWidget(reset_);
  // Must come after both children exist, because setup() writes to title_ and reset_.
  setup(disabled, expanded, std::move(onReset), std::move(onToggle), title);
}

void PrSectionHeader::setup(bool disabled, bool expanded, std::function<void()> onReset,
                            std::function<void()> onToggle, const QString& title) {
  disabled_ = disabled;
  expanded_ = expanded;
  onReset_ = std::move(onReset);
  onToggle_ = std::move(onToggle);
  title_->setText(title);
  // An empty function hides the button; a disabled header with a reset action still shows it.
  reset_->setVisible(bool(onReset_));
  reset_->setCursor(Qt::PointingHandCursor);
  update();
}

void PrSectionHeader::setExpanded(bool expanded) {
  expanded_ = expanded;
  update();
}

// No repaint is requested, because paintEvent depends on the expanded flag and not on these
// values.
void PrSectionHeader::setReset(std::function<void()> onReset, bool disabled) {
  disabled_ = disabled;
  onReset_ = std::move(onReset);
  reset_->setVisible(bool(onReset_));
}

QString PrSectionHeader::title() const { return title_->text(); }

void PrSectionHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Centred vertically: (50 - 10) / 2 puts the chevron 20 pixels from the top.
  const QRectF box(kHorizontalPadding, (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize);
  paintWindowGlyph(p, expanded_ ? WindowGlyph::chevronDown : WindowGlyph::chevronRight, box, kChevronSize,
                   MyColors::secondaryTxt());
}

void PrSectionHeader::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PrSectionHeader::mouseReleaseEvent(QMouseEvent* event) {
  // A tap needs a left press on this row and a release inside it; dragging out before the release
  // cancels it.
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the callback, which may destroy this row.
  pressed_ = false;
  if (tap && onToggle_) {
    // The toggle may rebuild the panel that holds this row.
    const std::function<void()> toggle = onToggle_;
    toggle();
  }
}

void PrSectionHeader::pressReset() {
  if (disabled_ || !onReset_) return;
  // The action may call setReset() or setup() and so replace onReset_ while it runs; the local
  // copy keeps the running function alive.
  const std::function<void()> reset = onReset_;
  reset();
}

// The header is both the parent widget and the target of the click.
PrSectionResetButton::PrSectionResetButton(PrSectionHeader* header) : HoverRepaint(header), header_(header) {
  setObjectName(QStringLiteral("prSectionReset"));
  setFixedSize(kResetIconSize, kResetIconSize);
}

QColor PrSectionResetButton::iconColor() const { return theme::white(isHovered() ? 0.8 : 0.3); }

void PrSectionResetButton::paintEvent(QPaintEvent*) {
  // A circular arrow: an open ring with an arrow head at its upper end.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = iconColor();
  const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
  QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, counterclockwise from three o'clock: the arc starts at
  // 60 degrees and spans 290, leaving a gap of 70.
  p.drawArc(ring, 60 * 16, 290 * 16);
  const QPointF c = ring.center();
  const double r = ring.width() / 2;
  const double a = qDegreesToRadians(60.0);
  // The point where the arc starts. The sine is subtracted because y grows downwards; with radius
  // 5 the tip lies about 2.5 right of and 4.3 above the centre.
  const QPointF tip(c.x() + r * qCos(a), c.y() - r * qSin(a));
  QPainterPath head;
  head.moveTo(tip + QPointF(-0.5, -3.2));
  head.lineTo(tip + QPointF(3.0, 0.6));
  head.lineTo(tip + QPointF(-1.8, 1.8));
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(head);
}

// An ignored press would go on to the header and start a toggle tap there.
void PrSectionResetButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Accepted even when the header is disabled, so a tap on the inert button does not toggle the
// section.
void PrSectionResetButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) header_->pressReset();
}

PrSectionBody::PrSectionBody(QWidget* content, bool open, QWidget* parent) : QWidget(parent), content_(content) {
  setObjectName(QStringLiteral("prSectionBody"));
  // As high as its content, however much room the column has.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(kHorizontalPadding, 10, kHorizontalPadding, 30);
  v->setSpacing(0);
  // The layout makes the body the parent of the content. Null content leaves a body with margins
  // only.
  if (content_) v->addWidget(content_);
  setOpen(open);
}

void PrSectionBody::setOpen(bool open) {
  open_ = open;
  setVisible(open);
}

// Created without a parent, so the caller has to put it in a layout or own it.
PrSectionHeader* buildPrSectionHeader(bool disabled, bool expanded, std::function<void()> onReset,
                                      std::function<void()> onToggle, const QString& title) {
  return new PrSectionHeader(disabled, expanded, std::move(onReset), std::move(onToggle), title);
}

PrSectionHeader* buildPrSectionHeaderFromMap(QMap<QString, bool>& map, const QString& key,
                                             std::function<void()> onRebuild, std::function<void()> onReset,
                                             const QString& title, bool disabled) {
  // The toggle starts out empty because it needs a pointer to the header, which exists only after
  // this line.
  auto* header = new PrSectionHeader(disabled, map.value(key, false), std::move(onReset), {}, title);
  QPointer<PrSectionHeader> guard(header);
  QMap<QString, bool>* entries = &map;
  // The key is copied, but the map is held by address. The guard turns null when the header is
  // deleted.
  auto toggle = [entries, key, onRebuild = std::move(onRebuild), guard] {
    // A missing key reads as closed, so the first tap stores true. The entry is written before
    // onRebuild, so a rebuild that reads the map sees the new state, and onRebuild comes last
    // because it may delete the header.
    const bool open = !entries->value(key, false);
    (*entries)[key] = open;
    if (guard) guard->setExpanded(open);
    if (onRebuild) onRebuild();
  };
  header->setOnToggle(std::move(toggle));
  return header;
}

PrSectionBody* buildPrSectionBody(QWidget* content, bool open) { return new PrSectionBody(content, open); }

QWidget* buildPrSectionDivider() {
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("prSectionDivider"));
  line->setFixedHeight(1);
  // Makes the plain widget paint the background from its style sheet.
  line->setAttribute(Qt::WA_StyledBackground);
  line->setStyleSheet(QStringLiteral("background: black;"));
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

}  // namespace zv

#include "moc_pr_panel_section.cpp"
