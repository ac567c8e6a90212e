// The body of a project that is not clustered yet: the import tile and the
// project's photos, with selection, removal, the import of chosen files or
// folders, and files and folders dropped from the desktop.
#pragma once

#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QScrollArea;
class QStackedWidget;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcFaceEngine;
class FcProjectDetailController;
class FcUnclusterController;

// The host's choosers over the view: JPEG and PNG files, and a folder;
// empty when cancelled.
struct FcUnclusterPickers {
  std::function<QStringList(QWidget*)> pickImageFiles;
  std::function<QString(QWidget*)> pickFolder;
};

class FcUnclusterView : public QWidget {
  Q_OBJECT
 public:
  // The view takes [uncluster] over. [initialImportPaths]: photos that came
  // with a newly created project; imported once, after the first frame.
  FcUnclusterView(FcProjectDetailController* controller, FcUnclusterController* uncluster, FcUnclusterPickers pickers,
                  QStringList initialImportPaths = {}, QWidget* parent = nullptr);
  ~FcUnclusterView() override;

  FcUnclusterController* unclusterController() const { return uncluster_; }
  // What a drop of [paths] does: JPEG and PNG files, folders searched.
  QFuture<void> importDropped(const QStringList& paths);
  // Opens the import tile's menu at [globalPos].
  void showPickMenu(const QPoint& globalPos);
  // Right click on a photo tile: selects it if needed, then the delete menu.
  void showPhotoMenu(qint64 imageId, int index, Qt::KeyboardModifiers mods, const QPoint& globalPos);
  void askDeleteSelected();
  // Columns for a window of [width] logical pixels.
  static int columnsFor(int width);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  // Keeps [run] so the controller outlives the view until it has ended.
  void track(QFuture<void> run);

  FcProjectDetailController* controller_;
  FcUnclusterController* uncluster_;
  FcUnclusterPickers pickers_;
  QStringList initial_paths_;
  QList<QFuture<void>> runs_;
  QStackedWidget* stack_;
  QGridLayout* grid_;
  int laid_columns_ = 0;
  int selected_at_press_ = 0;
  QList<qint64> shown_ids_;
  QList<qint64> shown_selection_;
};

}  // namespace zv::fc
