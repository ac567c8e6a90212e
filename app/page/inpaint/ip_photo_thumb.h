// One photo of the inpaint list: the matting list's thumbnail with the green
// check badge of a repaired photo at its top left.
#pragma once

#include "page/portrait_matting/pm_photo_thumb.h"

class QLabel;

namespace zv {

class IpPhotoThumb : public PmPhotoThumb {
 public:
  IpPhotoThumb(const QString& path, std::function<void()> onSelect, std::function<void()> onRemove, QWidget* parent);
  void setRepaired(bool repaired);
  bool repaired() const;

 private:
  QLabel* badge_;
};

}  // namespace zv
