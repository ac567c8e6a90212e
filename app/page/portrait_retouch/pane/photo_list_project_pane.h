// The pane of a tool whose projects hold a plain list of photos, shown on
// the retouch card: the cards, creating, renaming and deleting projects, a
// drop of photos or folders that proposes a new project, and the way into a
// project's page. [Controller] is the tool's ProjectListController and
// [Services] its screen services (with a database); what else differs is a
// PhotoListPaneTool value. The members are defined in
// photo_list_project_pane_impl.h; a tool's pane source instantiates them
// once.
#pragma once

#include <QFuture>
#include <QStringList>

#include <optional>

#include "page/component/project_pane/project_pane_of.h"

namespace zv {

// What a photo-list tool's pane names of its own.
template <class Project, class Services>
struct PhotoListPaneTool {
  // Object names: <prefix>ProjectPane, <prefix>ProjectCard,
  // <prefix>CreateProjectCard, <prefix>RenameProjectBody, ...
  QString prefix;
  QString title;
  QString subtitle;  // rich text
  QString helpDoc;   // the tutorial; none when empty
  void (*openPage)(QWidget* context, const Project& project, const Services& services,
                   const QStringList& importPaths);
  std::optional<NamedImagePathsDropParse> (*readDrop)(const QList<DroppedItem>& items);
};

template <class ControllerT, class ServicesT>
class PhotoListProjectPane : public ProjectPaneOf<ControllerT> {
 public:
  using Controller = ControllerT;
  using Project = typename Controller::Project;
  using Services = ServicesT;
  using Tool = PhotoListPaneTool<Project, Services>;

  ~PhotoListProjectPane() override;

  void openProject(const Project& project, const QStringList& importPaths = {});
  void openCreateDialog(const QString& initialName = {}, const QStringList& importPaths = {}) override;
  // A drop of files and folders: a create dialog named after them, or the
  // warning "未识别到支持的图片".
  QFuture<void> onDrop(const QStringList& paths);

 protected:
  PhotoListProjectPane(Tool tool, Services services, QWidget* parent = nullptr);

  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  bool updateProjectCard(QWidget* card, int index) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onDrop(paths); }

 private:
  std::optional<Project> listedProject(qint64 projectId) const;
  QString named(const char* suffix) const { return tool_.prefix + QLatin1String(suffix); }

  using ProjectPaneOf<Controller>::controller_;

  Tool tool_;
  Services services_;
};

}  // namespace zv
