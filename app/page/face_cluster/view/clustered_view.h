// The body of a clustered project: the person list (persons, the suspected
// entry, the unclassified entry), the suspected column while it is chosen,
// and the photos of the selection with their face boxes.
#pragma once

#include "page/component/face_cluster/editable_name_widget.h"
#include "data/face_cluster/fc_records.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QStackedWidget;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcClusteredController;
class ImageDetailSidebar;
class FcRoundTile;

class FcClusteredView : public QWidget {
  Q_OBJECT
 public:
  // [targetPersonCount] is the project's count of target persons (for the
  // sidebar's "no face" text).
  FcClusteredView(Project project, AppDatabase* database, std::function<int()> targetPersonCount = {},
                  QWidget* parent = nullptr);
  ~FcClusteredView() override;

  FcClusteredController* controller() const { return controller_; }
  ImageDetailSidebar* sidebar() const { return sidebar_; }
  // The sort menu as the sort button opens it, at [at].
  QMenu* openSortMenu(QPoint at);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // What the view shows as a whole; within one layout only the parts whose
  // content changed are built anew.
  enum class Layout { none, loading, empty, expanded, row };

  void scheduleRebuild();
  void scrollPersonList(double offset);
  void rebuild();
  Layout layoutNow() const;
  void buildLayout(Layout layout);
  // Puts [next] in [slot] in place of what it held, keeping a name being typed.
  void replaceSection(QWidget* slot, QWidget* next);
  // Selection marks of the tiles that stay.
  void refreshInPlace();
  void updateSidebar();
  QString listKey() const;
  QString suspectedKey() const;
  QString photoKey() const;
  QWidget* buildPersonList();
  QWidget* buildSuspectedColumn();
  QWidget* buildPhotoPane();
  QWidget* buildListHeader();
  void fillSortMenu(QMenu* menu);

  AppDatabase* database_;
  FcClusteredController* controller_;
  QStackedWidget* stack_;
  QWidget* content_ = nullptr;
  Layout layout_ = Layout::none;
  QWidget* list_slot_ = nullptr;
  QWidget* suspected_slot_ = nullptr;
  QWidget* suspected_line_ = nullptr;
  QWidget* photo_slot_ = nullptr;
  QString list_key_;
  QString suspected_key_;
  QString photo_key_;
  ImageDetailSidebar* sidebar_;
  bool rebuild_pending_ = false;
  int selected_at_press_ = 0;
  std::optional<EditableNameWidget::Draft> name_draft_;
};

}  // namespace zv::fc
