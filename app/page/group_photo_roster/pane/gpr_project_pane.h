// The roster pane of the navigation rail: the roster project cards, the
// creation of a project (also from dropped photos) and the way into a
// project's detail page.
#pragma once

#include <QFuture>
#include <QStringList>

#include <functional>

#include "data/group_photo_roster/gpr_models.h"
#include "page/component/project_pane/project_pane_of.h"

namespace zv {

class GprProjectController;

class GprProjectPane : public ProjectPaneOf<GprProjectController> {
  Q_OBJECT
 public:
  // [openDetail] shows a project's page; none: the roster detail page.
  using DetailOpener = std::function<void(QWidget* context, const GprProject& project, const QStringList& paths)>;
  // [list]: the project list controller; none: the process-wide one.
  explicit GprProjectPane(GprProjectController* list = nullptr, DetailOpener openDetail = {}, QWidget* parent = nullptr);

  void openProject(const GprProject& project, const QStringList& importPaths = {});
  QFuture<void> onGprListDrop(const QStringList& paths);
  void openCreateDialog(const QString& initialName, const QStringList& importPaths) override;

 protected:
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onGprListDrop(paths); }

 private:
  DetailOpener open_detail_;
};

// The one list controller of the process, made on first use; it stays for
// as long as the application runs.
GprProjectController* gprProjectListController();

// Makes the rail's roster entry show the roster pane; tests hand in their
// own list and page.
void registerGprProjectPane(std::function<GprProjectController*()> list = {},
                            GprProjectPane::DetailOpener openDetail = {});

}  // namespace zv
