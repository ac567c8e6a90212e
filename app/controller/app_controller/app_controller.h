// The navigation shell's state: selected pane, account, advertisement,
// configuration switches; performs the logout. Holds no widgets.
#pragma once

#include "service/api/advertisement_service.h"
#include "service/api/photog.h"
#include "service/api/seed_enable_config.h"
#include "service/api/system_config_service.h"
#include "service/api/version_service.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class AppFlyoutController;

class AppController : public QObject {
  Q_OBJECT
 public:
  using BaseUrl = std::function<QString()>;
  // Switches the window and the routes back to the login page.
  using ShowLogin = std::function<void()>;

  AppController(BaseUrl baseUrl, ShowLogin showLogin, QObject* parent = nullptr);
  ~AppController() override;

  // The registered controller, or null.
  static AppController* current();

  // Reads the account, starts the loads and records the pane's enter event.
  void onInit();

  const std::optional<Photog>& photog() const { return photog_; }
  int paneIndex() const { return pane_index_; }
  bool inviteEnabled() const { return invite_enabled_; }
  // Cloud AI inpainting, as the last system configuration switched it.
  bool aiInpaintEnabled() const { return ai_inpaint_enabled_; }
  const std::optional<Advertisement>& advertisement() const { return advertisement_; }
  const std::optional<SeedEnableConfig>& seedConfig() const { return seed_config_; }
  bool seedFloatCollapsed() const { return seed_float_collapsed_; }
  void expandSeedFloat();
  void collapseSeedFloat();
  const std::optional<Version>& version() const { return version_; }
  const QList<VersionDetail>& versionDetails() const { return version_details_; }

  // Opens and closes the account menu; deleting the controller closes it.
  AppFlyoutController* userMenuController() const { return user_menu_controller_; }

  // The shell's widget that dialogs and messages of the controller attach to.
  void setContext(QWidget* context) { context_ = context; }
  QWidget* context() const { return context_.data(); }

  void changePaneIndex(int index);
  QFuture<void> loadSystemConfig();
  QFuture<void> loadPhotog();
  QFuture<void> loadLatestAdvert();
  QFuture<void> logout();
  // Loads the newest release; a failed request keeps the earlier one.
  QFuture<void> loadVersion();
  // Offers a newer release in the version dialog; unless silent, shows the
  // loading overlay meanwhile and says so when there is nothing newer.
  QFuture<void> checkVersion(bool silent);

  // Feature key of a pane's enter event; "" for the tools pane.
  static QString paneFeatureKey(int index);
  static void trackEnter(const QString& featureKey);

 signals:
  void changed();

 private:
  BaseUrl base_url_;
  ShowLogin show_login_;
  std::optional<Photog> photog_;
  int pane_index_ = 0;
  bool invite_enabled_ = true;
  bool ai_inpaint_enabled_ = false;
  std::optional<Advertisement> advertisement_;
  std::optional<SeedEnableConfig> seed_config_;
  std::optional<Version> version_;
  QList<VersionDetail> version_details_;
  QPointer<QWidget> context_;
  bool seed_float_collapsed_ = false;
  bool logging_out_ = false;
  AppFlyoutController* user_menu_controller_;
};

}  // namespace zv
