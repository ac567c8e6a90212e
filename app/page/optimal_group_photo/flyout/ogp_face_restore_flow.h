// The questions and the restore of one face that the face flyout and the
// detail pane share.
#pragma once

#include <QFuture>
#include <QWidget>

#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

class OgpProjectDetailController;

// Restores the face's replacement or expression edit. AI region edits over
// the face are removed with it; when one crosses the face the photographer
// is asked first ("确认还原"). Stops quietly once `context` is no longer
// shown. Completes when the restore has been started or given up.
QFuture<void> ogpConfirmRestoreFace(QWidget* context, OgpProjectDetailController* controller,
                                    const OgpFaceModel& face);

// Asks whether the AI region edits over the face may go ("确认确定"); true
// only when the photographer confirmed.
QFuture<bool> ogpConfirmAiInpaintClearForFace(QWidget* context);

}  // namespace zv::ogp
