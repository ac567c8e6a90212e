// The main screen: title bar with the account menu, the navigation rail and
// the pane of the selected entry. Panes whose area is not built into the
// program show their title and nothing else.
#pragma once

#include "controller/app_controller/app_controller.h"
#include "page/app/shell_window_preparation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QHBoxLayout;
class QMenu;

namespace zv {

class AppFlyoutController;
class CustomAppNavPane;
class IconHoverButton;
class NavRailButton;
class SeedUserBadge;
class SeedUserFloatButton;
class ShellAvatar;
class TitleBarPromotionAdBanner;
class TitlePromoButton;

// Builds the pane of an index; registered by each area's pane. An empty
// factory leaves the index to its title-only pane.
using PaneFactory = std::function<QWidget*()>;
void setPaneFactory(int paneIndex, PaneFactory factory);

class App : public QWidget {
  Q_OBJECT
 public:
  // Prepares the window first; until that has ended the screen is a dark
  // surface, then it builds its controller and content.
  explicit App(QWidget* parent = nullptr, ShellWindowSetup windowSetup = {});
  ~App() override;

  bool windowReady() const { return window_ready_; }
  AppController* controller() const { return controller_; }
  QWidget* currentPane() const;
  CustomAppNavPane* navPane() const { return nav_; }
  // The rail's buttons top to bottom (dividers not counted).
  NavRailButton* railButton(int entry) const;
  static QString paneTitle(int paneIndex);

  SeedUserBadge* seedBadge() const { return seed_badge_; }
  SeedUserFloatButton* seedFloatButton() const { return seed_float_; }
  TitleBarPromotionAdBanner* adBanner() const { return ad_banner_; }
  TitlePromoButton* albumPromo() const { return album_promo_; }
  TitlePromoButton* servicePromo() const { return service_promo_; }
  IconHoverButton* helpButton() const { return help_; }
  ShellAvatar* avatar() const { return avatar_; }

  // The open account menu, or null.
  QMenu* userMenu() const;
  // Opens the account menu under the avatar; nothing without an account.
  void showUserMenu();

  AppFlyoutController* tipController() const { return tip_controller_; }
  bool gpuTipShown() const { return gpu_tip_shown_; }
  // Shows the GPU teaching tip at the avatar once per screen, only while the
  // stored GPU choice is off (read again here).
  void showGpuTip();
  QPoint gpuTipPositionForTesting(const QWidget* tip) const { return gpuTipPosition(tip); }

 signals:
  // The account is gone; whoever shows the shell switches to the login page.
  void loginRequired();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the GPU tip sits: centred under the avatar, in screen coordinates.
  QPoint gpuTipPosition(const QWidget* tip) const;
  void onWindowPrepared(const QString& error);
  void buildContent();
  void refresh();
  QWidget* buildTitleBar();
  QWidget* buildLogo(QWidget* parent);
  void scheduleGpuTip();
  void runAfterNextFrame(std::function<void()> callback);
  void dismissMenuSoonUnlessHovered();
  void dismissMenuUnlessPointerOver();
  void refreshSeedBadge();
  void refreshAdBanner();
  void refreshSeedFloat();
  void placeSeedFloat();

  bool window_ready_ = false;
  bool gpu_tip_shown_ = false;
  AppFlyoutController* tip_controller_;
  // The account menu; one open at a time, closed with the shell.
  AppFlyoutController* user_menu_controller_;
  QPointer<AppController> controller_;
  QStackedWidget* panes_ = nullptr;
  CustomAppNavPane* nav_ = nullptr;
  ShellAvatar* avatar_ = nullptr;
  IconHoverButton* help_ = nullptr;
  QHBoxLayout* leading_ = nullptr;
  SeedUserBadge* seed_badge_ = nullptr;
  QWidget* seed_badge_box_ = nullptr;
  std::optional<qint64> seed_badge_day_;
  QHBoxLayout* ad_slot_ = nullptr;
  TitleBarPromotionAdBanner* ad_banner_ = nullptr;
  QStringList ad_shown_;
  TitlePromoButton* album_promo_ = nullptr;
  TitlePromoButton* service_promo_ = nullptr;
  SeedUserFloatButton* seed_float_ = nullptr;
  bool watching_keys_ = false;
};

}  // namespace zv
