// The pane of a tool whose projects hold a plain list of photos, shown on
// the retouch card: the cards, creating, renaming and deleting projects, a
// drop of photos or folders that proposes a new project, and the way into a
// project's page. A tool names what differs in a Tool struct:
//   using Project, Controller (a ProjectListController), ListServices,
//     Services (the tool's screen services, with a database);
//   static constexpr const char* kPrefix: object names are
//     <prefix>ProjectPane, <prefix>ProjectCard, <prefix>CreateProjectCard,
//     <prefix>RenameProjectBody, ...;
//   static constexpr const char* kHelpDoc: the tutorial, or nullptr;
//   static ProjectPaneLook look();
//   static void openPage(QWidget* context, const Project&, const Services&,
//                        const QStringList& importPaths);
//   static std::optional<NamedImagePathsDropParse>
//       readDrop(const QList<DroppedItem>& items);
// The members are defined in photo_list_project_pane_impl.h; a tool's pane
// source instantiates them once.
#pragma once

#include <QFuture>
#include <QStringList>

#include <optional>

#include "page/component/project_pane/project_pane_of.h"

namespace zv {

template <class Tool>
class PhotoListProjectPane : public ProjectPaneOf<typename Tool::Controller> {
 public:
  using Project = typename Tool::Project;
  using Controller = typename Tool::Controller;
  using Services = typename Tool::Services;

  ~PhotoListProjectPane() override;

  void openProject(const Project& project, const QStringList& importPaths = {});
  void openCreateDialog(const QString& initialName = {}, const QStringList& importPaths = {}) override;
  // A drop of files and folders: a create dialog named after them, or the
  // warning "未识别到支持的图片".
  QFuture<void> onDrop(const QStringList& paths);

 protected:
  explicit PhotoListProjectPane(Services services, QWidget* parent = nullptr);

  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  bool updateProjectCard(QWidget* card, int index) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onDrop(paths); }

 private:
  std::optional<Project> listedProject(qint64 projectId) const;
  QString named(const char* suffix) const { return QLatin1String(Tool::kPrefix) + QLatin1String(suffix); }

  using ProjectPaneOf<Controller>::controller_;

  Services services_;
};

}  // namespace zv
