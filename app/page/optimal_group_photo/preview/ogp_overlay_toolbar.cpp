/*
 * Draws and runs the controls of a one-row preview bar as a view of one state struct. The
 * constructor builds the widgets once, wires each control to an optional callback and ends by
 * applying the default state. After that, setState copies the struct it is given and derives
 * visibility, enabled looks, texts and the file name's place from it. A click changes nothing in
 * the bar's stored state: it only calls the action, and the new look arrives with the next
 * setState. Hold-to-compare is the exception, as an event filter tracks the press itself and
 * reports its start and end.
 */
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/settings/settings_dialog_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace zv::ogp {

namespace {

// A 0.5-pixel line fading from clear to half-white and back, 20 px aside.
class ToolbarDividerLine : public QWidget {
 public:
  ToolbarDividerLine() { setFixedSize(41, 46); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, theme::white(0));
    g.setColorAt(0.5, theme::white(0.5));
    g.setColorAt(1, theme::white(0));
    // The line is centred, since 20.25 plus half of 0.5 is 20.5, the middle of 41. The gradient
    // spans the full height but the fill leaves out 10 pixels at both ends, so the visible part
    // starts at about 0.22 alpha (10/23 of 0.5) and not at zero.
    p.fillRect(QRectF(20.25, 10, 0.5, height() - 20), g);
  }
};

// Strokes with whatever pen the painter holds, so the caller sets ink and caps first. All offsets
// are fractions of r, which lets the arrow scale with its box.
void drawToolbarArrow(QPainter& p, const QRectF& r, bool mirrored) {
  // A hooked arrow: an arc turning back with a head at its start.
  QPainterPath arc;
  const QRectF ring = r.adjusted(r.width() * 0.2, r.height() * 0.25, -r.width() * 0.1, -r.height() * 0.05);
  // Moves to the arc's start first, because arcTo would otherwise join it with a line from the
  // path's origin. A negative sweep is clockwise in Qt: from the left end over the top, then 20
  // degrees past the right end.
  arc.arcMoveTo(ring, 180);
  arc.arcTo(ring, 180, -200);
  QPainterPath head;
  const QPointF tip = arc.pointAtPercent(0);
  head.moveTo(tip + QPointF(-r.width() * 0.22, -r.height() * 0.12));
  head.lineTo(tip);
  head.lineTo(tip + QPointF(r.width() * 0.18, -r.height() * 0.2));
  if (mirrored) {
    QTransform t;
    // Maps x to 2 * centre - x, as the scale acts on the points before the translation. With the
    // 14-pixel glyph box at 6 the centre is 13, so the tip at x = 8.8 lands on 17.2.
    t.translate(r.center().x() * 2, 0);
    t.scale(-1, 1);
    arc = t.map(arc);
    head = t.map(head);
  }
  p.drawPath(arc);
  p.drawPath(head);
}

}  // namespace

QString ogpPreviewImageFileName(const QString& path) {
  QString p = path;
  // Both separators are handled on every platform by turning backslashes into slashes in the copy.
  // A path ending in a separator gives an empty name.
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? p : p.mid(slash + 1);
}

// lround takes halves away from zero, so 0.125 shows as "13%".
QString ogpZoomPercentText(double scale) { return QString::number(std::lround(scale * 100)) + QLatin1Char('%'); }

// The icon name is used only with Glyph::icon; the drawn glyphs ignore it.
OgpToolbarIconButton::OgpToolbarIconButton(Glyph glyph, IconNames icon, const QString& tooltip, QWidget* parent)
    : HoverRepaint(parent), glyph_(glyph), icon_(icon) {
  setFixedSize(26, 26);
  setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
}

// Disabling the button is what stops clicks; active_ additionally selects the dimmed colours in
// paintEvent.
void OgpToolbarIconButton::setActive(bool active) {
  active_ = active;
  setEnabled(active);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

// The three values are opacities from 0 to 1 for the resting state. paintEvent adds the hover and
// inactive changes on top, so callers don't pass them in.
void OgpToolbarIconButton::setLook(double backgroundAlpha, double borderAlpha, double iconAlpha) {
  background_ = backgroundAlpha;
  border_ = borderAlpha;
  icon_alpha_ = iconAlpha;
  update();
}

void OgpToolbarIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-pixel border on pixel centres, which keeps it crisp and inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double bg = background_ + (active_ && isHovered() ? 0.08 : 0);
  if (bg > 0 || border_ > 0) {
    p.setPen(border_ > 0 ? QPen(theme::white(border_), 1) : Qt::NoPen);
    p.setBrush(theme::white(bg));
    p.drawRoundedRect(box, 5, 5);
  }
  // Hover brightens an icon that is not yet opaque: 0.5 becomes 0.8, and 0.85 is capped at 1. An
  // inactive button stays at 0.25 whatever its look.
  const double alpha = active_ ? std::min(1.0, icon_alpha_ + (isHovered() && icon_alpha_ < 1 ? 0.3 : 0)) : 0.25;
  const QColor ink = active_ ? QColor(0xE0, 0xE0, 0xE0, qRound(255 * alpha)) : theme::white(0.25);
  const QRectF glyph(6, 6, 14, 14);
  if (glyph_ == Glyph::icon) {
    const QPixmap pix = IconFont::pixmap(icon_, ink.name(QColor::HexRgb), 14, devicePixelRatioF());
    // The pixmap is requested in plain RGB, without the ink's alpha, so the opacity has to be
    // applied on the painter.
    p.setOpacity(ink.alphaF());
    p.drawPixmap(glyph.topLeft(), pix);
    return;
  }
  QPen pen(ink, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph_) {
    case Glyph::undo:
      drawToolbarArrow(p, glyph, false);
      break;
    case Glyph::redo:
      drawToolbarArrow(p, glyph, true);
      break;
    case Glyph::refresh: {
      QPainterPath ring;
      ring.arcMoveTo(glyph.adjusted(1, 1, -1, -1), 60);
      // Sweeps counter-clockwise from 60 degrees round to 0, leaving a 60-degree gap at the upper
      // right. The arc ends at (19, 13), where the two head strokes start.
      ring.arcTo(glyph.adjusted(1, 1, -1, -1), 60, 300);
      p.drawPath(ring);
      const QPointF end = ring.currentPosition();
      p.drawLine(end, end + QPointF(-4, -1));
      p.drawLine(end, end + QPointF(0, -4));
      break;
    }
    case Glyph::faceBox: {
      // Corners of a frame around a face.
      const QRectF f = glyph.adjusted(0.5, 0.5, -0.5, -0.5);
      const double c = 4;
      for (const QPointF& corner : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()}) {
        // The sign turns each stroke towards the centre: the top-left corner (6.5, 6.5) runs to
        // (10.5, 6.5) and (6.5, 10.5).
        const double dx = corner.x() < f.center().x() ? c : -c;
        const double dy = corner.y() < f.center().y() ? c : -c;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
      }
      p.drawEllipse(f.center(), 2.6, 3.2);
      break;
    }
    case Glyph::icon:
      break;
  }
}

OgpOverlayToolbar::OgpOverlayToolbar(OgpToolbarActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("ogpOverlayToolbar"));
  setFixedHeight(46);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#ogpOverlayToolbar{background:#1B1B1D;}"));

  // The name label stays out of the row layout and is positioned by placeFileName. It may overlap
  // the row, so it lets mouse events pass through.
  file_name_ = new QLabel(this);
  file_name_->setObjectName(QStringLiteral("ogpPreviewFileName"));
  file_name_->setAlignment(Qt::AlignCenter);
  file_name_->setFont(theme::font(12));
  file_name_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
  file_name_->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(0);
  zoom_ = new QLabel(this);
  zoom_->setObjectName(QStringLiteral("ogpZoomLabel"));
  zoom_->setFixedWidth(34);
  zoom_->setFont(theme::font(12));
  zoom_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  row->addWidget(zoom_);
  fit_ = new QPushButton(QStringLiteral("合适"), this);
  fit_->setObjectName(QStringLiteral("ogpFitButton"));
  fit_->setFixedSize(50, 46);
  fit_->setFont(theme::font(12));
  fit_->setCursor(Qt::PointingHandCursor);
  fit_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;}"
                                     "QPushButton:hover{background:rgba(255,255,255,0.06);}"));
  connect(fit_, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, hence this test before every action in the bar.
    if (actions_.fit) actions_.fit();
  });
  row->addWidget(fit_);
  row->addWidget(new ToolbarDividerLine);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("ogpFaceCountLabel"));
  count_->setFont(theme::font(12));
  count_->setTextFormat(Qt::RichText);
  count_->setStyleSheet(QStringLiteral("background:transparent;"));
  row->addWidget(count_);
  row->addSpacing(12);
  add_face_ = new AddFaceModeToggleButton(false, false, [this] {
    if (actions_.toggleAddFace) actions_.toggleAddFace();
  }, this);
  add_face_->setObjectName(QStringLiteral("ogpAddFaceToggle"));
  row->addWidget(add_face_);
  row->addStretch(1);

  undo_ = new OgpToolbarIconButton(OgpToolbarIconButton::Glyph::undo, IconNames::chushimaoxian, QStringLiteral("撤销"), this);
  undo_->setObjectName(QStringLiteral("ogpUndoButton"));
  connect(undo_, &QAbstractButton::clicked, this, [this] {
    if (actions_.undo) actions_.undo();
  });
  redo_ = new OgpToolbarIconButton(OgpToolbarIconButton::Glyph::redo, IconNames::chushimaoxian, QStringLiteral("重做"), this);
  redo_->setObjectName(QStringLiteral("ogpRedoButton"));
  connect(redo_, &QAbstractButton::clicked, this, [this] {
    if (actions_.redo) actions_.redo();
  });
  row->addWidget(undo_);
  row->addSpacing(4);
  row->addWidget(redo_);
  undo_divider_ = new ToolbarDividerLine;
  row->addWidget(undo_divider_);

  options_area_ = new QScrollArea(this);
  options_area_->setObjectName(QStringLiteral("ogpOptionsBarArea"));
  options_area_->setFrameShape(QFrame::NoFrame);
  options_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  options_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the options widget grow with the area; the hidden scroll bars still carry the range that
  // the connection below relies on.
  options_area_->setWidgetResizable(true);
  options_area_->setStyleSheet(QStringLiteral("background:transparent;"));
  options_area_->setFixedHeight(46);
  options_area_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  options_area_->hide();
  // The right end of the options stays in view when they are wider than the room.
  connect(options_area_->horizontalScrollBar(), &QScrollBar::rangeChanged, options_area_,
          [area = options_area_](int, int max) { area->horizontalScrollBar()->setValue(max); });
  row->addWidget(options_area_, 0);

  select_group_ = new QWidget(this);
  auto* sg = new QHBoxLayout(select_group_);
  sg->setContentsMargins(0, 0, 0, 0);
  sg->setSpacing(0);
  auto* highlightLabel = new QLabel(QStringLiteral("瑕疵高亮"), select_group_);
  highlightLabel->setFont(theme::font(12));
  highlightLabel->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  sg->addWidget(highlightLabel);
  sg->addSpacing(6);
  highlight_switch_ = new SettingsDialogSwitch(select_group_);
  highlight_switch_->setObjectName(QStringLiteral("ogpHighlightSwitch"));
  highlight_switch_->setFixedSize(32, 16);
  connect(highlight_switch_, &QAbstractButton::toggled, this, [this](bool on) {
    // Reports only a value that differs from the stored state, so a toggle back to what is already
    // applied causes no call.
    if (on == state_.highlight) return;
    if (actions_.highlightSwitched) actions_.highlightSwitched(on);
  });
  sg->addWidget(highlight_switch_);
  sg->addSpacing(12);
  boxes_ = new OgpToolbarIconButton(OgpToolbarIconButton::Glyph::faceBox, IconNames::chushimaoxian, {}, select_group_);
  boxes_->setObjectName(QStringLiteral("ogpFaceBoxToggle"));
  connect(boxes_, &QAbstractButton::clicked, this, [this] {
    if (actions_.toggleBoxes) actions_.toggleBoxes();
  });
  sg->addWidget(boxes_);
  row->addWidget(select_group_);

  bake_ = new OgpToolbarIconButton(OgpToolbarIconButton::Glyph::icon, IconNames::chushimaoxian,
                                   QStringLiteral("烘焙：将当前编辑效果合并为新底图"), this);
  bake_->setObjectName(QStringLiteral("ogpBakeButton"));
  connect(bake_, &QAbstractButton::clicked, this, [this] {
    if (actions_.bake && !state_.bakeRunning) actions_.bake();
  });
  restore_ = new OgpToolbarIconButton(OgpToolbarIconButton::Glyph::refresh, IconNames::chushimaoxian,
                                      QStringLiteral("还原当前照片所有编辑"), this);
  restore_->setObjectName(QStringLiteral("ogpRestoreAllButton"));
  connect(restore_, &QAbstractButton::clicked, this, [this] {
    if (actions_.restoreAll) actions_.restoreAll();
  });
  compare_ = new OgpToolbarIconButton(OgpToolbarIconButton::Glyph::icon, IconNames::qiehuanyuantu,
                                      QStringLiteral("按住查看原图"), this);
  compare_->setObjectName(QStringLiteral("ogpCompareButton"));
  // Holding needs press and release separately, which clicked does not give, so the button's
  // events go through eventFilter.
  compare_->installEventFilter(this);
  for (QWidget* w : {static_cast<QWidget*>(bake_), static_cast<QWidget*>(restore_), static_cast<QWidget*>(compare_)}) {
    row->addSpacing(15);
    row->addWidget(w);
  }
  // Has to come last, since setState uses the widgets created above.
  setState(state_);
}

void OgpOverlayToolbar::setOptionsBar(QWidget* bar) {
  if (options_bar_ == bar) return;
  // QScrollArea deletes its current widget when another is set. Taking the old bar out first keeps
  // it alive and returns its ownership to the caller.
  if (options_bar_ && options_area_->widget() == options_bar_) options_area_->takeWidget();
  options_bar_ = bar;
  if (bar) options_area_->setWidget(bar);
  setState(state_);
}

bool OgpOverlayToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == compare_) {
    const auto hold = [this](bool on) {
      // Only changes are reported, so a release followed by a leave event calls compareHold(false)
      // once.
      if (compare_pressed_ == on) return;
      compare_pressed_ = on;
      if (actions_.compareHold) actions_.compareHold(on);
    };
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) hold(true);
        // Presses of all buttons are consumed here, so the button never enters its own pressed
        // state; only the left one starts a hold.
        return true;
      case QEvent::MouseButtonRelease:
      case QEvent::Leave:
      case QEvent::Hide:
      case QEvent::TouchCancel:
        hold(false);
        break;
      case QEvent::MouseMove:
        // Dragging off the button ends the hold as leaving it does.
        if (compare_pressed_ && !compare_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
          hold(false);
        }
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void OgpOverlayToolbar::setState(const OgpToolbarState& state) {
  // Stored before any widget is touched, because placeFileName and the click handlers read state_.
  state_ = state;
  zoom_->setText(ogpZoomPercentText(state.scale));
  const QString replacedColour = state.replacedCount > 0 ? QStringLiteral("#00E64B") : QStringLiteral("rgba(255,255,255,0.4)");
  // The arguments fill the markers by number, not by position: %3 is the colour although it stands
  // before %2.
  count_->setText(QStringLiteral("<span style='color:white'>共%1人，</span>"
                                 "<span style='color:%3'>已换%2人</span>")
                      .arg(state.faceCount)
                      .arg(state.replacedCount)
                      .arg(replacedColour));
  add_face_->setVisible(state.addFaceShown);
  add_face_->setState(state.addFaceMode, state.addingFaces);
  undo_->setVisible(state.undoRedoShown);
  redo_->setVisible(state.undoRedoShown);
  undo_divider_->setVisible(state.undoRedoShown);
  undo_->setActive(state.canUndo);
  redo_->setActive(state.canRedo);
  const bool select = state.tool == OgpRetouchTool::select;
  select_group_->setVisible(select);
  // options_bar_ is a guarded pointer, so the area also stays hidden once the caller has destroyed
  // the bar.
  options_area_->setVisible(!select && options_bar_);
  {
    // Blocks toggled while the switch follows the state; otherwise applying a state could look
    // like a user's click.
    const QSignalBlocker block(highlight_switch_);
    highlight_switch_->setChecked(state.highlight);
  }
  boxes_->setToolTip(state.boxesShown ? QStringLiteral("隐藏人脸框") : QStringLiteral("显示人脸框"));
  if (state.boxesShown) {
    boxes_->setLook(0.14, 0.5, 1.0);
  } else {
    boxes_->setLook(0.05, 0, 0.5);
  }
  bake_->setVisible(state.bakeShown);
  bake_->setActive(!state.bakeRunning);
  restore_->setVisible(state.restoreShown);
  compare_->setVisible(state.compareShown);
  compare_->setLook(state.compareHeld ? 0 : 0.06, 0, 0.85);
  // Hiding a button that was on screen has already sent a hide event through the filter, so
  // compareHold(false) can run inside this method. This line resets the flag without a report when
  // no such event came.
  if (!state.compareShown) compare_pressed_ = false;
  file_name_->setText(ogpPreviewImageFileName(state.photoPath));
  placeFileName();
}

void OgpOverlayToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFileName();
}

void OgpOverlayToolbar::placeFileName() {
  // Room kept for the right-hand part, so the name never runs under it.
  int reserved = 268;
  if (state_.bakeShown) reserved += 34;
  if (state_.restoreShown) reserved += 34;
  if (state_.compareShown) reserved += 36;
  if (state_.undoRedoShown) reserved += 92;
  // With a width of 1000 and all four optional parts shown, 464 is reserved and the name gets 1000
  // - 220 - 464 = 316 pixels. The min and max keep the lower bound from exceeding the upper, which
  // std::clamp requires, even on a bar narrower than 48.
  const int w = std::clamp(width() - 220 - reserved, std::min(48, width()), std::max(48, width()));
  const QFontMetrics metrics(file_name_->font());
  // Elides from the full path in the state and not from the label's text, so a shortened name
  // grows back when the bar widens.
  file_name_->setText(metrics.elidedText(ogpPreviewImageFileName(state_.photoPath), Qt::ElideRight, w));
  file_name_->setGeometry((width() - w) / 2, 0, w, height());
  // Keeps the label beneath its siblings, so controls are drawn over it where they meet.
  file_name_->lower();
}

}  // namespace zv::ogp

#include "moc_ogp_overlay_toolbar.cpp"
