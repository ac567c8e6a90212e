// What the matting screens are built on: the database, the detail page's
// engine and bars, and the pickers. The program uses the process-wide ones;
// tests pass their own.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

#include "controller/portrait_matting/pm_detail_services.h"
#include "data/portrait_matting/pm_records.h"
#include "page/component/photo_tool/photo_tool_pickers.h"
#include "service/model/model_check_result.h"

class QWidget;

namespace zv {

struct PmScreenServices : PhotoToolPickers {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // The engine side of a detail page (its bars and overlay are the page's).
  std::function<PmDetailServices()> detailServices;
  // The model files still missing, for the download prompt.
  std::function<QFuture<ModelFileMap>()> findMissingModels;
};

PmScreenServices defaultPmScreenServices();

// Makes the rail's "人像抠图" entry open the matting pane.
void registerPmProjectPane(PmScreenServices services);

// Opens the page of `project` over the window of `context`; `importPaths`
// are imported once the models are there.
void openPmProjectDetailPage(QWidget* context, const PmProject& project, const PmScreenServices& services,
                             const QStringList& importPaths = {});

}  // namespace zv
