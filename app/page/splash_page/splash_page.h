#pragma once

#include <QWidget>

class QLabel;

namespace zv {

// The first screen: the product name and one status line.
class SplashPage : public QWidget {
  Q_OBJECT
 public:
  explicit SplashPage(QWidget* parent = nullptr);

  void setStatus(const QString& text);
  QString status() const;

 private:
  QLabel* status_;
};

}  // namespace zv
