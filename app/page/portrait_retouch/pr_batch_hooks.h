// Plugs the page's batch work into the retouch project page: imports, taps,
// select-all, deletion, the export menu with its exports, the sync and the
// saving of presets. Without a retouch service exports and thumbnails fail
// per photo with "修图引擎不可用".
#pragma once

#include <functional>

#include "controller/portrait_retouch/pr_photo_actions.h"
#include "controller/portrait_retouch/pr_retouch_flows.h"

namespace zv {

class PrPageActions;
class PrProjectDetailPage;
struct PrScreenServices;

class PortraitRetouchingService;

struct PrBatchHookOptions {
  // The engine's retouch service of the program (it must outlive the pages).
  std::function<PortraitRetouchingService*()> retouchService;
  // The services of a page's runs and photo actions; the application's when
  // unset (tests pass stand-ins). Parts left empty are filled as usual.
  std::function<PrFlowServices(PrProjectDetailPage& page)> flowServices;
  std::function<PrPhotoActionServices(PrProjectDetailPage& page)> photoServices;
  // The export dialogs' folder picker; the system's when unset.
  std::function<QString()> pickExportFolder;
};

// Keeps any hook already set for attach (runs it first) and replaces the
// batch-work hooks.
void installPrBatchHooks(PrScreenServices& services, PrBatchHookOptions options = {});

// The batch work attached to `page`, or null.
PrPageActions* prPageActionsOf(const PrProjectDetailPage& page);

}  // namespace zv
