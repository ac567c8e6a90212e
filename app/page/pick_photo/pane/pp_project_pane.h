// The client-picking pane of the navigation rail ("选片交付"): the pick
// project cards, the creation of a project over a folder or dropped photos
// with a pick preset and maybe a retouch preset, and the way into a
// project's pick page.
#pragma once

#include <QFuture>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

#include "data/pick_photo/pp_project.h"
#include "page/component/project_pane/project_pane_of.h"

namespace zv {

class PpProjectController;

class PpProjectPane : public ProjectPaneOf<PpProjectController> {
  Q_OBJECT
 public:
  // [openPick] shows a project's pick page; none: the pick page.
  using PickOpener =
      std::function<void(QWidget* context, const PpProject& project, const std::optional<QSet<QString>>& pickOnly)>;
  // [list]: the project list controller; none: the process-wide one.
  explicit PpProjectPane(PpProjectController* list = nullptr, PickOpener openPick = {}, QWidget* parent = nullptr);

  void openProject(const PpProject& project, const std::optional<QSet<QString>>& pickOnly = std::nullopt);
  // Reads the presets off the interface thread, then opens the dialog while
  // the pane is still shown; completes once it is open (or not opened).
  QFuture<void> openPickCreateDialog(const QString& initialName, const std::optional<QString>& initialFolder,
                                     const std::optional<QStringList>& pickOnlyPaths);
  void openCreateDialog(const QString& initialName, const QStringList& importPaths) override;
  QFuture<void> onPickPhotoListDrop(const QStringList& paths);

 protected:
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onPickPhotoListDrop(paths); }

 private:
  PickOpener open_pick_;
};

// The one list controller of the process, made on first use.
PpProjectController* ppProjectListController();
// The list controller when one was made, else none.
PpProjectController* ppProjectListControllerIfMade();

// Makes the rail's first entry show the pick pane; tests hand in their own
// list and page.
void registerPpProjectPane(std::function<PpProjectController*()> list = {}, PpProjectPane::PickOpener openPick = {});

}  // namespace zv
