// The main screen: title bar with the account menu, the navigation rail and
// the pane of the selected entry. Panes whose area is not built into the
// program show their title and nothing else.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QToolButton;
class QLabel;
class QHBoxLayout;

namespace zv {

class AppController;
class SeedUserBadge;
class SeedUserFloatButton;
class TitleBarPromotionAdBanner;
class TitlePromoPill;

// Builds the pane of an index; registered by each area's pane.
using PaneFactory = std::function<QWidget*()>;
void setPaneFactory(int paneIndex, PaneFactory factory);

class App : public QWidget {
  Q_OBJECT
 public:
  explicit App(QWidget* parent = nullptr);
  ~App() override;

  AppController* controller() const { return controller_; }
  QWidget* currentPane() const;
  QToolButton* railButton(int entry) const;
  static QString paneTitle(int paneIndex);
  SeedUserBadge* seedBadge() const { return seed_badge_; }
  SeedUserFloatButton* seedFloatButton() const { return seed_float_; }
  TitleBarPromotionAdBanner* adBanner() const { return ad_banner_; }
  TitlePromoPill* albumPromo() const { return album_promo_; }
  TitlePromoPill* servicePromo() const { return service_promo_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  QWidget* buildTitleBar();
  QWidget* buildRail();
  void showUserMenu();
  void refreshSeedBadge();
  void refreshAdBanner();
  void refreshSeedFloat();
  void placeSeedFloat();

  AppController* controller_;
  QStackedWidget* panes_ = nullptr;
  QList<QToolButton*> rail_;
  QList<int> rail_panes_;
  QLabel* account_label_ = nullptr;
  QToolButton* avatar_ = nullptr;
  QHBoxLayout* leading_ = nullptr;
  SeedUserBadge* seed_badge_ = nullptr;
  std::optional<qint64> seed_badge_day_;
  QHBoxLayout* ad_slot_ = nullptr;
  TitleBarPromotionAdBanner* ad_banner_ = nullptr;
  QStringList ad_shown_;
  TitlePromoPill* album_promo_ = nullptr;
  TitlePromoPill* service_promo_ = nullptr;
  SeedUserFloatButton* seed_float_ = nullptr;
};

}  // namespace zv
