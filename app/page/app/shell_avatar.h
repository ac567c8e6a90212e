// The account's avatar in the title bar, a 24 x 24 circle: an empty disc of
// white at 10 % without an account, the account's picture over that disc,
// or the sub-account's StaffAvatar. Reports the pointer entering and leaving.
#pragma once

#include "page/component/network_image/custom_cached_network_image.h"
#include "page/component/promo/staff_avatar.h"
#include "service/api/photog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace zv {

class ShellAvatar : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { none, account, staff };
  static constexpr int kSize = 24;

  explicit ShellAvatar(QWidget* parent = nullptr);

  // Rebuilds the picture only when what it shows changed.
  void setAccount(const std::optional<Photog>& photog);
  Kind kind() const { return kind_; }
  StaffAvatar* staffAvatar() const { return staff_; }
  // The main account's picture, null otherwise.
  CustomCachedNetworkImage* accountImage() const { return image_; }
  // The picture's address (the account's or the sub-account's).
  QString imageUrl() const { return url_; }

 signals:
  void entered();
  void left();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Kind kind_ = Kind::none;
  QString url_;
  QString nickname_;
  QPointer<StaffAvatar> staff_;
  QPointer<CustomCachedNetworkImage> image_;
};

}  // namespace zv
