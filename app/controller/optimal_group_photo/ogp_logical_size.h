#pragma once

#include <QtGlobal>

namespace zv::ogp {

// The pixel size of a photo's working base.
struct OgpLogicalSize {
  qint64 height = 600;
  qint64 width = 800;
  bool operator==(const OgpLogicalSize&) const = default;
};

}  // namespace zv::ogp
