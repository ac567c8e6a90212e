// The page of one smart-pick project over the whole window: the title bar
// with the project's state and every project-wide action, and the photo
// grid. The page registers the project's detail controller under its tag
// and removes it when it goes.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "controller/smart_pick/sp_project_detail_controller.h"
#include "data/smart_pick/smart_pick_records.h"
#include "page/smart_pick/sp_export_dialog.h"
#include "page/smart_pick/sp_photo_grid.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class AppFlyoutController;
class CustomSlider;
class DialogRoute;
class MyDropDownButton;

// What the page uses outside itself; tests hand in their own.
struct SpDetailPageServices {
  std::optional<SpDetailServices> controller;  // none: the process-wide ones
  SpImportPickers importPickers = SpImportPickers::system();
  SpExportFolderPickers exportPickers = SpExportFolderPickers::system();
};

// "6 张照片" / "正在分析（2 / 6）" / "6 张照片，共 4 张正常" by the session.
QString spSessionSummary(const SpProject& project, int photoCount, int doneCount);
// "全部 (6)" … "重复 (1)".
QString spFilterLabel(SpPhotoFilterKind kind, int count);

class SpProjectDetailTitleBar : public QWidget {
  Q_OBJECT
 public:
  SpProjectDetailTitleBar(QString tag, SpExportFolderPickers exportPickers, DialogRoute* route,
                          QWidget* parent = nullptr);
  void rebuild();
  QLabel* nameLabel() const { return name_; }
  QWidget* filterRow() const { return filter_row_; }
  MyDropDownButton* filterDropDown() const { return filter_; }
  QLabel* summary() const { return summary_; }
  QPushButton* sessionButton() const { return session_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* settingsButton() const { return settings_; }
  QPushButton* displayButton() const { return display_; }
  CustomSlider* slider() const { return slider_; }
  void openDetectionSettings();
  void openExportDialog();
  void openDisplayFlyout();
  AppFlyoutController* displayFlyout() const { return flyout_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The display and detection-settings buttons show their tooltips as soon
  // as the pointer is over them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SpProjectDetailController* controller() const;
  void onSessionButton();
  void askReanalyze();

  QString tag_;
  SpExportFolderPickers export_pickers_;
  AppFlyoutController* flyout_;
  QLabel* name_;
  QWidget* filter_row_;
  MyDropDownButton* filter_;
  QLabel* filter_face_;
  QWidget* settings_group_;
  QPushButton* display_;
  QPushButton* settings_;
  QLabel* summary_;
  QWidget* ring_;
  QPushButton* reanalyze_;
  QPushButton* session_;
  QString start_look_;  // the filled look, which the red stop look replaces
  QPushButton* export_;
  CustomSlider* slider_;
};

class SmartPickProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  SmartPickProjectDetailPage(SpProject project, DialogRoute* route, SpDetailPageServices services = {});
  ~SmartPickProjectDetailPage() override;

  const QString& tag() const { return tag_; }
  SpProjectDetailController* controller() const { return controller_; }
  SpProjectDetailTitleBar* titleBar() const { return title_; }
  SpProjectPhotoGrid* grid() const { return grid_; }
  bool showsLoading() const;

 private:
  void refresh();

  QString tag_;
  QPointer<SpProjectDetailController> controller_;
  SpProjectDetailTitleBar* title_;
  QStackedWidget* body_;
  SpProjectPhotoGrid* grid_;
};

// Pushes the page of [project] over the window of [context]; completes
// when the page is left.
QFuture<std::optional<QVariant>> openSmartPickProjectDetailPage(QWidget* context, const SpProject& project,
                                                                SpDetailPageServices services = {});

}  // namespace zv
