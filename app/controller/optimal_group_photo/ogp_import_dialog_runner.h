#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "service/optimal_group_photo/import/ogp_import_types.h"

namespace zv::ogp {

class OgpImageImportService;

struct OgpNotice {
  enum class Severity { info, warning, error, success };
  Severity severity = Severity::info;
  QString title;
  QString text;
  int durationMs = 0;  // 0: the bar's usual time; negative: stays until closed
  // Every line of a list the text names only the start of, behind "查看详情".
  QStringList details;
  bool operator==(const OgpNotice&) const = default;
};

// The import progress dialog as the screen shows it.
struct OgpImportDialogHandle {
  QFuture<void> built;          // ready once the dialog has been drawn
  std::function<void()> close;  // pops the dialog (called at most once)
};

// What the screen lends an import: its modal progress dialog (none without
// a window to show it in) and its info bars.
struct OgpImportUiHooks {
  // Shows the dialog over `progress`; `onCancel` is its confirmed cancel.
  std::function<std::optional<OgpImportDialogHandle>(OgpImportProgressController* progress,
                                                      std::function<void()> onCancel)>
      openImportDialog;
  std::function<void(const OgpNotice&)> showNotice;
};

// The info bar an outcome gets, titled "提示"; none for a plain success or cancel.
std::optional<OgpNotice> ogpImportOutcomeNotice(const OgpImageImportOutcome& outcome);

// Runs one import behind the progress dialog: waits at most `builtWaitMs`
// for it to be drawn, then imports; the dialog's cancel calls `onCancel`
// (which tells the engine), aborts the session and closes the dialog at
// once. The dialog is closed and the progress disposed in every case; the
// outcome's info bar follows; an error of the import propagates without one.
// None, and no import, when there is no window to show the dialog in.
QFuture<std::optional<OgpImageImportOutcome>> ogpRunImportWithDialog(OgpImportUiHooks hooks, QStringList paths,
                                                      std::function<void()> onCancel, OgpImageImportService* service,
                                                      int builtWaitMs = 2000);

}  // namespace zv::ogp
