#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

#include "controller/project_list/project_list_controller_base.h"
#include "service/model/async_task.h"

namespace zv {

class AppDatabase;

// The cluster side of a tool whose projects are never clustered.
struct ProjectListNoClusters {
  explicit ProjectListNoClusters(AppDatabase&) {}
};

namespace project_list_detail {
template <typename Traits>
struct ClustersOf {
  using Repo = ProjectListNoClusters;
  using Face = ProjectListNoClusters;
};
template <typename Traits>
  requires requires { typename Traits::ClusterRepo; }
struct ClustersOf<Traits> {
  using Repo = typename Traits::ClusterRepo;
  using Face = typename Traits::Face;
};
}  // namespace project_list_detail

// A tool's project list, newest first, with each card's material: up to 9
// photos of a project not yet clustered, the representative faces and their
// avatar files of a clustered one (a tool without clusters names no
// ClusterRepo). Kept current through the tool's events.
// `Traits` names the tool's records, repositories, services and events; the
// members are instantiated once per tool (project_list_controller_impl.h).
template <typename Traits>
class ProjectListController : public ProjectListControllerBase {
 public:
  using Project = typename Traits::Project;
  using Image = typename Traits::Image;
  using Face = typename project_list_detail::ClustersOf<Traits>::Face;
  using ClusterRepo = typename project_list_detail::ClustersOf<Traits>::Repo;
  static constexpr bool kHasClusters = !std::is_same_v<ClusterRepo, ProjectListNoClusters>;
  using Services = typename Traits::Services;
  using TraitsType = Traits;

  explicit ProjectListController(Services services, QObject* parent = nullptr);
  ~ProjectListController() override;

  void onInit();

  const QList<Project>& projects() const { return projects_; }
  bool isLoading() const { return is_loading_; }
  const QHash<qint64, QList<Image>>& projectImages() const { return project_images_; }
  const QHash<qint64, QList<Face>>& projectFaces() const { return project_faces_; }
  const QHash<qint64, QList<std::optional<QString>>>& projectAvatars() const { return project_avatars_; }

  // Fails with the read's error after clearing isLoading.
  QFuture<void> loadProjects();
  // A tool whose projects are made from a name alone: creates one and puts
  // it first; none when it cannot be read back.
  QFuture<std::optional<Project>> createProject(QString name)
    requires requires { requires Traits::kCreatesFromName; };
  // Reloads the list (and announces the rename where the tool does).
  QFuture<void> renameProject(qint64 projectId, QString newName);
  QFuture<void> deleteProject(qint64 projectId);
  // The card loading started last (tests wait on it).
  QFuture<void> coverLoad() const { return cover_load_; }

 protected:
  // Creates the project with the tool's own arguments and puts it first;
  // none when it cannot be read back.
  template <typename... Args>
  QFuture<std::optional<Project>> createWith(Args... args);

 private:
  AsyncTask<std::optional<Project>> prependCreated(qint64 id);
  AsyncTask<void> runLoadProjects();
  AsyncTask<void> loadProjectImages(QList<Project> projects);
  AsyncTask<void> loadCards(QList<Project> projects);
  // Still in the list: a card read that outlives its project adds nothing.
  bool isListed(qint64 projectId) const;
  AsyncTask<void> refreshProject(qint64 projectId);
  AsyncTask<void> refreshProjectCover(qint64 projectId);

  Services services_;
  std::unique_ptr<typename Traits::ProjectRepo> projects_repo_;
  std::unique_ptr<typename Traits::ImageRepo> images_repo_;
  std::unique_ptr<ClusterRepo> clusters_repo_;
  QList<Project> projects_;
  bool is_loading_ = true;
  QHash<qint64, QList<Image>> project_images_;
  QHash<qint64, QList<Face>> project_faces_;
  QHash<qint64, QList<std::optional<QString>>> project_avatars_;
  QFuture<void> cover_load_;
};

template <typename Traits>
template <typename... Args>
QFuture<std::optional<typename Traits::Project>> ProjectListController<Traits>::createWith(Args... args) {
  return tracked<std::optional<Project>>(
      [](ProjectListController* self, Args... a) -> AsyncTask<std::optional<Project>> {
        const qint64 id = co_await self->projects_repo_->createProject(a...);
        co_return co_await self->prependCreated(id);
      }(this, std::move(args)...));
}

}  // namespace zv
