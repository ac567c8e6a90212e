/*
 * Runs the shell's start-up loads, publishes their results through changed(), and ends the session
 * on logout. The controller registers itself in a process-wide slot, through which the session
 * hook reaches it. Each load turns a failed request into a fallback value and checks a QPointer
 * before touching members, since the controller may be gone when the answer comes. onInit() must
 * read the local account before the account refresh, which depends on it. logout() leaves the slot
 * first and announces the login page last, with deletion deferred to the event loop.
 */
#include "controller/app_controller/app_controller.h"

#include "utils/future_chain.h"

#include "service/ai_image/ai_inpaint_remote_config.h"
#include "storage/key_value_store.h"
#include "service/api/photog_service.h"
#include "service/api/session_hooks.h"
#include "service/api/session_token_vault.h"
#include "service/tracking/tracking_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace zv {

namespace {

// The QPointer becomes null by itself when the controller is destroyed. Returning a reference lets
// callers assign the slot.
QPointer<AppController>& currentSlot() {
  static QPointer<AppController> slot;
  return slot;
}

// A null service turns tracking off, and a standard exception is only logged, so recording an
// event does not interrupt a pane change or logout.
void trackSafe(TrackingService* tracking, const QString& name, const QString& module,
               const TrackOptions& options = {}) {
  if (!tracking) return;
  try {
    tracking->track(name, module, options);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[App] event not recorded:" << e.what();
  }
}

}  // namespace

// The pointers refer to process-wide instances; the controller uses them without owning them.
AppControllerServices AppControllerServices::process(std::function<QString()> baseUrl) {
  return {std::move(baseUrl), &TrackingService::instance(), &AiInpaintRemoteConfig::instance(),
          &SessionTokenVault::instance()};
}

AppController::AppController(AppControllerServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  currentSlot() = this;
  // The handler looks the controller up when called instead of capturing this, so it does nothing
  // once the slot is empty.
  SessionHooks::setLogoutHandler([] {
    if (AppController* c = AppController::current()) c->logout();
  });
}

AppController::~AppController() {
  // A newer controller may have taken the slot already; its registration and logout handler must
  // then stay.
  if (currentSlot() == this) {
    currentSlot() = nullptr;
    SessionHooks::setLogoutHandler({});
  }
}

AppController* AppController::current() { return currentSlot().data(); }

// Index 6 has an empty key and an index outside 0 to 8 gives an empty string; trackEnter() skips
// both. The bound must match the length of the table.
QString AppController::paneFeatureKey(int index) {
  static const char* keys[] = {"pick_photo", "face_cluster", "group_photo_roster", "optimal_group_photo", "portrait_retouch",
                               "smart_pick", "",           "inpaint",            "portrait_matting"};
  return index >= 0 && index < 9 ? QString::fromLatin1(keys[index]) : QString();
}

void AppController::trackEnter(const QString& featureKey) {
  if (!featureKey.isEmpty()) trackSafe(services_.tracking, featureKey + QStringLiteral("_enter"), featureKey);
}

void AppController::onInit() {
  try {
    // Has to come before loadPhotog(), which logs out when no account is held and takes the
    // session token from this one.
    photog_ = Photog::getFromLocal();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] account not readable:" << e.what();
  }
  // The loads run side by side and are not awaited, so changed() may come several times and in any
  // order.
  loadSystemConfig();
  loadPhotog();
  loadLatestAdvert();
  QPointer<AppController> self(this);
  checkVersion().then(this, [self](bool newer) {
    if (self && newer) emit self->newerVersionFound();
  });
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

// A failed request goes on with an empty map, so the steps below also run then.
QFuture<void> AppController::loadSystemConfig() {
  QPointer<AppController> self(this);
  return recoverWith(SystemConfigService(services_.baseUrl()).getConfigMap(), ConfigMap(),
                     [](const char* e) { qDebug().noquote() << "[App] configuration:" << e; })
      .then(this, [self](const ConfigMap& map) {
        // Runs before the check of self because it touches no member of the controller.
        MyStrings::applySystemConfig(map);
        if (!self) return;
        // A missing entry keeps the earlier value; a present one switches invitations on only when
        // it is exactly "1".
        if (map.contains(QStringLiteral("invite_enable"))) self->invite_enabled_ = map.value(QStringLiteral("invite_enable")) == QLatin1String("1");
        if (AiInpaintRemoteConfig* remote = self->services_.aiInpaint) {
          remote->apply(map);
          self->ai_inpaint_enabled_ = remote->enabled();
        }
        self->seed_config_ = SeedEnableConfig::parse(map.value(QStringLiteral("seed_enable")));
        emit self->changed();
      });
}

QFuture<void> AppController::loadPhotog() {
  QPointer<AppController> self(this);
  return recoverWith(PhotogService(services_.baseUrl()).getInfo(), std::optional<Photog>(),
                     [](const char* e) { qDebug().noquote() << "[App] account refresh:" << e; })
      .then(this, [self](const std::optional<Photog>& fetched) {
        if (!self) return;
        if (!fetched) {
          // With no fetched record, an account read from local storage stays in use. Only when
          // there is none either does the session end.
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

// Unlike the account, the advertisement is replaced even by an empty result, so a failed request
// removes the earlier one.
QFuture<void> AppController::loadLatestAdvert() {
  QPointer<AppController> self(this);
  return recoverWith(AdvertisementService(services_.baseUrl()).getLatest(), std::optional<Advertisement>())
      .then(this, [self](const std::optional<Advertisement>& ad) {
        if (!self) return;
        self->advertisement_ = ad;
        emit self->changed();
      });
}

QFuture<void> AppController::loadVersion() {
  // QPromise can only be moved, but both the outer and the inner continuation must be able to
  // finish it, so they share it through a pointer. Each path has to call finish(), or
  // checkVersion() would wait on.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  QPointer<AppController> self(this);
  const QString base = services_.baseUrl();
  recoverWith(VersionService(base).getLastVersion(), std::optional<Version>(),
              [](const char* e) { qDebug().noquote() << "[App] version:" << e; })
      .then(this, [self, base, done](const std::optional<Version>& latest) {
        if (!self || !latest) {
          // Finishes without touching version_, so an earlier release stays in place.
          done->finish();
          return;
        }
        const Version found = *latest;
        recoverWith(VersionService(base).getVersionDetail(found.id), QList<VersionDetail>(),
                    [](const char* e) { qDebug().noquote() << "[App] release notes:" << e; })
            .then(self.data(), [self, found, done](const QList<VersionDetail>& details) {
              if (self) {
                // Version and notes are set together before changed(), so listeners do not see a
                // new version with old notes. If only the notes fail to load, the version is
                // published with an empty list.
                self->version_details_ = details;
                self->version_ = found;
                emit self->changed();
              }
              done->finish();
            });
      });
  return finished;
}

QFuture<bool> AppController::checkVersion() {
  QPointer<AppController> self(this);
  // The comparison waits for loadVersion() to finish, as version_ is filled only then.
  return loadVersion().then(this, [self] {
    if (!self) return false;
    // Stays empty when the installed version cannot be read, and the comparison runs with that.
    QString stored;
    try {
      stored = readStoreText(QStringLiteral("version"));
    } catch (const std::exception& e) {
      qWarning().noquote() << "[App] installed version not readable:" << e.what();
    }
    return isNewerVersion(stored, self->version_);
  });
}

QFuture<void> AppController::logout() {
  QPromise<void> done;
  done.start();
  if (logging_out_) {
    done.finish();
    return done.future();
  }
  // Set before any signal goes out, so a logout called from a slot returns a finished future at
  // once. It is not reset, because this controller is about to be deleted.
  logging_out_ = true;
  // Nothing started in the shell may keep the login page blocked.
  emit loggingOut();
  trackSafe(services_.tracking, QStringLiteral("auth_logout"), QStringLiteral("auth"), {{}, {}, {}, {}, QJsonObject{{"trigger", "manual"}}});
  // A failure to remove the stored account is logged, and the rest of the logout still runs.
  try {
    appStore().remove(QLatin1String(kPhotogKey));
  } catch (const std::exception& e) {
    qWarning().noquote() << "[App] logout:" << e.what();
  }
  if (services_.sessionTokens) services_.sessionTokens->clear();
  // Deletion comes later, so the slot is emptied here; current() would otherwise still return this
  // controller while the login page shows. It also leaves the slot free for a new controller made
  // in answer to loginRequired().
  if (currentSlot() == this) {
    currentSlot() = nullptr;
    SessionHooks::setLogoutHandler({});
  }
  // Only schedules the deletion; the object is still valid for the signal and the return below.
  deleteLater();
  emit loginRequired();
  done.finish();
  return done.future();
}

}  // namespace zv

#include "moc_app_controller.cpp"
