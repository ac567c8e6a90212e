/*
 * Renders the logo's vector resource into a square pixmap sized for the primary screen, optionally
 * clipped to rounded corners; without a screen it uses a ratio of 1.
 */
#include "page/component/about/app_logo.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>
#include <QtMath>

namespace zv {

QPixmap appLogo(int size) { return appLogo(size, 0); }

QPixmap appLogo(int size, double cornerRadius) {
  if (size <= 0) return {};
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
  const int pixels = qCeil(size * ratio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QString::fromLatin1(kAppLogoResource));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (cornerRadius > 0) {
    QPainterPath clip;
    // The painter works in device pixels here, so the logical radius is scaled too: 6 becomes 12
    // at ratio 2.
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), cornerRadius * ratio, cornerRadius * ratio);
    painter.setClipPath(clip);
  }
  renderer.render(&painter, QRectF(0, 0, pixels, pixels));
  painter.end();
  // Set only after painting; set earlier, it would make the painter scale the already scaled
  // coordinates again.
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace zv
