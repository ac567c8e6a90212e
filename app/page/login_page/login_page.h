// The screen of the route `login`: the decorative left half and the form.
#pragma once

#include <QWidget>

namespace zv {

class LoginController;
class LoginForm;
class MyTitleBar;

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  explicit LoginPage(QWidget* parent = nullptr);
  ~LoginPage() override;

  LoginController* controller() const { return controller_; }
  LoginForm* form() const { return form_; }
  MyTitleBar* titleBar() const { return title_bar_; }

 signals:
  // A login stored the account; whoever shows the page moves on to the shell.
  void entered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void prepare();

  LoginController* controller_ = nullptr;
  LoginForm* form_ = nullptr;
  MyTitleBar* title_bar_ = nullptr;
};

}  // namespace zv
