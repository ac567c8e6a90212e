// The account menu under the title bar's avatar: an account card, then
// "邀请码" (while invite codes are enabled), "设置", "前往官网", "关于我们"
// and "退出登录".
#pragma once

#include "page/component/common/hover_repaint.h"
#include "service/api/photog.h"

#include <QWidget>

#include <functional>

class QMenu;

namespace zv {

struct UserMenuActions {
  std::function<void()> openInviteCodes;
  std::function<void()> openSettings;
  std::function<void()> openOfficialSite;
  std::function<void()> openAbout;
  std::function<void()> logout;
};

// The signed-in account: nickname in semi-bold 12 with the level's tag image
// (main account's level, only above order 1), the phone number below at
// 50 %; a sub-account shows its own nickname and number with "（子账号）".
// A box of white at 5 %, 10 % while hovered; a click does nothing.
class UserMenuAccountCard : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  explicit UserMenuAccountCard(const Photog& photog, QWidget* parent = nullptr);

  QString nickname() const { return nickname_; }
  QString phoneLine() const { return phone_; }
  // The level's tag image address, empty when no tag is shown.
  QString levelTagUrl() const { return level_tag_url_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString nickname_;
  QString phone_;
  QString level_tag_url_;
};

inline constexpr int kUserMenuMinWidth = 210;

// The menu for [photog]; the caller shows it. Entries without an action are
// shown disabled.
QMenu* buildUserMenu(const Photog& photog, bool inviteEnabled, const UserMenuActions& actions,
                     QWidget* parent = nullptr);

}  // namespace zv
