// The pick pane's remote-picking button: its label and tooltip follow the
// local server's switch and reachability, it opens the remote-server
// dialog, and while it is shown the server's reachability is checked at once
// and then every 60 seconds.
#pragma once

#include <QPushButton>
#include <QTimer>

namespace zv {

class Server;

class PpRemotePickButton : public QPushButton {
  Q_OBJECT
 public:
  static constexpr int kProbeIntervalMs = 60 * 1000;

  explicit PpRemotePickButton(QWidget* parent = nullptr);
  const QTimer& probeTimer() const { return probe_timer_; }

  // The label and tooltip for the server's state (none: switched off).
  static QString labelFor(const Server* server);
  static QString tooltipFor(const Server* server);

 private:
  void refresh();
  void probeIfRemoteOn();

  QTimer probe_timer_;
};

}  // namespace zv
