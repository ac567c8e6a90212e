// Pictures a screen decodes on a worker and fades in (thumbnails, tiles,
// covers, previews): whether those in shown widgets are still being decoded
// or fading in.
#pragma once

#include <QWidget>

#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/fade_in_image_widget.h"

namespace zv::testing_support {

// Whether a picture in a shown widget within [root] fades in: it has
// arrived, and its fade runs to its end by itself.
inline bool picturesFadingIn(const QWidget* root) {
  for (CachedPhotoSlot* slot : root->findChildren<CachedPhotoSlot*>()) {
    auto* owner = qobject_cast<QWidget*>(slot->parent());
    if (owner && owner->isVisible() && slot->ready() && slot->opacity() < 1) return true;
  }
  for (FadeInImageWidget* image : root->findChildren<FadeInImageWidget*>()) {
    if (image->isVisible() && !image->loading() && !image->image().isNull() && image->opacity() < 1) return true;
  }
  return false;
}

// Whether a picture in a shown widget within [root] is still being decoded.
// Tiles ask for their pictures when they first paint, so [root] is painted
// first: a tile that came into view since asks now.
inline bool picturesDecoding(QWidget* root) {
  (void)root->grab();
  for (CachedPhotoSlot* slot : root->findChildren<CachedPhotoSlot*>()) {
    auto* owner = qobject_cast<QWidget*>(slot->parent());
    if (owner && owner->isVisible() && slot->loading()) return true;
  }
  for (FadeInImageWidget* image : root->findChildren<FadeInImageWidget*>()) {
    if (image->isVisible() && image->loading()) return true;
  }
  return false;
}

}  // namespace zv::testing_support
