// The settings dialog of the user menu: a sidebar with "性能设置" and
// "系统设置", the selected page, and the footer actions.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;

namespace zv {

class PerformanceSettingsPanel;
class SystemSettingsPanel;

class SettingsDialog : public QWidget {
  Q_OBJECT
 public:
  enum class Menu { performance, system };

  // [startReset] runs the reset after the confirmation, given the window the
  // settings dialog was shown over; by default the reset progress dialog.
  explicit SettingsDialog(std::function<void(QWidget*)> startReset = {}, QWidget* parent = nullptr);

  Menu selectedMenu() const { return selected_; }
  void selectMenu(Menu menu);
  // The page shown while `performance` is selected (created anew each time).
  PerformanceSettingsPanel* performancePanel() const { return performance_; }
  SystemSettingsPanel* systemPanel() const { return system_; }
  QList<QPushButton*> footerButtons() const;

  // Saves a changed GPU choice and asks for a restart; closes the dialog.
  void onSave();
  void onCancel();
  void onResetPressed();

 private:
  void rebuildPage();
  void rebuildFooter();
  void close();

  std::function<void(QWidget*)> startReset_;
  Menu selected_ = Menu::performance;
  QList<QPushButton*> menuButtons_;
  QWidget* pageHost_;
  QHBoxLayout* footer_;
  QPointer<PerformanceSettingsPanel> performance_;
  QPointer<SystemSettingsPanel> system_;
  QPointer<QWidget> page_;
};

// Shows the settings dialog as a modal dialog over the window of [context];
// completes when it closes.
QFuture<void> showSettingsDialog(QWidget* context, std::function<void(QWidget*)> startReset = {});

}  // namespace zv
