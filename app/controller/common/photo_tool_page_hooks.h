// What a photo tool's project page hands its controller: notices as info
// bars, the loading overlay, opening a folder and usage tracking. A tool's
// services derive from it and add their engine side; tests set what they
// watch.
#pragma once

#include <QString>

#include <functional>

#include "controller/common/page_notice.h"
#include "service/tracking/tracking_service.h"

namespace zv {

struct PhotoToolPageHooks {
  std::function<void(const PageNotice& notice)> notify;
  // The loading overlay; with a total it carries a progress bar.
  std::function<void(const QString& message, int total)> showLoading;
  std::function<void(int done, int total)> setProgress;
  std::function<void()> releaseLoading;
  std::function<void(const QString& folder)> openFolder;
  std::function<void(const QString& event, const TrackOptions& options)> track;
};

}  // namespace zv
