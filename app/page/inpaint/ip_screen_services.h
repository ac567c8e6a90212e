// What the inpaint screens are built on: the database, the detail page's
// engine side, the missing model files and the pickers. The program uses the
// process-wide ones; tests pass their own.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

#include "controller/inpaint/ip_detail_services.h"
#include "data/inpaint/ip_records.h"
#include "page/component/photo_tool/photo_tool_pickers.h"
#include "service/model/model_downloader.h"
#include "service/model/model_file_map.h"

class QWidget;

namespace zv {

struct IpScreenServices : PhotoToolPickers {
  AppDatabase* database = nullptr;  // none: the process-wide one
  std::function<IpDetailServices()> detailServices;
  // The model files still missing, for the download prompt.
  std::function<QFuture<ModelFileMap>()> findMissingModels;
  // Fetches them in the "穿帮修复" download dialog.
  ModelDownloader modelDownloader;
};

IpScreenServices defaultIpScreenServices();

// Makes the rail's inpaint entry open the inpaint pane.
void registerIpProjectPane(IpScreenServices services);

// Opens the page of `project` over the window of `context`; `importPaths`
// are imported once the model files are there.
void openIpProjectDetailPage(QWidget* context, const IpProject& project, const IpScreenServices& services,
                             const QStringList& importPaths = {});

}  // namespace zv
