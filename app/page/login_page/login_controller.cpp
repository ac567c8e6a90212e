/*
 * Keeps the login form's state and runs its requests: it checks the number, asks for an SMS code,
 * counts down the resend lock and logs in by main account (type 1) or sub-account (type 2).
 * Replies continue on this object and test a QPointer before touching fields; changed() then tells
 * the form to redraw. A static slot remembers the controller constructed last, so that the session
 * hook can reach it. login() answers through one shared promise, which the reply handlers of both
 * account types settle.
 */
#include "page/login_page/login_controller.h"

#include "service/api/api_error.h"
#include "storage/key_value_store.h"
#include "service/api/login_service.h"
#include "service/api/photog.h"
#include "service/api/session_hooks.h"
#include "service/tracking/tracking_service.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>

#include <memory>

namespace zv {

namespace {

// The QPointer turns null when the controller is destroyed, so current() yields either a live
// object or null.
QPointer<LoginController>& currentLoginSlot() {
  static QPointer<LoginController> slot;
  return slot;
}

// A std::exception thrown while an event is recorded is logged and dropped here, so tracking can't
// interrupt a login.
void trackLoginEvent(const QString& name, const TrackOptions& options) {
  try {
    TrackingService::instance().track(name, QStringLiteral("auth"), options);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Login] event not recorded:" << e.what();
  }
}

QString loginModeOf(int type) { return type == 2 ? QStringLiteral("staff_code_login") : QStringLiteral("code_login"); }

using BoolPromise = std::shared_ptr<QPromise<bool>>;

// The result has to be added before finish(), because a finished promise takes no further results.
void settle(const BoolPromise& p, bool value) {
  p->addResult(value);
  p->finish();
}

}  // namespace

// Four built-in prefixes fill the drop-down until loadPrefixList() brings a list of its own.
LoginController::LoginController(BaseUrl baseUrl, QObject* parent) : QObject(parent), base_url_(std::move(baseUrl)) {
  prefix_list_ = {{"86", "中国大陆"}, {"852", "中国香港"}, {"853", "中国澳门"}, {"886", "中国台湾"}};
  countdown_timer_.setInterval(1000);
  connect(&countdown_timer_, &QTimer::timeout, this, &LoginController::tick);
  currentLoginSlot() = this;
  // The handler captures nothing and looks the controller up when it is called, so it can outlive
  // this object without holding a stale pointer.
  SessionHooks::setNoPermissionTipsHandler([] {
    if (LoginController* c = LoginController::current()) c->showNoPermissionTips();
  });
}

LoginController::~LoginController() {
  countdown_timer_.stop();
  // Only the controller still in the slot clears it and the hook. If a newer one was constructed
  // before this one died, the newer registration stays.
  if (currentLoginSlot() == this) {
    currentLoginSlot() = nullptr;
    SessionHooks::setNoPermissionTipsHandler({});
  }
}

LoginController* LoginController::current() { return currentLoginSlot().data(); }

void LoginController::onInit() {
  const QString lastMobile = readStoreText(QStringLiteral("lastLoginMobileNum"));
  if (!lastMobile.isEmpty()) {
    mobile_num_ = lastMobile;
    // The form's refresh() doesn't copy the mobile number, so a restored number needs this signal
    // to reach the edit.
    emit mobileNumReplaced(mobile_num_);
  }
  const QString lastPrefix = readStoreText(QStringLiteral("lastLoginMobileNumPrefix"));
  if (!lastPrefix.isEmpty()) mobile_num_prefix_ = lastPrefix;
  loadPrefixList();
}

void LoginController::onReady() {
  const QJsonValue type = appStore().read(QStringLiteral("lastLoginType"));
  // A missing or non-numeric stored value falls back to 1, the main account.
  login_type_ = type.isDouble() ? type.toInt() : 1;
  emit changed();
}

QString LoginController::codeButtonText() const {
  if (sending_code_) return QStringLiteral("发送中");
  if (counting_) return QStringLiteral("%1秒后获取").arg(seconds_left_);
  return QStringLiteral("获取验证码");
}

void LoginController::setMobileNum(const QString& text) { mobile_num_ = text; }
void LoginController::setCode(const QString& text) { code_ = text; }

void LoginController::setAgreed(bool agreed) {
  agreed_ = agreed;
  emit changed();
}

void LoginController::setMobileNumPrefix(const QString& prefix) {
  mobile_num_prefix_ = prefix;
  emit changed();
}

void LoginController::changeLoginType(int type) {
  login_type_ = type;
  // Only the main-account request sends the invitation code, so switching to type 2 drops it.
  if (type == 2) invite_code_.clear();
  emit changed();
}

QFuture<void> LoginController::loadPrefixList() {
  QPointer<LoginController> self(this);
  return LoginService(base_url_())
      .getMobileNumPrefixList()
      .then(this,
            [self](const QList<MobileNumPrefix>& list) {
              // An empty reply leaves the present list in place, as does a failed one, which is
              // only logged.
              if (!self || list.isEmpty()) return;
              self->prefix_list_ = list;
              emit self->changed();
            })
      .onFailed(this, [](const std::exception& e) { qDebug().noquote() << "[Login] prefix list:" << e.what(); });
}

// An empty number fails under every prefix, while the pattern applies to 86 alone: 11 digits, the
// first 1 and the second 3 to 9. So "12812345678" is refused for 86, but "123456789012" passes for
// 852.
QString LoginController::checkNumber(const QString& mobile, const QString& prefix) {
  if (mobile.isEmpty()) return QStringLiteral("请填写手机号码");
  static const QRegularExpression mainland(QStringLiteral("^((13\\d)|(14\\d)|(15\\d)|(16\\d)|(17\\d)|(18\\d)|(19\\d))\\d{8}$"));
  if (prefix == QLatin1String("86") && !mainland.match(mobile).hasMatch()) return QStringLiteral("无效的手机号码");
  return {};
}

// Eleven characters keep the first three and last four. At other lengths the first four are
// replaced by stars, so "91234567" becomes "****4567".
QString LoginController::formatStarMobile(const QString& mobile) {
  if (mobile.size() == 11) return mobile.left(3) + QStringLiteral("****") + mobile.right(4);
  return QStringLiteral("****") + mobile.mid(4);
}

QFuture<void> LoginController::getValidateCode() {
  const QString problem = checkNumber(mobile_num_, mobile_num_prefix_);
  if (!problem.isEmpty()) {
    emit notice(Notice::Warning, problem);
    return QtFuture::makeReadyFuture();
  }
  // Written before the countdown check, so a press during the countdown still remembers the number
  // and prefix.
  appStore().write(QStringLiteral("lastLoginMobileNum"), mobile_num_);
  appStore().write(QStringLiteral("lastLoginMobileNumPrefix"), mobile_num_prefix_);
  if (counting_) return QtFuture::makeReadyFuture();
  sending_code_ = true;
  emit changed();
  LoginService service(base_url_());
  QFuture<ApiResult<NoPayload>> request = login_type_ == 1 ? service.getCode(mobile_num_, mobile_num_prefix_)
                                                           : service.getStaffCode(mobile_num_, mobile_num_prefix_);
  QPointer<LoginController> self(this);
  return request
      .then(this,
            [self](const ApiResult<NoPayload>& r) {
              if (!self) return;
              if (!r.ok()) {
                self->sending_code_ = false;
                emit self->notice(Notice::Warning, r.message);
                emit self->changed();
                return;
              }
              // The countdown starts only on an accepted request; after a refusal or an exception
              // the user can ask again at once.
              self->countdown_timer_.start();
              self->sending_code_ = false;
              self->counting_ = true;
              emit self->focusCode();
              emit self->changed();
            })
      .onFailed(this, [self](const std::exception& e) {
        if (!self) return;
        self->sending_code_ = false;
        emit self->notice(Notice::Warning, userTextOfBackendError(e));
        emit self->changed();
      });
}

// Sixty ticks take seconds_left_ from 60 to 0. The next tick finds 0, stops the timer, frees the
// button and restores 60 for the next round, so the text with 0 seconds is shown for one interval.
void LoginController::tick() {
  if (seconds_left_ <= 0) {
    countdown_timer_.stop();
    counting_ = false;
    seconds_left_ = kCountdownSeconds;
  } else {
    --seconds_left_;
  }
  emit changed();
}

// Shared end of a failed attempt: it records the finish event with result 0 and lets the button be
// pressed again. The code is cleared before focusCode(), because the form copies code() into its
// edit on that signal.
void LoginController::failLogin(const QString& message, const QString& loginMode, qint64 durationMs, bool clearCode) {
  trackLoginEvent(QStringLiteral("auth_login_finish"),
             {{}, 0, durationMs, {}, QJsonObject{{"login_mode", loginMode}, {"error_msg", message}}});
  if (clearCode) {
    code_.clear();
    emit focusCode();
  }
  logging_in_ = false;
  emit changed();
}

QFuture<bool> LoginController::login() {
  // Stored before the checks, so even a refused attempt decides which tab opens next time.
  appStore().write(QStringLiteral("lastLoginType"), login_type_);
  // Number, code and agreement are checked in this order. The first failure returns a ready false,
  // before any request or tracking event.
  const QString problem = checkNumber(mobile_num_, mobile_num_prefix_);
  if (!problem.isEmpty()) {
    emit notice(mobile_num_.isEmpty() ? Notice::Error : Notice::Warning, problem);
    return QtFuture::makeReadyFuture(false);
  }
  if (code_.isEmpty()) {
    emit notice(Notice::Error, QStringLiteral("请填写验证码"));
    return QtFuture::makeReadyFuture(false);
  }
  if (!agreed_) {
    emit shakeAgreement();
    return QtFuture::makeReadyFuture(false);
  }
  logging_in_ = true;
  emit changed();
  auto watch = std::make_shared<QElapsedTimer>();
  watch->start();
  const QString mode = loginModeOf(login_type_);
  trackLoginEvent(QStringLiteral("auth_login_start"), {{}, {}, {}, {}, QJsonObject{{"login_mode", mode}}});

  // QPromise can't be copied, yet several continuations must be able to settle this one, so they
  // share it by pointer.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> result = promise->future();
  QPointer<LoginController> self(this);
  // Copies of the input: the sub-account path sends them in two requests, and typing in between
  // must not make these differ.
  const QString mobile = mobile_num_;
  const QString code = code_;
  const QString prefix = mobile_num_prefix_;
  const QString base = base_url_();

  // The end of every path that got an answer about the account itself.
  auto finish = [self, promise, watch, mode](const ApiResult<Photog>& r) {
    if (!self) return settle(promise, false);
    if (r.ok() && r.data) {
      // The account is saved before the promise becomes true, since the caller enters the app on
      // true. logging_in_ stays set, which keeps the button disabled until the page is gone.
      Photog::saveToLocal(*r.data);
      trackLoginEvent(QStringLiteral("auth_login_finish"),
                 {{}, 1, watch->elapsed(), {}, QJsonObject{{"login_mode", mode}}});
      return settle(promise, true);
    }
    // A reply can be ok and still carry no account; that counts as a failure with a fallback text.
    const QString message = r.ok() ? QStringLiteral("未知错误") : r.message;
    emit self->notice(Notice::Error, message);
    self->failLogin(message, mode, watch->elapsed(), true);
    settle(promise, false);
  };
  // Handles exceptions, not refusals by the service. The typed code is kept, so the user can retry
  // with it.
  auto fail = [self, promise, watch, mode](const std::exception& e) {
    if (!self) return settle(promise, false);
    const QString message = userTextOfBackendError(e);
    emit self->notice(Notice::Error, message);
    self->failLogin(message, mode, watch->elapsed(), false);
    settle(promise, false);
  };

  if (login_type_ == 1) {
    // An invitation code of blanks only is sent as nullopt, not as an empty text.
    const QString invite = invite_code_.trimmed();
    LoginService(base)
        .loginByCode(mobile, code, prefix, invite.isEmpty() ? std::nullopt : std::optional<QString>(invite))
        .then(this, finish)
        .onFailed(this, fail);
    return result;
  }

  // Second step for sub-accounts: logs in to the chosen account with the same number and code, and
  // hands the reply to the same finish and fail as the main-account path.
  auto loginStaff = [base, mobile, code, prefix, finish, fail, self](const PhotogSimple& chosen) {
    if (!self) return;
    LoginService(base).loginStaffByCode(chosen.id, mobile, code, prefix).then(self.data(), finish).onFailed(self.data(), fail);
  };
  LoginService(base)
      .getPhotogByStaff(mobile, code, prefix)
      .then(this,
            [self, promise, watch, mode, loginStaff](const ApiResult<QList<PhotogSimple>>& r) {
              if (!self) return settle(promise, false);
              if (!r.ok() || !r.data || r.data->isEmpty()) {
                const QString message = !r.ok() ? r.message : QStringLiteral("账号不存在");
                emit self->notice(Notice::Error, message);
                self->failLogin(message, mode, watch->elapsed(), false);
                return settle(promise, false);
              }
              // The check above guarantees at least one entry, so first() is valid. One account,
              // or no chooser set, skips the question.
              if (r.data->size() == 1 || !self->chooser_) return loginStaff(r.data->first());
              self->chooser_(*r.data).then(self.data(), [self, promise, loginStaff](const std::optional<PhotogSimple>& chosen) {
                if (!self) return settle(promise, false);
                // Closing the chooser is no error: the button is released, with no notice and no
                // finish event.
                if (!chosen) {
                  self->logging_in_ = false;
                  emit self->changed();
                  return settle(promise, false);
                }
                loginStaff(*chosen);
              });
            })
      .onFailed(this, fail);
  return result;
}

void LoginController::showNoPermissionTips() { emit noPermissionNotice(QStringLiteral("权限发生变更，请重新登录")); }

}  // namespace zv

#include "moc_login_controller.cpp"
