#include "controller/app_controller/app_controller.h"

#include "utils/future_chain.h"

#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/api/key_value_store.h"
#include "service/api/photog_service.h"
#include "service/api/session_hooks.h"
#include "service/api/session_token_vault.h"
#include "service/tracking/tracking_service.h"

#include "page/component/common/app_flyout_controller.h"
#include "page/component/common/version_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace zv {

namespace {

QPointer<AppController>& currentSlot() {
  static QPointer<AppController> slot;
  return slot;
}

void trackSafe(const QString& name, const QString& module, const TrackOptions& options = {}) {
  try {
    TrackingService::instance().track(name, module, options);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[App] event not recorded:" << e.what();
  }
}

}  // namespace

AppController::AppController(BaseUrl baseUrl, ShowLogin showLogin, QObject* parent)
    : QObject(parent),
      base_url_(std::move(baseUrl)),
      show_login_(std::move(showLogin)),
      user_menu_controller_(new AppFlyoutController(this)) {
  currentSlot() = this;
  SessionHooks::setLogoutHandler([] {
    if (AppController* c = AppController::current()) c->logout();
  });
}

AppController::~AppController() {
  if (currentSlot() == this) {
    currentSlot() = nullptr;
    SessionHooks::setLogoutHandler({});
  }
}

AppController* AppController::current() { return currentSlot().data(); }

QString AppController::paneFeatureKey(int index) {
  static const char* keys[] = {"pick_photo", "face_cluster", "group_photo_roster", "optimal_group_photo", "portrait_retouch",
                               "smart_pick", "",           "inpaint",            "portrait_matting"};
  return index >= 0 && index < 9 ? QString::fromLatin1(keys[index]) : QString();
}

void AppController::trackEnter(const QString& featureKey) {
  if (!featureKey.isEmpty()) trackSafe(featureKey + QStringLiteral("_enter"), featureKey);
}

void AppController::onInit() {
  try {
    photog_ = Photog::getFromLocal();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] account not readable:" << e.what();
  }
  loadSystemConfig();
  loadPhotog();
  loadLatestAdvert();
  checkVersion(true);
  trackEnter(paneFeatureKey(pane_index_));
}

void AppController::changePaneIndex(int index) {
  pane_index_ = index;
  emit changed();
  trackEnter(paneFeatureKey(index));
}

void AppController::expandSeedFloat() {
  seed_float_collapsed_ = false;
  emit changed();
}

void AppController::collapseSeedFloat() {
  seed_float_collapsed_ = true;
  emit changed();
}

QFuture<void> AppController::loadSystemConfig() {
  QPointer<AppController> self(this);
  return recoverWith(SystemConfigService(base_url_()).getConfigMap(), ConfigMap(),
                     [](const char* e) { qDebug().noquote() << "[App] configuration:" << e; })
      .then(this, [self](const ConfigMap& map) {
        MyStrings::applySystemConfig(map);
        if (!self) return;
        if (map.contains(QStringLiteral("invite_enable"))) self->invite_enabled_ = map.value(QStringLiteral("invite_enable")) == QLatin1String("1");
        AiInpaintRemoteConfig& remote = AiInpaintRemoteConfig::instance();
        remote.apply(map);
        self->ai_inpaint_enabled_ = remote.enabled();
        self->seed_config_ = SeedEnableConfig::parse(map.value(QStringLiteral("seed_enable")));
        emit self->changed();
      });
}

QFuture<void> AppController::loadPhotog() {
  QPointer<AppController> self(this);
  return recoverWith(PhotogService(base_url_()).getInfo(), std::optional<Photog>(),
                     [](const char* e) { qDebug().noquote() << "[App] account refresh:" << e; })
      .then(this, [self](const std::optional<Photog>& fetched) {
        if (!self) return;
        if (!fetched) {
          if (!self->photog_) self->logout();
          return;
        }
        // The refreshed record carries the session token only in memory.
        Photog p = *fetched;
        if (self->photog_) p.sessionToken = self->photog_->sessionToken;
        self->photog_ = p;
        emit self->changed();
      });
}

QFuture<void> AppController::loadLatestAdvert() {
  QPointer<AppController> self(this);
  return recoverWith(AdvertisementService(base_url_()).getLatest(), std::optional<Advertisement>())
      .then(this, [self](const std::optional<Advertisement>& ad) {
        if (!self) return;
        self->advertisement_ = ad;
        emit self->changed();
      });
}

QFuture<void> AppController::loadVersion() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  QPointer<AppController> self(this);
  const QString base = base_url_();
  recoverWith(VersionService(base).getLastVersion(), std::optional<Version>(),
              [](const char* e) { qDebug().noquote() << "[App] version:" << e; })
      .then(this, [self, base, done](const std::optional<Version>& latest) {
        if (!self || !latest) {
          done->finish();
          return;
        }
        const Version found = *latest;
        recoverWith(VersionService(base).getVersionDetail(found.id), QList<VersionDetail>(),
                    [](const char* e) { qDebug().noquote() << "[App] release notes:" << e; })
            .then(self.data(), [self, found, done](const QList<VersionDetail>& details) {
              if (self) {
                self->version_details_ = details;
                self->version_ = found;
                emit self->changed();
              }
              done->finish();
            });
      });
  return finished;
}

QFuture<void> AppController::checkVersion(bool silent) {
  if (!silent) ViewUtil::showLoading();
  QPointer<AppController> self(this);
  // The application as context, so the overlay is released even when the
  // controller is gone by then.
  return loadVersion().then(QCoreApplication::instance(), [self, silent] {
    if (!silent) ViewUtil::hideLoading();
    if (!self || !self->context_) return;
    QString stored;
    try {
      stored = readStoreText(QStringLiteral("version"));
    } catch (const std::exception& e) {
      qWarning().noquote() << "[App] installed version not readable:" << e.what();
    }
    if (isNewerVersion(stored, self->version_)) {
      showVersionDialog(self->context_, *self->version_, self->version_details_);
      return;
    }
    if (!silent)
      ViewUtil::showInfoBar({.content = QStringLiteral("当前已经是最新版本"),
                             .severity = InfoBarSeverity::success,
                             .context = QPointer<QWidget>(self->context_)});
  });
}

QFuture<void> AppController::logout() {
  QPromise<void> done;
  done.start();
  if (logging_out_) {
    done.finish();
    return done.future();
  }
  logging_out_ = true;
  // Nothing started in the shell may keep the login page blocked.
  ViewUtilLoading::releaseAll();
  trackSafe(QStringLiteral("auth_logout"), QStringLiteral("auth"), {{}, {}, {}, {}, QJsonObject{{"trigger", "manual"}}});
  try {
    appStore().remove(QLatin1String(kPhotogKey));
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] logout:" << e.what();
  }
  SessionTokenVault::instance().clear();
  ShowLogin showLogin = show_login_;
  if (currentSlot() == this) {
    currentSlot() = nullptr;
    SessionHooks::setLogoutHandler({});
  }
  deleteLater();
  if (showLogin) showLogin();
  done.finish();
  return done.future();
}

}  // namespace zv
