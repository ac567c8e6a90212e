// Where an AI region edit was cut from a canvas and where its result goes.
#pragma once

namespace zv {

struct RectD {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  bool operator==(const RectD&) const = default;
};

// All in the pixels of one canvas: `cropRect` was uploaded, `pasteRect`
// receives the result; `uploadScale` = upload patch size / crop size;
// `uploadPatchWidth` × `uploadPatchHeight` is the uploaded patch (after
// alignment, the returned image).
struct AiInpaintCropContext {
  RectD cropRect;
  RectD pasteRect;
  double uploadScale = 1.0;
  int uploadPatchWidth = 0;
  int uploadPatchHeight = 0;
  bool operator==(const AiInpaintCropContext&) const = default;
};

}  // namespace zv
