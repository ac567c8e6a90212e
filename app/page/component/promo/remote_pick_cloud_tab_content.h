// The introduction of remote picking: heading, line, the promotional videos
// and "打开「卓维克」", whose open action is awaited with the button disabled
// and a small progress ring in place of its label.
#pragma once

#include <QFuture>
#include <QWidget>

#include <functional>

class QPushButton;

namespace zv {

class ProgressRing;

class RemotePickCloudTabContent : public QWidget {
  Q_OBJECT
 public:
  using OpenAction = std::function<QFuture<void>()>;

  // [sideSpacing]: logical pixels left and right of the content. Without an
  // open action the button is disabled.
  explicit RemotePickCloudTabContent(OpenAction openAction, double sideSpacing = 15, QWidget* parent = nullptr);

  QPushButton* openButton() const { return open_; }
  ProgressRing* openRing() const { return ring_; }
  bool isOpening() const { return opening_; }

  // Runs the open action once at a time; a failure of the action is logged.
  void onOpen();

 private:
  void setOpening(bool opening);

  OpenAction openAction_;
  QPushButton* open_ = nullptr;
  ProgressRing* ring_ = nullptr;
  bool opening_ = false;
};

}  // namespace zv
