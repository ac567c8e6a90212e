#pragma once

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

// One photo of an open pick page, in display order. The objects are shared
// with the grid cells, the viewers and the remark dialog.
struct LocalPhoto {
  qint64 id = 0;      // its pp_images row
  QString path;       // the identity folder events are matched by
  QString name;       // file name
  QSizeF size;        // 500 × 500 while the real size is unknown
  bool sizeMeasured = true;  // false while [size] is that stand-in
  int status = 0;     // 1 picked
  int stars = 0;      // 0..5
  int flag = 0;       // 0 none, 1 accept, 2 reject
  int recommended = 0;
  std::optional<QString> tags;  // joined with ","
  std::optional<QString> remark;
  // Drawn at zero scale while it shrinks away in pass mode; a pick clears it.
  bool removing = false;
  std::optional<QString> retouchedPath;  // the first-retouch copy, shown instead
};

using LocalPhotoPtr = std::shared_ptr<LocalPhoto>;

}  // namespace zv
