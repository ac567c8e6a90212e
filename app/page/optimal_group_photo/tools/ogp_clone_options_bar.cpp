/*
 * Shows the current brush as a small button with a tip and a pixel size, and opens the full picker
 * below it on a click. Values arrive as one settings bundle that also carries the handlers for
 * changes, and the bar passes that bundle on to the picker. The factory at the end ties this to a
 * controller: picker changes go to its setters, and its changed signal brings fresh settings back
 * to the bar.
 */
#include "page/optimal_group_photo/tools/ogp_clone_options_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "constants/theme.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/optimal_group_photo/retouch/ogp_brush_tip_painter.h"

namespace zv::ogp {

OgpCloneOptionsBar::OgpCloneOptionsBar(OgpBrushSettings settings, QWidget* parent)
    : HoverRepaint(parent), settings_(std::move(settings)), flyouts_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("ogpCloneOptionsBar"));
  setFixedSize(86, 27);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 8, 0);
  row->setSpacing(0);
  tip_ = new OgpBrushTipPainter(settings_.hardness, 0.9);
  tip_->setFixedSize(18, 18);
  row->addWidget(tip_);
  row->addSpacing(6);
  size_ = new QLabel;
  size_->setObjectName(QStringLiteral("ogpBrushSizeText"));
  size_->setFont(theme::font(12));
  size_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  // Mouse events over the number go to the bar itself, so the whole surface acts as one button.
  size_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(size_);
  row->addStretch(1);
  connect(this, &QAbstractButton::clicked, this, &OgpCloneOptionsBar::openPicker);
  // Fills in the size text, so both child widgets must exist by now. Passing the member itself is
  // fine because the parameter is a copy, made before the move back.
  setSettings(settings_);
}

// Replaces the whole bundle, handlers included. Only the tip and number are redrawn from it; the
// opacity is merely held for the next picker, and one already open keeps its own values.
void OgpCloneOptionsBar::setSettings(OgpBrushSettings settings) {
  settings_ = std::move(settings);
  tip_->setHardness(settings_.hardness);
  size_->setText(sizeText());
}

QString OgpCloneOptionsBar::sizeText() const {
  return QString::number(ogpBrushPixelSize(settings_.radiusRatio, settings_.previewShortSide));
}

void OgpCloneOptionsBar::openPicker() {
  auto* picker = new OgpBrushPickerFlyout(settings_, this);
  // The size has to be settled before the position is worked out from it. With the bar 86 px and
  // the picker 260 px wide, x is 43 - 130 = -87, which centres the picker under the bar with a 4
  // px gap.
  picker->adjustSize();
  const QPoint below = mapToGlobal(QPoint(width() / 2 - picker->width() / 2, height() + 4));
  flyouts_->showFlyout(picker, below);
}

// Null when nothing is open, and also when the open flyout is of another type.
OgpBrushPickerFlyout* OgpCloneOptionsBar::openPickerFlyout() const {
  return flyouts_->isOpen() ? qobject_cast<OgpBrushPickerFlyout*>(flyouts_->openFlyout()) : nullptr;
}

void OgpCloneOptionsBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(isHovered() ? 0.15 : 0.10));
  p.drawRoundedRect(QRectF(rect()), 2, 2);
  // The small down-pointing mark at the right.
  const QPointF c(width() - 12, height() / 2.0 + 1);
  // In the 86 by 27 bar the centre is (74, 14.5), so the triangle spans x 70 to 78 and y 12.5 to
  // 17.
  QPainterPath mark;
  mark.moveTo(c + QPointF(-4, -2));
  mark.lineTo(c + QPointF(4, -2));
  mark.lineTo(c + QPointF(0, 2.5));
  mark.closeSubpath();
  p.setBrush(theme::white(0.7));
  p.drawPath(mark);
}

OgpBrushSettings ogpBrushSettingsFrom(OgpProjectDetailController* controller) {
  OgpBrushSettings s;
  // Without a controller the defaults go out with empty handlers and a short side of 0, for which
  // the bar shows the minimum size, 1.
  if (!controller) return s;
  s.radiusRatio = controller->cloneStampBrushRadiusRel();
  s.hardness = controller->brushHardness();
  s.opacity = controller->brushOpacity();
  const std::optional<OgpImageModel> image = controller->selectedImage();
  s.previewShortSide = image ? controller->previewShortSidePxFor(*image) : 0;
  // The handlers are copied into the bar and its pickers and may outlive the controller; the
  // guarded pointer turns null with it, and late calls then do nothing.
  QPointer<OgpProjectDetailController> c(controller);
  s.onRadiusRatio = [c](double v) {
    if (c) c->setCloneStampBrushRadiusRel(v);
  };
  s.onHardness = [c](double v) {
    if (c) c->setBrushHardness(v);
  };
  s.onOpacity = [c](double v) {
    if (c) c->setBrushOpacity(v);
  };
  return s;
}

OgpCloneOptionsBar* ogpCloneOptionsBarFor(OgpProjectDetailController* controller, QWidget* parent) {
  auto* bar = new OgpCloneOptionsBar(ogpBrushSettingsFrom(controller), parent);
  if (controller) {
    // With the bar as context, the connection ends when either object is destroyed, so the raw
    // pointers in the lambda are valid whenever it runs.
    QObject::connect(controller, &OgpProjectDetailController::changed, bar,
                     [bar, controller] { bar->setSettings(ogpBrushSettingsFrom(controller)); });
  }
  return bar;
}

}  // namespace zv::ogp

#include "moc_ogp_clone_options_bar.cpp"
