// The roster page's dialogs about the group faces: "修正总排数" (the row
// count), "编辑" (a face's row and name), and the confirmations that delete a
// face to the recycle bin or restore one. Each does nothing while the
// roster is busy and acts only while [context] is still shown.
#pragma once

#include <QFuture>

#include "data/group_photo_roster/gpr_models.h"

class QWidget;

namespace zv {

class GprProjectDetailController;

// The highest row count "修正总排数" offers for [faceCount] faces.
int gprRemedyRowLimit(int faceCount);

QFuture<void> showGprRemedyRowsDialog(QWidget* context, GprProjectDetailController* controller);
QFuture<void> showGroupFaceNameDialog(QWidget* context, GprProjectDetailController* controller, GprGroupFace face);
QFuture<void> confirmDeleteGroupFace(QWidget* context, GprProjectDetailController* controller, GprGroupFace face);
QFuture<void> confirmRestoreRecycledGroupFace(QWidget* context, GprProjectDetailController* controller,
                                              qint64 recycleId);

}  // namespace zv
