/*
 * Turns a bundled SVG into a recoloured document, draws that into a pixmap and paints it on a
 * fixed-size widget. A paint runs from paintEvent through pixmap and svg down to originalSvg,
 * unless a cached result ends it earlier. Both caches are function statics shared by all widgets
 * and take no lock, so they rely on use from one thread.
 */
#include "iconfont/icon_font.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

// Stays outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void ensureIconResources() {
  // The set lives in a static library; its resources register only when referenced.
  static const bool registered = [] {
    Q_INIT_RESOURCE(iconfont);
    return true;
  }();
  (void)registered;
}

namespace zv {
namespace {

QByteArray originalSvg(IconNames name) {
  static QHash<int, QByteArray> cache;
  auto it = cache.find(int(name));
  if (it != cache.end()) return *it;
  ensureIconResources();
  QFile file(QStringLiteral(":/iconfont/icons/%1.svg").arg(iconName(name)));
  QByteArray data;
  if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  // An unreadable icon is stored as empty bytes too and not tried again; its pixmap then stays
  // transparent.
  cache.insert(int(name), data);
  return data;
}

}  // namespace

IconFont::IconFont(IconNames name, const QString& color, double size, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
}

void IconFont::setName(IconNames name) {
  name_ = name;
  update();
}

void IconFont::setColor(const QString& color) {
  color_ = color;
  update();
}

void IconFont::setIconSize(double size) {
  size_ = size;
  setFixedSize(sizeHint());
  update();
}

QSize IconFont::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

QString IconFont::getColor(const QString& color, const QString& defaultColor) {
  return color.isEmpty() ? defaultColor : color;
}

QByteArray IconFont::svg(IconNames name, const QString& color) {
  const QString source = QString::fromUtf8(originalSvg(name));
  if (color.isEmpty()) return source.toUtf8();
  // Only the fill attribute of each path changes; opacities stay.
  static const QRegularExpression pathFill(QStringLiteral("(<path\\b[^>]*?\\sfill=\")([^\"]*)(\")"));
  QString out;
  qsizetype last = 0;
  auto it = pathFill.globalMatch(source);
  while (it.hasNext()) {
    const auto m = it.next();
    // For a fill value at offsets 12 to 16, the first 12 characters are copied, the colour
    // follows, and last becomes 16, so the closing quote comes with the next copy.
    out += source.mid(last, m.capturedStart(2) - last);
    // Escaping keeps a quote in the colour text from ending the attribute.
    out += getColor(color, m.captured(2)).toHtmlEscaped();
    last = m.capturedEnd(2);
  }
  out += source.mid(last);
  return out.toUtf8();
}

QPixmap IconFont::pixmap(IconNames name, const QString& color, double size, double devicePixelRatio) {
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(int(name)).arg(color).arg(size).arg(devicePixelRatio);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  // Size 18 at ratio 1.25 gives 22.5, hence 23 pixels; the minimum of 1 avoids a null pixmap at
  // size 0.
  const int px = qMax(1, qCeil(size * devicePixelRatio));
  QPixmap pm(px, px);
  pm.fill(Qt::transparent);
  QSvgRenderer renderer(svg(name, color));
  if (renderer.isValid()) {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Wide artwork (the badge, the compress icon) keeps its proportions, centred.
    const QSizeF vb = renderer.viewBoxF().size();
    QRectF target(0, 0, px, px);
    if (vb.width() > 0 && vb.height() > 0 && vb.width() != vb.height()) {
      // A 1792 by 1024 view box in 40 pixels becomes 40 by about 22.9, placed about 8.6 down.
      const QSizeF fitted = vb.scaled(target.size(), Qt::KeepAspectRatio);
      target = QRectF(QPointF((px - fitted.width()) / 2, (px - fitted.height()) / 2), fitted);
    }
    renderer.render(&p, target);
  }
  // Set after drawing: a painter on a pixmap with a ratio works in logical units, while target is
  // in device pixels.
  pm.setDevicePixelRatio(devicePixelRatio);
  if (cache.size() > 512) cache.clear();
  cache.insert(key, pm);
  return pm;
}

void IconFont::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(QPointF(0, 0), pixmap(name_, color_, size_, devicePixelRatioF()));
}

}  // namespace zv

#include "moc_icon_font.cpp"
