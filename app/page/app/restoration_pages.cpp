#include "page/app/restoration_pages.h"

#include "constants/theme.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zv {

namespace {

// A left chevron with "返回".
class BackButton : public QAbstractButton {
 public:
  explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("返回"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(64, 30);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = theme::white(underMouse() ? 1.0 : 0.8);
    p.save();
    // The chevron glyph points right; mirrored it points back.
    p.translate(16, 0);
    p.scale(-1, 1);
    paintWindowGlyph(p, WindowGlyph::chevronRight, QRectF(0, 0, 16, height()), 10, c);
    p.restore();
    p.setPen(c);
    p.setFont(theme::font(13));
    p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

class FullPage : public QWidget {
 public:
  FullPage(const QString& title, DialogRoute* route) {
    setObjectName(QStringLiteral("faceRestorationPage"));
    // The route gives the page the whole window.
    setProperty("zvPlacesItself", true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#faceRestorationPage{background:#101012;}"));
    auto* leading = new QWidget;
    auto* row = new QHBoxLayout(leading);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(8);
    auto* back = new BackButton(leading);
    QObject::connect(back, &QAbstractButton::clicked, route, [route] { route->pop(); });
    auto* label = new QLabel(title, leading);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setFont(theme::font(14, 500));
    label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    row->addWidget(back);
    row->addWidget(label);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleBar(leading, nullptr, true, {}, this));
    column->addStretch(1);
  }
};

}  // namespace

QFuture<std::optional<QVariant>> openFaceRestorationPage(QWidget* context) {
  DialogOptions options;
  options.barrierColor = theme::kBearBackground;
  options.dismissWithEsc = false;
  return showMyDialog(context, [](DialogRoute* route) { return new FullPage(QStringLiteral("人脸超清"), route); },
                      options);
}

QFuture<std::optional<QVariant>> openSuperResolutionDialog(QWidget* context) {
  return showMyDialog(context, [](DialogRoute*) {
    CommonDialogConfig config;
    config.title = QStringLiteral("图像超分");
    config.maxWidth = 800;
    config.maxHeight = 600;
    auto* body = new QWidget;
    body->setMinimumSize(560, 300);
    return new CommonDialog(config, body);
  });
}

}  // namespace zv
