#pragma once

#include <QString>

#include "data/id_photo/id_photo_sizes.h"
#include "service/native/portrait_matting_operations.h"

namespace zv {

// What "同步到全部照片" copies; every choice starts on.
struct PmSyncMattingSettings {
  bool background = true;
  bool subjectLayout = true;
  bool edgeAdjust = true;
  bool idPhotoCrop = true;  // the switch and the photo size
  bool any() const { return background || subjectLayout || edgeAdjust || idPhotoCrop; }
};

// One photo of the layout dialog with its resolved, selectable photo size.
struct IdPhotoLayoutPreviewItem {
  qint64 imageId = 0;
  QString path;
  IdPhotoSpec spec;
};

// How one photo is matted, composed and cropped for an image of one size.
struct PmLayoutMattingCallParams {
  MattingBackgroundArgs background;
  double edgeAdjust = 0;
  MattingSubjectArgs subject;
  MattingCropArgs crop;
};

}  // namespace zv
