// A tool's layer over the preview's zoomable viewport (clone stamp, eraser
// protection, AI-edit framing). It lies exactly over the viewport, so its
// coordinates are viewport coordinates; the host hands it every transform
// change. While a layer that takes the pointer is present the face targets
// are off.
#pragma once

#include "page/component/viewport/zoomable_viewport_transform.h"

#include <functional>
#include <optional>

class QPainter;

namespace zv::ogp {

class OgpViewportToolLayer {
 public:
  virtual ~OgpViewportToolLayer() = default;
  // None until the viewport has laid out its content once.
  virtual void setTransform(std::optional<ZoomableViewportTransform> transform) = 0;
  // False for a layer that only shows (the committed strokes while no brush
  // is the tool): the host then keeps its widget hidden and draws it with
  // paintShownContent inside the photo, under the face boxes, and not while
  // comparing; the layer calls [changed] when that picture changes.
  virtual bool takesPointer() const { return true; }
  virtual void paintShownContent(QPainter&) const {}
  virtual void setShownContentChanged(std::function<void()> changed) { (void)changed; }
};

}  // namespace zv::ogp
