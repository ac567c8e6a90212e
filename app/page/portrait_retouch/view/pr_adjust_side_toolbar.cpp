/*
 * Stacks three icon buttons in a fixed-width column and draws them lit or dim. A click goes
 * straight to a callback given at construction and leaves the highlight alone; the owner moves it
 * with setCurrentPanel. Hover arrives through eventFilter, which stores its result in the button's
 * "lit" property. Both paths end in restyle, which redraws the whole column from current_ and that
 * property, so a change to either has to be followed by it.
 */
#include "page/portrait_retouch/view/pr_adjust_side_toolbar.h"

#include "iconfont/icon_font.h"

#include <QEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kButton = 45;

// The crop glyph: two overlapping right angles.
QIcon cropIcon(const QColor& color) {
  // Drawn at 40 px and shown at 20 through setIconSize in restyle, so the strokes have pixels to
  // spare on a high-density screen.
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.drawPolyline(QPolygonF() << QPointF(10, 2) << QPointF(10, 30) << QPointF(38, 30));
  p.drawPolyline(QPolygonF() << QPointF(2, 10) << QPointF(30, 10) << QPointF(30, 38));
  return QIcon(pm);
}

}  // namespace

PrAdjustSideToolbar::PrAdjustSideToolbar(std::function<void(PrPanel)> onPanelSelected,
                                         std::function<void()> onCropSelected, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("prAdjustSideToolbar"));
  setFixedWidth(kButton);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const char* tips[] = {"色彩调节", "人像美化", "裁剪工具"};
  // The loop index is also the PrPanel value cast in button(), eventFilter and restyle, so the
  // order of the buttons has to follow the enum.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("prSideButton%1").arg(i));
    b->setToolTip(QString::fromUtf8(tips[i]));
    b->setFixedSize(kButton, kButton);
    b->setCursor(Qt::PointingHandCursor);
    b->setAttribute(Qt::WA_Hover);
    b->installEventFilter(this);
    buttons_[i] = b;
    column->addWidget(b);
  }
  column->addStretch();
  // The callback is copied into the lambda, so it outlives the constructor's argument. The test
  // matters because calling an empty std::function throws.
  connect(buttons_[0], &QToolButton::clicked, this, [onPanelSelected] {
    if (onPanelSelected) onPanelSelected(PrPanel::Color);
  });
  connect(buttons_[1], &QToolButton::clicked, this, [onPanelSelected] {
    if (onPanelSelected) onPanelSelected(PrPanel::Portrait);
  });
  connect(buttons_[2], &QToolButton::clicked, this, [onCropSelected] {
    if (onCropSelected) onCropSelected();
  });
  restyle();
}

QToolButton* PrAdjustSideToolbar::button(PrPanel panel) const { return buttons_[int(panel)]; }

bool PrAdjustSideToolbar::highlighted(PrPanel panel) const {
  return panel == current_ || buttons_[int(panel)]->property("lit").toBool();
}

void PrAdjustSideToolbar::setCurrentPanel(PrPanel panel) {
  // Setting the panel already shown skips the restyle, which would render icons and parse style
  // sheets for nothing.
  if (panel == current_) return;
  current_ = panel;
  restyle();
}

bool PrAdjustSideToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    // underMouse() changes after the event; draw from the event itself.
    for (int i = 0; i < 3; ++i) {
      if (watched != buttons_[i]) continue;
      const bool lit = event->type() == QEvent::Enter || PrPanel(i) == current_;
      buttons_[i]->setProperty("lit", lit);
    }
    restyle();
  }
  // The event is passed on rather than consumed, so the button still runs its own enter and leave
  // handling.
  return QWidget::eventFilter(watched, event);
}

void PrAdjustSideToolbar::restyle() {
  for (int i = 0; i < 3; ++i) {
    QToolButton* b = buttons_[i];
    const bool lit = PrPanel(i) == current_ || b->property("lit").toBool();
    b->setStyleSheet(lit ? QStringLiteral("QToolButton{border:none;background:rgba(255,255,255,26);}")
                         : QStringLiteral("QToolButton{border:none;background:transparent;}"));
    if (i == 2) {
      b->setIcon(cropIcon(lit ? QColor(Qt::white) : QColor(255, 255, 255, 178)));
      b->setIconSize(QSize(20, 20));
    } else {
      const IconNames name = i == 0 ? IconNames::color_retouch : IconNames::portrait_retouch;
      const int size = i == 0 ? 20 : 23;
      b->setIcon(QIcon(IconFont::pixmap(name, lit ? QStringLiteral("#FFFFFF") : QStringLiteral("#BBBBBB"), size,
                                         devicePixelRatioF())));
      b->setIconSize(QSize(size, size));
    }
  }
}

}  // namespace zv

#include "moc_pr_adjust_side_toolbar.cpp"
