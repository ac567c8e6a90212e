// The list traits of a tool whose projects hold a plain list of photos (no
// faces, no rename event): a tool derives from PhotoListTraits and adds its
// refresh events and log lines (see project_list_controller.h).
#pragma once

#include <QString>

#include <functional>

namespace zv {

class AppDatabase;

struct PhotoListProjectListServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // The loading overlay a deletion runs behind.
  std::function<void(const QString& message)> showLoading;
  std::function<void()> releaseLoading;
};

template <class ProjectT, class ImageT, class ProjectRepoT, class ImageRepoT>
struct PhotoListTraits {
  using Project = ProjectT;
  using Image = ImageT;
  using Services = PhotoListProjectListServices;
  using ProjectRepo = ProjectRepoT;
  using ImageRepo = ImageRepoT;
  static constexpr const char* kRenamedEvent = nullptr;
};

}  // namespace zv
