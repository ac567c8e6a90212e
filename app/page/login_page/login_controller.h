// State and requests of the login page: mobile number and SMS code, main
// account or sub-account, the 60 s resend countdown. Holds no widgets: the
// page listens to its signals and hands it the account chooser.
#pragma once

#include "service/api/account_parts.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace zv {

class LoginController : public QObject {
  Q_OBJECT
 public:
  enum class Notice { Warning, Error };
  // Lets the user pick one of several accounts; nullopt when closed.
  using AccountChooser = std::function<QFuture<std::optional<PhotogSimple>>(const QList<PhotogSimple>&)>;
  using BaseUrl = std::function<QString()>;

  static constexpr int kCountdownSeconds = 60;

  explicit LoginController(BaseUrl baseUrl, QObject* parent = nullptr);
  ~LoginController() override;

  // The registered controller while the login page exists.
  static LoginController* current();

  void onInit();
  void onReady();

  int loginType() const { return login_type_; }
  bool counting() const { return counting_; }
  bool sendingCode() const { return sending_code_; }
  bool agreed() const { return agreed_; }
  bool loggingIn() const { return logging_in_; }
  int secondsLeft() const { return seconds_left_; }
  const QString& mobileNum() const { return mobile_num_; }
  const QString& code() const { return code_; }
  const QString& inviteCode() const { return invite_code_; }
  const QString& mobileNumPrefix() const { return mobile_num_prefix_; }
  const QList<MobileNumPrefix>& prefixList() const { return prefix_list_; }
  // The code button's text.
  QString codeButtonText() const;

  void setMobileNum(const QString& text);
  void setCode(const QString& text);
  void setAgreed(bool agreed);
  void setMobileNumPrefix(const QString& prefix);
  void changeLoginType(int type);
  void setAccountChooser(AccountChooser chooser) { chooser_ = std::move(chooser); }

  QFuture<void> loadPrefixList();
  QFuture<void> getValidateCode();
  // True when the account was stored and the main route may be shown.
  QFuture<bool> login();
  void showNoPermissionTips();

  // One countdown tick (the timer calls it every second).
  void tick();

  // "" when the number passes; else the user text.
  static QString checkNumber(const QString& mobile, const QString& prefix);
  static QString formatStarMobile(const QString& mobile);

 signals:
  void changed();
  void notice(zv::LoginController::Notice kind, const QString& text);
  void noPermissionNotice(const QString& text);
  void shakeAgreement();
  void focusCode();
  void mobileNumReplaced(const QString& text);

 private:
  QFuture<bool> finishLogin(const QJsonObject& reply, const QString& loginMode, const QElapsedTimer& watch);
  void failLogin(const QString& message, const QString& loginMode, qint64 durationMs, bool clearCode);

  BaseUrl base_url_;
  int login_type_ = 1;
  bool counting_ = false;
  bool sending_code_ = false;
  bool agreed_ = false;
  bool logging_in_ = false;
  int seconds_left_ = kCountdownSeconds;
  QString mobile_num_;
  QString code_;
  QString invite_code_;
  QTimer countdown_timer_;
  QList<MobileNumPrefix> prefix_list_;
  QString mobile_num_prefix_ = QStringLiteral("86");
  AccountChooser chooser_;
};

}  // namespace zv
