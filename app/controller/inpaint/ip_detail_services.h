#pragma once

#include <QFuture>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "controller/common/page_notice.h"
#include "service/tracking/tracking_service.h"

class InpaintService;

namespace zv {

class AppDatabase;

using IpNoticeLevel = PageNoticeLevel;
using IpNotice = PageNotice;

// What the inpaint page's controller is built on. The program fills it from
// the process-wide services; tests pass their own.
struct IpDetailServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  std::shared_ptr<InpaintService> inpaint;
  // Whether every model file is present.
  std::function<QFuture<bool>()> checkModels;
  // The photo's orientation-corrected pixel size.
  std::function<QFuture<QSize>(const QString& path)> imageSize;

  std::function<void(const IpNotice& notice)> notify;
  // The loading overlay; with a total it carries a progress bar.
  std::function<void(const QString& message, int total)> showLoading;
  std::function<void(int done, int total)> setProgress;
  std::function<void()> releaseLoading;
  std::function<void(const QString& folder)> openFolder;
  std::function<void(const QString& event, const TrackOptions& options)> track;
};

IpDetailServices defaultIpDetailServices();

}  // namespace zv
