#pragma once

#include <QFuture>
#include <QString>

#include <array>
#include <optional>

#include "controller/project_list/photo_list_traits.h"
#include "controller/project_list/project_list_controller.h"
#include "data/portrait_matting/pm_records.h"
#include "utils/event_bus.h"

namespace zv {

class PmImageRepository;
class PmProjectRepository;

using PmProjectListServices = PhotoListProjectListServices;

struct PmProjectListTraits : PhotoListTraits<PmProject, PmImage, PmProjectRepository, PmImageRepository> {
  static constexpr std::array kRefreshEvents{events::kPmProjectUpdated, events::kPmImagesImported,
                                             events::kPmImagesDeleted};
  static constexpr const char* kCoverLoadFailedLog = "加载人像抠图项目封面失败: ";
  static constexpr const char* kRefreshFailedLog = "刷新人像抠图项目失败: ";
};

extern template class ProjectListController<PmProjectListTraits>;

// The matting project list with up to nine cover photos per project, kept
// current through the matting page's events.
class PmProjectController : public ProjectListController<PmProjectListTraits> {
 public:
  using ProjectListController::ProjectListController;
  QFuture<std::optional<PmProject>> createProject(QString name);
};

}  // namespace zv
