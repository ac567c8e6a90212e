/*
 * Builds the account menu: a card with name, phone and level on top, then the entries that run the
 * shell's actions. buildUserMenu turns the entries into a flyout, styles it and inserts the card
 * before the first entry. The card copies what it needs from the account, so a menu shows the data
 * it was built with.
 */
#include "page/app/user_menu.h"

#include "constants/theme.h"
#include "page/app/user_menu_glyphs.h"
#include "page/component/common/box_layouts.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "page/component/controls/menu_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace zv {

UserMenuAccountCard::UserMenuAccountCard(const Photog& photog, QWidget* parent) : HoverRepaint(parent) {
  setObjectName(QStringLiteral("userMenuAccountCard"));
  setAttribute(Qt::WA_Hover);
  if (photog.staff) {
    nickname_ = photog.staff->nickname;
    // The suffix marks the number as a sub-account's; the main account's number is shown bare.
    phone_ = photog.staff->mobileNum + QStringLiteral("（子账号）");
  } else {
    nickname_ = photog.nickname;
    phone_ = photog.mobileNum;
  }
  // A sub-account carries the main account's level.
  if (photog.level.orderNum > 1) level_tag_url_ = photog.level.tag;

  auto* column = columnLayout(this, {12, 9, 12, 9}, 3);
  auto* top = rowLayout(nullptr, {0, 0, 0, 0}, 6);
  auto* name = new QLabel(nickname_, this);
  name->setObjectName(QStringLiteral("accountNickname"));
  name->setFont(theme::font(12, 600));
  name->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  top->addWidget(name);
  if (!level_tag_url_.isEmpty()) {
    // Only the height of 15 is fixed; the width is left open, as tags may differ in shape.
    auto* tag = new CustomCachedNetworkImage(level_tag_url_, 60, std::nullopt, 15, ImageFit::contain, this);
    tag->setObjectName(QStringLiteral("levelTag"));
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(tag, 0, Qt::AlignVCenter);
  }
  top->addStretch(1);
  column->addLayout(top);
  auto* phone = new QLabel(phone_, this);
  phone->setObjectName(QStringLiteral("accountPhone"));
  phone->setFont(theme::font(12));
  phone->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
  column->addWidget(phone);
  // The labels let the pointer through, so the card itself gets the hover and the clicks over its
  // text.
  for (QLabel* l : {name, phone}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UserMenuAccountCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The 4 px side inset equals the entries' margin in the menu's style sheet, so the card's box
  // lines up with their highlight.
  box.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
  p.fillPath(box, theme::white(isHovered() ? 0.10 : 0.05));
}

// Taken here so the menu neither triggers anything nor closes.
void UserMenuAccountCard::mousePressEvent(QMouseEvent* event) { event->accept(); }
void UserMenuAccountCard::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

QMenu* buildUserMenu(const Photog& photog, bool inviteEnabled, const UserMenuActions& actions, QWidget* parent) {
  const QColor glyph = theme::white(0.9);
  // The lambda refers to the local glyph colour, which is fine as it is used only within this
  // function. The action is handed to the entry as its callback.
  auto entry = [&glyph](UserMenuGlyph g, const char* text, const std::function<void()>& act) {
    MenuEntry e = MenuEntry::item(QString::fromUtf8(text), act);
    e.leading = userMenuIcon(g, glyph);
    return e;
  };
  QList<MenuEntry> entries;
  // Without invitations the settings entry comes first, and the card is then placed before that
  // one.
  if (inviteEnabled) entries << entry(UserMenuGlyph::invite, "邀请码", actions.openInviteCodes);
  entries << entry(UserMenuGlyph::settings, "设置", actions.openSettings)
          << entry(UserMenuGlyph::officialSite, "前往官网", actions.openOfficialSite)
          << entry(UserMenuGlyph::about, "关于我们", actions.openAbout)
          << entry(UserMenuGlyph::logout, "退出登录", actions.logout);
  QMenu* menu = buildMenuFlyout(entries, parent);
  // The style sheet's selectors match this object name; changing one without the other would lose
  // the dark look.
  menu->setObjectName(QStringLiteral("userMenu"));
  // The dark flyout look; the platform's menu style would be light.
  menu->setStyleSheet(QStringLiteral(
      "#userMenu{background:#2B2B2E;border:1px solid rgba(255,255,255,0.1);padding:4px 0;}"
      "#userMenu::item{color:white;background:transparent;padding:7px 18px 7px 10px;border-radius:4px;margin:0 4px;}"
      "#userMenu::item:selected{background:rgba(255,255,255,0.06);}"
      "#userMenu::icon{padding-left:10px;}"
      "#userMenu::separator{height:1px;background:rgba(255,255,255,0.08);margin:4px 8px;}"));
  menu->setFont(theme::font(13));
  menu->setMinimumWidth(kUserMenuMinWidth);
  auto* card = new QWidgetAction(menu);
  // The card is created without a parent because the QWidgetAction takes ownership of it, and the
  // menu owns the action.
  card->setDefaultWidget(new UserMenuAccountCard(photog));
  // Fetched before anything is inserted, so that it still means the first real entry.
  QAction* first = menu->actions().value(0);
  menu->insertAction(first, card);
  // Inserting before the same entry again puts the line after the card: card, separator, first
  // entry.
  menu->insertSeparator(first);
  return menu;
}

}  // namespace zv

#include "moc_user_menu.cpp"
