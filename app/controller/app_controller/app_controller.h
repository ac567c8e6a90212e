// The navigation shell's state: selected pane, account, advertisement,
// configuration switches; performs the logout. Holds no widgets: what the
// screen shows in answer comes out as signals.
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

#include <functional>
#include <optional>

namespace zv {

class AiInpaintRemoteConfig;
class SessionTokenVault;
class TrackingService;

// What the shell's controller works with; tests hand in their own address.
struct AppControllerServices {
  // Address of the online service, read at each request.
  std::function<QString()> baseUrl;
  TrackingService* tracking = nullptr;
  AiInpaintRemoteConfig* aiInpaint = nullptr;
  SessionTokenVault* sessionTokens = nullptr;

  // The process's own services with [baseUrl].
  static AppControllerServices process(std::function<QString()> baseUrl);
};

class AppController : public QObject {
  Q_OBJECT
 public:
  explicit AppController(AppControllerServices services, QObject* parent = nullptr);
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

  void changePaneIndex(int index);
  QFuture<void> loadSystemConfig();
  QFuture<void> loadPhotog();
  QFuture<void> loadLatestAdvert();
  QFuture<void> logout();
  // Loads the newest release; a failed request keeps the earlier one.
  QFuture<void> loadVersion();
  // Loads the newest release and compares it with the installed one: true
  // when version() holds a newer one. A failed request keeps the earlier one.
  QFuture<bool> checkVersion();

  // Feature key of a pane's enter event; "" for the tools pane.
  static QString paneFeatureKey(int index);
  void trackEnter(const QString& featureKey);

 signals:
  void changed();
  // A logout begins: whatever the shell still covers with a loading overlay
  // is released before the login page shows.
  void loggingOut();
  // The account is gone (logout or refused); the shell shows the login page.
  // The controller deletes itself right after.
  void loginRequired();
  // The start-up check found a release newer than the installed one, held
  // in version() and versionDetails(); the shell offers it.
  void newerVersionFound();

 private:
  AppControllerServices services_;
  std::optional<Photog> photog_;
  int pane_index_ = 0;
  bool invite_enabled_ = true;
  bool ai_inpaint_enabled_ = false;
  std::optional<Advertisement> advertisement_;
  std::optional<SeedEnableConfig> seed_config_;
  std::optional<Version> version_;
  QList<VersionDetail> version_details_;
  bool seed_float_collapsed_ = false;
  bool logging_out_ = false;
};

}  // namespace zv
