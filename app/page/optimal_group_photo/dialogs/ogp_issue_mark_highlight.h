// The issue-mark highlight of the group-photo page: switching it on for the
// current photo (after its eyes were checked, when the photographer agrees)
// and the question that follows every import into the open project. The
// page keeps the flag; these flows set it through the hooks. Each flow stops
// quietly once [context] has left the screen.
#pragma once

#include <QFuture>
#include <QList>

#include <functional>

#include "data/optimal_group_photo/ogp_records.h"

class QWidget;

namespace zv::ogp {

class OgpDetailEyeCheck;
class OgpProjectDetailController;

struct OgpIssueMarkHooks {
  // The faces of a photo as the page requests them; default: the controller's.
  std::function<QFuture<QList<OgpFaceModel>>(qint64 imageId)> facesFor;
  // Forgets the page's faces request while the faces on screen stay.
  std::function<void()> forgetFaces;
  // Sets the page's highlight flag (and so rebuilds it).
  std::function<void(bool on)> setHighlight;
  // The readiness waits poll this often, at most 80 times.
  int pollMs = 50;
};

// The photo's highlight, first checking the eyes of faces never measured when
// the photographer says "检测". True when the highlight was switched on; a
// photo without issue-marked faces says "该照片未检测到明显瑕疵" and leaves
// the flag as it was.
QFuture<bool> ogpApplyIssueMarkHighlight(QWidget* context, OgpProjectDetailController* controller,
                                         OgpDetailEyeCheck* eyes, QList<OgpFaceModel> faces, OgpImageModel image,
                                         OgpIssueMarkHooks hooks);

// The highlight's switch (Space, the overlay's control). Off always
// succeeds without a question; on works on the selected photo. True when the
// highlight ends up as asked.
QFuture<bool> ogpOnIssueMarkHighlightChanged(QWidget* context, OgpProjectDetailController* controller,
                                             OgpDetailEyeCheck* eyes, bool value, OgpIssueMarkHooks hooks);

// After an import into the page's project: waits for the reload, then asks
// whether to switch the highlight on, once the photos are there and grouped
// by face (at most 4 s later); "开启" switches it on for the selected photo.
QFuture<void> ogpAfterImportReady(QWidget* context, OgpProjectDetailController* controller, OgpDetailEyeCheck* eyes,
                                  OgpIssueMarkHooks hooks);

}  // namespace zv::ogp
