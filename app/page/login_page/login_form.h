// The form on the right half of the login page.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QComboBox;
class QVariantAnimation;

namespace zv {

class LoginController;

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
  QPushButton* tabButton(int type) const { return type == 1 ? main_tab_ : staff_tab_; }
  void performLogin();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refresh();
  void pressCodeButton();

  LoginController* controller_;
  std::function<void()> enter_app_;
  QPushButton* main_tab_;
  QPushButton* staff_tab_;
  QComboBox* prefix_;
  QLineEdit* mobile_;
  QLineEdit* code_;
  QPushButton* code_button_;
  QPushButton* login_button_;
  QCheckBox* agree_;
  QWidget* agree_row_;
  QVariantAnimation* shake_;
};

}  // namespace zv
