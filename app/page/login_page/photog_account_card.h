// One entry of the account chooser: the avatar in a circle, the nickname on
// one line (cut with an ellipsis), the masked number and a chevron; lightens
// under the pointer.
#pragma once

#include "page/component/common/hover_repaint.h"
#include "service/api/account_parts.h"

#include <QAbstractButton>

namespace zv {

class CustomCachedNetworkImage;

class PhotogAccountCard : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  explicit PhotogAccountCard(const PhotogSimple& account, QWidget* parent = nullptr);

  CustomCachedNetworkImage* avatar() const { return avatar_; }
  // The nickname as drawn in the card's current width.
  QString shownNickname() const;
  QString maskedMobile() const { return masked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textRect() const;

  QString nickname_;
  QString masked_;
  CustomCachedNetworkImage* avatar_;
};

}  // namespace zv
