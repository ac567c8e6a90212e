/*
 * Joins an import run's two cancel signals, the shared atomic flag and the progress controller's
 * request, so that either one makes isCancelled() true and throwIfCancelled() throw.
 */
#include "service/optimal_group_photo/import/ogp_import_types.h"

namespace zv::ogp {

OgpImageImportSession::OgpImageImportSession(OgpImportProgressController* progress) : progress_(progress) {
  // A cancel asked of the progress alone reaches the worker's flag too.
  if (progress) {
    // The captured shared pointer keeps the flag alive even after the session is gone.
    QObject::connect(progress, &OgpImportProgressController::changed, progress, [progress, flag = abort_] {
      if (progress->cancelRequested()) *flag = true;
    });
  }
}

bool OgpImageImportSession::isCancelled() const {
  return abortRequested() || (progress_ && progress_->cancelRequested());
}

void OgpImageImportSession::requestAbort() {
  *abort_ = true;
  if (progress_) progress_->requestCancel();
}

void OgpImageImportSession::throwIfCancelled() const {
  if (isCancelled()) throw OgpImageImportAbort();
}

}  // namespace zv::ogp
