// What the retouch screens are built on, and the places where the page's
// batch work (import, export, sync, photo actions, presets) plugs in. The
// running program uses the process-wide database and engine client; tests
// pass their own.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "controller/portrait_retouch/pr_project_session.h"

class QWidget;

namespace zv {

class PrProjectController;
class PrProjectDetailPage;
class PortraitRetouchingService;
class RetouchPreviewEngine;

// The page's open slots. Each runs with the page (which gives the session,
// the photo list and the widgets to anchor menus); an empty slot leaves its
// control without an action (the button is shown disabled).
struct PrPageHooks {
  // Once, after the page and its session are built: the place to attach
  // objects that live with the page (for example the batch runs) and to
  // connect to the session's signals.
  std::function<void(PrProjectDetailPage& page)> attach;
  // The "导出" button: opens the export menu under `anchor`.
  std::function<void(PrProjectDetailPage& page, QWidget* anchor)> showExportMenu;
  // "保存新预设" and "同步到选中照片" under the panels.
  std::function<void(PrProjectDetailPage& page)> savePreset;
  std::function<void(PrProjectDetailPage& page)> syncToSelected;
  // Imports photo files or folders into the project ("pr_photos_append_request"
  // gives "file" or "folder"; a drop or the pane's drop gives the paths).
  std::function<void(PrProjectDetailPage& page, const QString& kind)> appendPhotos;
  std::function<void(PrProjectDetailPage& page, const QStringList& paths)> importPaths;
  // A click on a photo tile with its modifiers; empty: a plain click makes
  // the photo current.
  std::function<void(PrProjectDetailPage& page, int index, Qt::KeyboardModifiers modifiers)> photoTap;
  // The tile menu's "删除" after its confirmation.
  std::function<void(PrProjectDetailPage& page, int index)> deletePhotos;
  // Ctrl+A.
  std::function<void(PrProjectDetailPage& page)> selectAll;
  // The adjust panels of the right column (colour, portrait, crop); each is
  // built once and told the state through the page's panelStateChanged.
  std::function<QWidget*(PrProjectDetailPage& page, PrPanel panel)> buildPanel;
};

struct PrScreenServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  // The engine of the previews; must outlive every page.
  std::function<RetouchPreviewEngine*()> previewEngine;
  // The session's outside services (database is filled in from above).
  std::function<PrSessionServices()> sessionServices;
  PrPageHooks hooks;
};

// The process-wide database, image sizes, model pack and retouch engine
// service of the engine client. The hooks are left for the program to fill
// in (they come with the page's batch work).
PrScreenServices defaultPrScreenServices();

// The program's retouch engine service, over the process-wide engine client
// and model packs.
PortraitRetouchingService& processRetouchService();

// Makes the rail's "人像初修" entry open the retouch pane built on
// `services`; the project list's controller is made once and kept.
void registerPortraitRetouchPane(PrScreenServices services);

// Opens the page of `project` over the window of `context`; `importPaths`
// are imported once the photos are loaded.
void openPrProjectDetailPage(QWidget* context, const PrProject& project, const QStringList& importPaths,
                             const PrScreenServices& services);

}  // namespace zv
