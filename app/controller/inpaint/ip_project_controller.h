#pragma once

#include <QFuture>
#include <QString>

#include <array>
#include <optional>

#include "controller/project_list/photo_list_traits.h"
#include "controller/project_list/project_list_controller.h"
#include "data/inpaint/ip_records.h"
#include "utils/event_bus.h"

namespace zv {

class IpImageRepository;
class IpProjectRepository;

using IpProjectListServices = PhotoListProjectListServices;

struct IpProjectListTraits : PhotoListTraits<IpProject, IpImage, IpProjectRepository, IpImageRepository> {
  static constexpr std::array kRefreshEvents{events::kIpProjectUpdated, events::kIpImagesImported,
                                             events::kIpImagesDeleted};
  static constexpr const char* kCoverLoadFailedLog = "加载穿帮修复项目封面失败: ";
  static constexpr const char* kRefreshFailedLog = "刷新穿帮修复项目失败: ";
};

extern template class ProjectListController<IpProjectListTraits>;

// The inpaint project list with up to nine cover photos per project, kept
// current through the inpaint page's events.
class IpProjectController : public ProjectListController<IpProjectListTraits> {
 public:
  using ProjectListController::ProjectListController;
  QFuture<std::optional<IpProject>> createProject(QString name);
};

}  // namespace zv
