#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

#include "controller/face_cluster/fc_project_detail_controller.h"
#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "data/face_cluster/scene_repository.h"
#include "data/face_cluster/target_person_repository.h"

namespace zv::fc {


// The repositories of one project-detail controller.
struct FcProjectDetailControllerRepos {
  std::unique_ptr<ProjectRepository> projects;
  std::unique_ptr<ImageRepository> images;
  std::unique_ptr<FcSceneRepository> scenes;
  std::unique_ptr<TargetPersonRepository> targets;
  std::unique_ptr<ClusterRepository> clusters;
};

struct FcProjectDetailController::Impl : FcProjectDetailControllerRepos {};

// `text` with the given photo paths and any other absolute path replaced
// by "<path>", for usage events that leave the machine.
QString withoutPaths(QString text, const QStringList& knownPaths = {});

}  // namespace zv::fc
