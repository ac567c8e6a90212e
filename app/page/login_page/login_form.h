// The form on the right half of the login page.
#pragma once

#include <QList>
#include <QWidget>

#include "service/api/account_parts.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QVariantAnimation;

namespace zv {

class LoginController;
class LoginTab;
class MyDropDownButton;
class ProgressRing;

class LoginForm : public QWidget {
  Q_OBJECT
 public:
  // `enterApp` runs after a login that stored the account.
  LoginForm(LoginController* controller, std::function<void()> enterApp, QWidget* parent = nullptr);

  QLineEdit* mobileEdit() const { return mobile_; }
  QLineEdit* codeEdit() const { return code_; }
  QPushButton* codeButton() const { return code_button_; }
  QPushButton* loginButton() const { return login_button_; }
  QCheckBox* agreeBox() const { return agree_; }
  LoginTab* tabButton(int type) const { return type == 1 ? main_tab_ : staff_tab_; }
  MyDropDownButton* prefixButton() const { return prefix_; }
  // The ring before "登录" while a login is under way.
  ProgressRing* loginRing() const { return login_ring_; }
  void performLogin();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void pressCodeButton();
  void refreshPrefixes();
  void placeLoginRing();

  LoginController* controller_;
  std::function<void()> enter_app_;
  LoginTab* main_tab_;
  LoginTab* staff_tab_;
  MyDropDownButton* prefix_;
  QLineEdit* mobile_;
  QLineEdit* code_;
  QPushButton* code_button_;
  QPushButton* login_button_;
  ProgressRing* login_ring_;
  QCheckBox* agree_;
  QWidget* agree_row_;
  QVariantAnimation* shake_;
};

}  // namespace zv
