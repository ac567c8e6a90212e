/*
 * Shows the current account as a small round avatar made of a painted disc and, where there is
 * one, a child picture on top. setAccount picks the kind and swaps the child; paintEvent reads the
 * stored kind and nickname to draw what lies behind it. Pointer events stay with this widget,
 * which turns them into signals.
 */
#include "page/app/shell_avatar.h"

#include "constants/theme.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "page/component/promo/staff_avatar.h"

#include <QPainter>

namespace zv {

ShellAvatar::ShellAvatar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shellAvatar"));
  setFixedSize(kSize, kSize);
}

void ShellAvatar::setAccount(const std::optional<Photog>& photog) {
  // A sub-account takes precedence: when staff is set, the picture and name come from it and the
  // main account's are not used.
  const Kind kind = !photog ? Kind::none : (photog->staff ? Kind::staff : Kind::account);
  const QString url = !photog ? QString() : (photog->staff ? photog->staff->avatar : photog->avatar);
  const QString nickname = !photog ? QString() : (photog->staff ? photog->staff->nickname : photog->nickname);
  if (kind == kind_ && url == url_ && nickname == nickname_) return;
  kind_ = kind;
  url_ = url;
  nickname_ = nickname;
  // Deleting clears the QPointers, so the getters return null rather than a dead widget when the
  // new kind has no such picture. Deleting a null pointer does nothing.
  delete staff_.data();
  delete image_.data();
  QWidget* picture = nullptr;
  if (kind_ == Kind::staff) {
    picture = staff_ = new StaffAvatar(url_, nickname_, kSize, this);
  } else if (kind_ == Kind::account && !url_.isEmpty()) {
    image_ = new CustomCachedNetworkImage(url_, 50, kSize, kSize, ImageFit::cover, this);
    image_->setClipOval(true);
    picture = image_;
  }
  if (picture) {
    // The avatar, not its picture, tracks the pointer.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setGeometry(rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    picture->show();
  }
  update();
}

void ShellAvatar::paintEvent(QPaintEvent*) {
  // The disc, with the nickname's initial, also stands behind an account
  // picture that is missing, still loading or failed, so the menu's only
  // entrance is never an empty circle.
  if (kind_ == Kind::staff) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(0.1));
  p.drawEllipse(QRectF(rect()));
  const QString initial = kind_ == Kind::account ? cutStringByType(nickname_.trimmed()) : QString();
  if (initial.isEmpty()) return;
  p.setPen(theme::white(0.85));
  p.setFont(theme::font(12, 600));
  p.drawText(QRectF(0, 0, width(), height() - 1), Qt::AlignCenter, initial);
}

void ShellAvatar::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit entered();
}

void ShellAvatar::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit left();
}

}  // namespace zv

#include "moc_shell_avatar.cpp"
