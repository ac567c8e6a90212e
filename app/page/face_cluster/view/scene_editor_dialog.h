// "编辑场景": the scenes of a split project on the left, the photos of the
// active scene on the right. Scenes are created, renamed, merged and
// deleted; photos are moved between scenes by drag and drop or menu, or
// removed from the project; "重新拆分" starts a new split.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcSceneEditorController;

// The view of an FcSceneEditorController: it draws the controller's state,
// turns clicks, keys and drops into its operations and asks first where the
// operation destroys something.
class FcEditScenesDialog : public QWidget {
  Q_OBJECT
 public:
  // [onResplit] runs after the editor closed itself; [close] pops its route.
  FcEditScenesDialog(qint64 projectId, AppDatabase* database, std::function<QFuture<void>()> onResplit,
                     std::function<void()> close, QWidget* parent = nullptr);
  ~FcEditScenesDialog() override;

  FcSceneEditorController* controller() const { return controller_; }
  QFuture<void> loaded() const { return loaded_; }

  // Clicks, with the keys held.
  QFuture<void> toggleScene(int index, Qt::KeyboardModifiers mods);
  void toggleImage(qint64 imageId, int index, Qt::KeyboardModifiers mods);
  // "复制到…": the other scenes to tick ("没有其他场景可复制" when none), then
  // the selected photos are linked to the ticked ones.
  void showCopyToScenesDialog();
  void resplit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void redraw();
  QWidget* buildSceneList();
  QWidget* buildImagePanel();
  QWidget* buildAddSceneTile();
  void showSceneMenu(int index, Qt::KeyboardModifiers mods, const QPoint& at);
  void showImageMenu(qint64 imageId, int index, Qt::KeyboardModifiers mods, const QPoint& at);
  void askCreateScene();

  AppDatabase* database_;
  std::function<QFuture<void>()> on_resplit_;
  std::function<void()> close_;
  FcSceneEditorController* controller_;
  QFuture<void> loaded_;
  QLabel* count_;
  QStackedWidget* body_;
  QWidget* content_ = nullptr;
};

// The editor over [context]'s window (90 % of it); completes when closed.
QFuture<void> showEditScenesDialog(QWidget* context, qint64 projectId, AppDatabase* database,
                                   std::function<QFuture<void>()> onResplit);

}  // namespace zv::fc
