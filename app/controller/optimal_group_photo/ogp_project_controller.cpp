/*
 * Provides the group-photo parts of the shared project list: faces converted for the avatar cache,
 * project creation, and the compiled template.
 */
#include "controller/optimal_group_photo/ogp_project_controller.h"

#include "controller/project_list/project_list_controller_impl.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"

namespace zv::ogp {

QList<fc::FaceModel> OgpProjectListTraits::coverFaces(const QList<OgpFaceModel>& faces) {
  QList<fc::FaceModel> asFc;
  for (const OgpFaceModel& f : faces) asFc << ogpFaceToFcFace(f);
  return asFc;
}

QFuture<std::optional<OgpProject>> OgpProjectController::createProject(QString name, bool autoDetectClosedEye) {
  return createWith(std::move(name), autoDetectClosedEye);
}

}  // namespace zv::ogp

namespace zv {
// The header declares this instantiation extern, so files that include it don't generate the
// members themselves and rely on this one to link.
template class ProjectListController<ogp::OgpProjectListTraits>;
}
