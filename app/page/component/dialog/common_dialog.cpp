/*
 * Draws the framed card and puts its header, body and corner button together. The surface's
 * constructor lays out the header first, then the body; setBody can add the body later from the
 * same stored config. The title and the corner box stand outside the layouts, so resizeEvent
 * places them. The dialog either wraps a finished surface or builds the body inside one already
 * attached to it.
 */
#include "page/component/dialog/common_dialog.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

namespace {

// A given onClose replaces the default entirely: the route is not popped here, so the callback has
// to close the dialog itself if it should close.
void closeDialog(QWidget* from, const std::function<void()>& onClose) {
  if (onClose) onClose();
  else popCurrentRoute(from);
}

// The header strip with rounded top corners.
class DialogHeader : public QWidget {
 public:
  DialogHeader(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The rectangle over the lower half squares off the bottom corners; on a strip 44 high it
    // covers 22 to 44. Winding fill makes the overlap count as inside, where the default odd-even
    // rule would leave a hole.
    path.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path.simplified(), color_);
  }

 private:
  QColor color_;
};

}  // namespace

CommonDialogSurface::CommonDialogSurface(const CommonDialogConfig& config, QWidget* body, QWidget* parent)
    : QFrame(parent), config_(config) {
  setMaximumSize(qRound(config.maxWidth), qRound(config.maxHeight));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(theme::black(0.4));
  shadow->setOffset(0, 6);
  shadow->setBlurRadius(18);
  setGraphicsEffect(shadow);

  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  if (config.showHeader) {
    auto* header = new DialogHeader(config.headerColor.value_or(theme::kTitleBarBackground), this);
    auto* headerLayout = columnLayout(header, {0, 0, 0, 0});
    header_ = new MyTitleBar(true, false, true, [this] { closeDialog(this, config_.onClose); }, header);
    if (!config.headerCloseButton && header_->buttons()->closeButton()) header_->buttons()->closeButton()->hide();
    headerLayout->addWidget(header_);
    title_ = new QLabel(config.title.value_or(QString()), header);
    title_->setFont(theme::font(16, 600));
    title_->setAlignment(Qt::AlignCenter);
    // The label lies on top of the title bar, so presses must pass through it to reach the bar.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setStyleSheet(QStringLiteral("background:transparent;color:%1;")
                              .arg(config.titleColor.value_or(theme::kText).name(QColor::HexArgb)));
    // The width is still unknown here; resizeEvent stretches the label over the whole card, which
    // centres the title on the card whatever buttons the bar shows.
    title_->setGeometry(0, 0, 0, 44);
    column->addWidget(header);
  }
  if (body) setBody(body);
  if (config.showCloseButton) {
    cornerBox_ = new QWidget(this);
    cornerBox_->setFixedSize(40, 40);
    cornerClose_ = new WindowGlyphButton(WindowGlyph::close, cornerBox_);
    cornerClose_->move(4, 5);
    connect(cornerClose_, &QAbstractButton::clicked, this, [this] { closeDialog(this, config_.onClose); });
  }
}

void CommonDialogSurface::setBody(QWidget* body) {
  // The cast relies on the column layout the constructor installed, so this layout must not be
  // replaced by another kind.
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->addWidget(body, config_.expandBody ? 1 : 0);
  // Takes up the spare height below, so a body that does not expand stays at the top.
  if (!config_.expandBody) column->addStretch(0);
}

void CommonDialogSurface::resizeEvent(QResizeEvent*) {
  if (title_) title_->setGeometry(0, 0, width(), 44);
  if (cornerBox_) {
    cornerBox_->move(width() - 40, 0);
    // A body added after the box would lie above it and cover the button, so the box is lifted
    // again at each resize.
    cornerBox_->raise();
  }
}

void CommonDialogSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Half a pixel inwards, the one-pixel pen centred on this path falls on whole pixels inside the
  // widget.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(path, config_.backgroundColor.value_or(theme::kCardBackground));
  if (config_.border) {
    p.setPen(QPen(theme::kDialogBorder, 1));
    p.drawPath(path);
  }
}

CommonDialog::CommonDialog(const CommonDialogConfig& config, QWidget* body, QWidget* parent)
    : MyFloatingDialog(new CommonDialogSurface(config, body), config.draggable, parent) {
  // The surface is created within the base constructor's arguments, before this member exists, so
  // it is read back afterwards.
  surface_ = static_cast<CommonDialogSurface*>(content());
}

CommonDialog::CommonDialog(const CommonDialogConfig& config, const std::function<QWidget*(QWidget* surface)>& buildBody,
                           QWidget* parent)
    : MyFloatingDialog(config.draggable, parent), surface_(new CommonDialogSurface(config, nullptr, this)) {
  surface_->setBody(buildBody(surface_));
  setContent(surface_);
}

}  // namespace zv

#include "moc_common_dialog.cpp"
