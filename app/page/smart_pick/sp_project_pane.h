// The smart-pick pane of the navigation rail ("AI挑图"): the project cards,
// the creation of a project with its detection settings, and the way into
// a project's page.
#pragma once

#include <QFuture>
#include <QStringList>

#include <functional>

#include "data/smart_pick/smart_pick_records.h"
#include "page/component/project_pane/project_pane_of.h"

namespace zv {

class SpProjectController;

class SmartPickProjectPane : public ProjectPaneOf<SpProjectController> {
  Q_OBJECT
 public:
  // [openDetail] shows a project's page; none: the smart-pick detail page.
  using DetailOpener = std::function<void(QWidget* context, const SpProject& project)>;
  explicit SmartPickProjectPane(SpProjectController* list = nullptr, DetailOpener openDetail = {},
                                QWidget* parent = nullptr);

  void openProject(const SpProject& project);
  void openCreateDialog(const QString& initialName, const QStringList& importPaths) override;

 protected:
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  bool updateProjectCard(QWidget* card, int index) override;
  QFuture<void> readDrop(const QStringList& paths) override;

 private:
  DetailOpener open_detail_;
};

// The one list controller of the process, made on first use; it stays for
// as long as the application runs.
SpProjectController* spProjectListController();

// Makes the rail's "AI挑图" entry show this pane; tests hand in their own
// list and page.
void registerSmartPickProjectPane(std::function<SpProjectController*()> list = {},
                                  SmartPickProjectPane::DetailOpener openDetail = {});

}  // namespace zv
