/*
 * Shows an avatar in one of two ways, fixed at construction by whether the URL contains
 * "default_". A placeholder paints the initial itself and has no image child; otherwise a child
 * image view does the drawing and paintEvent returns at once.
 */
#include "page/component/promo/staff_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "constants/theme.h"
#include "page/component/network_image/custom_cached_network_image.h"

namespace zv {

QString cutStringByType(const QString& nickname) {
  QString s = nickname;
  // For example "aNNA" becomes "Anna" and yields "An", while "李雷" yields "李". A blank nickname
  // skips the casing.
  if (!s.trimmed().isEmpty()) s = s.left(1).toUpper() + s.mid(1).toLower();
  if (s.size() == 1) return s;
  if (s.isEmpty()) return s;
  if (s.at(0).unicode() > 255) {
    // One character, which may be a surrogate pair.
    return s.at(0).isHighSurrogate() && s.size() > 1 ? s.left(2) : s.left(1);
  }
  return s.left(2);
}

StaffAvatar::StaffAvatar(const QString& avatarUrl, const QString& nickname, double size, QWidget* parent)
    : QWidget(parent), placeholder_(avatarUrl.contains(QStringLiteral("default_"))), initial_(cutStringByType(nickname)) {
  setFixedSize(qRound(size), qRound(size));
  // image_ stays null for a placeholder, which setImage tests for.
  if (placeholder_) return;
  image_ = new CustomCachedNetworkImage(avatarUrl, size * 2, size, size, ImageFit::cover, this);
  image_->setClipOval(true);
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StaffAvatar::setImage(const QImage& image) {
  if (image_) image_->setImage(image);
}

void StaffAvatar::paintEvent(QPaintEvent*) {
  if (!placeholder_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  circle.addEllipse(QRectF(rect()));
  p.setClipPath(circle);
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::black);
  p.setFont(theme::font(12, 600));
  // The box is one pixel shorter than the widget, which lifts the centred text by half a pixel.
  p.drawText(QRectF(0, 0, width(), height() - 1), Qt::AlignCenter, initial_);
}

}  // namespace zv

#include "moc_staff_avatar.cpp"
