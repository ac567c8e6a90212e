// The list traits of a tool whose projects hold a plain list of photos (no
// faces, no rename event): its records and repositories, and a
// PhotoListTool value naming what the tool calls its own (see
// project_list_controller.h).
#pragma once

#include <QString>

#include <array>
#include <functional>

#include "utils/event_bus.h"

namespace zv {

class AppDatabase;

struct PhotoListProjectListServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // The loading overlay a deletion runs behind.
  std::function<void(const QString& message)> showLoading;
  std::function<void()> releaseLoading;
};

// What a photo-list tool names of its own: the tool's name its log lines
// carry ("加载<name>项目封面失败: ", "刷新<name>项目失败: ") and the events
// that refresh one project (its project updated, photos imported, photos
// deleted).
struct PhotoListTool {
  const char* name;
  std::array<const char*, 3> refreshEvents;
};

inline constexpr PhotoListTool kInpaintPhotoList{
    "穿帮修复", {events::kIpProjectUpdated, events::kIpImagesImported, events::kIpImagesDeleted}};
inline constexpr PhotoListTool kMattingPhotoList{
    "人像抠图", {events::kPmProjectUpdated, events::kPmImagesImported, events::kPmImagesDeleted}};

template <class ProjectT, class ImageT, class ProjectRepoT, class ImageRepoT, const PhotoListTool& kTool>
struct PhotoListTraits {
  using Project = ProjectT;
  using Image = ImageT;
  using Services = PhotoListProjectListServices;
  using ProjectRepo = ProjectRepoT;
  using ImageRepo = ImageRepoT;
  static constexpr const char* kRenamedEvent = nullptr;
  static constexpr std::array<const char*, 3> kRefreshEvents = kTool.refreshEvents;
  static constexpr const char* kToolName = kTool.name;
  // Projects are made from a name alone.
  static constexpr bool kCreatesFromName = true;
};

}  // namespace zv
