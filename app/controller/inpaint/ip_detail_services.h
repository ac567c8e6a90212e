#pragma once

#include <QFuture>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "controller/common/page_notice.h"
#include "controller/common/photo_tool_page_hooks.h"

class InpaintService;

namespace zv {

class AppDatabase;

using IpNoticeLevel = PageNoticeLevel;
using IpNotice = PageNotice;

// What the inpaint page's controller is built on. The program fills it from
// the process-wide services; tests pass their own.
struct IpDetailServices : PhotoToolPageHooks {
  AppDatabase* database = nullptr;  // none: the process-wide one
  std::shared_ptr<InpaintService> inpaint;
  // Whether every model file is present.
  std::function<QFuture<bool>()> checkModels;
  // The photo's orientation-corrected pixel size.
  std::function<QFuture<QSize>(const QString& path)> imageSize;
};

IpDetailServices defaultIpDetailServices();

}  // namespace zv
