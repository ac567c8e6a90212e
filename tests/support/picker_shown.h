#pragma once

// Acts once on the program's own file picker while its modal loop runs:
// the test opens it through the page, and the callback looks at what lies
// behind it, then closes it.

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QTimer>

#include <functional>

#include "future_wait.h"

namespace zv::testing_support {

class WhenPickerShows {
 public:
  explicit WhenPickerShows(std::function<void(QFileDialog&)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!picker || !picker->isVisible() || shown_) return;
      shown_ = true;
      processPendingEvents();
      act_(*picker);
    });
    poll_.start(20);
  }
  void stop() { poll_.stop(); }

 private:
  std::function<void(QFileDialog&)> act_;
  QTimer poll_;
  bool shown_ = false;
};

}  // namespace zv::testing_support
