// The retouch pane of the navigation rail: the project cards, creating,
// renaming and deleting projects, a drop of photos or folders that becomes a
// new project, and the way into a project's page.
#pragma once

#include <QStringList>
#include <QWidget>

#include "page/portrait_retouch/pr_screen_services.h"

class QGridLayout;
class QStackedWidget;

namespace zv {

class DesktopImageDropTarget;
class PrProjectController;

class PrProjectPane : public QWidget {
  Q_OBJECT
 public:
  // `controller` is the process-wide list, kept across visits.
  PrProjectPane(PrScreenServices services, PrProjectController* controller, QWidget* parent = nullptr);

  PrProjectController* controller() const { return controller_; }
  DesktopImageDropTarget* dropTarget() const { return drop_target_; }
  void openProject(const PrProject& project, const QStringList& importPaths = {});
  void openCreateDialog(const QString& initialName = {}, const QStringList& importPaths = {});
  // A drop of files and folders: a create dialog named after them, or the
  // warning "未识别到支持的图片".
  void onDrop(const QStringList& paths);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  int columnCount() const;

  PrScreenServices services_;
  PrProjectController* controller_;
  QStackedWidget* body_;
  QWidget* grid_host_;
  QGridLayout* grid_;
  DesktopImageDropTarget* drop_target_;
  int laid_columns_ = 0;
};

}  // namespace zv
