// The screen of one retouch project: title bar with the retouched counter,
// the export entry and the close button; the preview over the photo strip
// (or the upload placeholder); the adjust panels with "保存新预设" and
// "同步到选中照片"; the side toolbar. The state lives in the session; the
// page draws it and hands user input to it or to the hooks of the screen
// services.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "page/portrait_retouch/pr_screen_services.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class DialogRoute;
class PrAdjustSideToolbar;
class PrPhotoListView;
class PrPreviewWidget;
class PrProjectSession;

class PrProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  PrProjectDetailPage(PrProject project, QStringList importPaths, PrScreenServices services, DialogRoute* route);
  ~PrProjectDetailPage() override;

  PrProjectSession* session() const { return session_; }
  const PrScreenServices& services() const { return services_; }
  PrPhotoListView* photoList() const { return photo_list_; }
  PrPreviewWidget* preview() const { return preview_; }
  PrAdjustSideToolbar* sideToolbar() const { return side_toolbar_; }
  QPushButton* exportButton() const { return export_button_; }
  QLabel* editedCounter() const { return counter_; }
  // The panel widget built for `panel` by the hooks (none without a hook).
  QWidget* panelWidget(PrPanel panel) const;
  // Closes the page (after "确定关闭吗？" while an export runs).
  void requestClose();

 signals:
  // The current state, for the adjust panels built by the hooks.
  void panelStateChanged(const PrAdjustState& state, bool disabled);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QWidget* buildTitleBar();
  QWidget* buildMainArea();
  QWidget* buildRightColumn();
  void refresh();
  // Decodes the current photo's original and its neighbours' ahead.
  void precacheOriginals();
  void ensurePhotoArea();
  bool compareKeyApplies(const QKeyEvent* event) const;
  void onPhotoTap(int index, Qt::KeyboardModifiers modifiers);

  PrScreenServices services_;
  QStringList import_paths_;
  QPointer<DialogRoute> route_;
  PrProjectSession* session_;
  QLabel* counter_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QStackedWidget* main_stack_ = nullptr;
  QWidget* photo_area_ = nullptr;
  PrPreviewWidget* preview_ = nullptr;
  PrPhotoListView* photo_list_ = nullptr;
  QStackedWidget* panels_ = nullptr;
  QWidget* panel_widgets_[3] = {nullptr, nullptr, nullptr};
  QWidget* panel_buttons_ = nullptr;
  QPushButton* save_preset_ = nullptr;
  QPushButton* sync_ = nullptr;
  PrAdjustSideToolbar* side_toolbar_ = nullptr;
};

}  // namespace zv
