// The page's actions that ask first or wait: restoring a photo to its
// imported state, baking its edits, deleting a face and adding faces in a
// framed region. Each future ends when the whole action has ended; nothing
// runs when the photographer declines or [context] has gone.
#pragma once

#include <QFuture>
#include <QRectF>

#include <functional>

#include "data/optimal_group_photo/ogp_records.h"

class QWidget;

namespace zv::ogp {

class OgpManualFaceAddition;
class OgpProjectBaker;
class OgpProjectDetailController;

// The delete-face question: a first paragraph when other photos use the face
// as their replacement source ([donorUses] ≥ 1), then what the deletion does.
QString ogpDeleteFaceConfirmContent(int donorUses);

// "确认还原", then the controller's restore of every edit of the photo.
QFuture<void> ogpConfirmRestoreAllFaces(QWidget* context, OgpProjectDetailController* controller, qint64 imageId);

// "确认烘焙", then the bake of the photo.
QFuture<void> ogpConfirmBakeImage(QWidget* context, OgpProjectBaker* baker, qint64 imageId);

// "删除人脸": nothing while [addition] frames new faces; after a deletion
// [afterDeleted] runs (the page reads the faces again, keeping the old ones
// on screen) unless [context] has gone.
QFuture<void> ogpConfirmDeleteFace(QWidget* context, OgpProjectDetailController* controller,
                                   const OgpManualFaceAddition* addition, OgpFaceModel face,
                                   std::function<void()> afterDeleted);

// Adds the faces found in [region] (pixels of the photo row's size); then
// [afterAdded] unless [context] has gone. The addition shows its own progress
// and outcome.
QFuture<void> ogpAddFacesInRegion(QWidget* context, OgpManualFaceAddition* addition, qint64 imageId,
                                  QRectF region, std::function<void()> afterAdded);

}  // namespace zv::ogp
