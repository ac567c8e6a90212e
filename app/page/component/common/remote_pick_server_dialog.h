// The remote-server dialog: switches the local pick server on (only when the
// online service finds the machine's public IPv6 address reachable) and off,
// or offers the cloud route through the main program.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "page/component/dialog/common_dialog.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class ProgressRing;
class Server;

class RemotePickServerBody : public QWidget {
  Q_OBJECT
 public:
  explicit RemotePickServerBody(Server& server, QWidget* parent = nullptr);

  int tab() const { return tab_; }
  bool enabled() const { return enabled_; }
  bool probing() const { return probing_; }
  bool busy() const { return busy_; }
  bool checking() const { return checking_; }
  std::optional<bool> reachable() const { return reachable_; }
  std::optional<QString> address() const { return address_; }
  QPushButton* switchButton() const { return switch_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* badgeLabel() const { return badge_; }
  QWidget* tabChips() const { return chips_; }

  void selectTab(int tab);
  void enable();
  void disable();

 signals:
  // The dialog should close.
  void done();

 private:
  void probe();
  void runIpv6ReachabilityCheck();
  void refresh();
  bool open() const { return !closing_; }

  QPointer<Server> server_;
  bool enabled_ = false;
  bool ipv6_enabled_by_config_ = true;
  bool probing_ = true;
  bool busy_ = false;
  bool checking_ = false;
  bool closing_ = false;
  std::optional<bool> reachable_;
  std::optional<QString> address_;
  int tab_ = 0;

  QWidget* chips_ = nullptr;
  QPushButton* chip_direct_ = nullptr;
  QPushButton* chip_cloud_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* probe_row_ = nullptr;
  QWidget* address_box_ = nullptr;
  QLabel* badge_ = nullptr;
  QLabel* address_label_ = nullptr;
  QLabel* no_address_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* switch_ = nullptr;
  ProgressRing* switch_ring_ = nullptr;
};

class RemotePickServerDialog : public CommonDialog {
  Q_OBJECT
 public:
  explicit RemotePickServerDialog(Server& server, QWidget* parent = nullptr);
  RemotePickServerBody* body() const { return body_; }

 private:
  RemotePickServerBody* body_ = nullptr;
};

// Modal over the window of [context]; a click outside closes it. Finishes
// when it closes; nothing without a registered server.
QFuture<void> showRemotePickServerDialog(QWidget* context);

}  // namespace zv
