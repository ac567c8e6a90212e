/*
 * Brightens the open eyes of detected faces with three masked edits per eye: whitening, chroma
 * boost and sharpening. For a face, face_place picks the rectangle to change and a slightly larger
 * window to read, edit_face works on a copy of that window, and the rectangle alone goes back.
 * brighten writes into the whole image, while brighten_eyes_patches fetches windows through a
 * callback and returns the rectangles. Faces are handled in order, and a later face reads what
 * earlier ones wrote where they overlap. A face that fails is logged and left unedited, and the
 * rest go on.
 */
#include "portrait_retouching/face_inference/eye_brightening.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/log/log.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"

namespace zv::face_inference {

namespace {

using eye_segmentation::BoxedMask;
using eye_segmentation::EyeMasks;

// A window of the image: origin and size.
struct Window {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};

// Pixels are three interleaved floats in row order. The window must lie inside the image;
// face_place cuts its windows at the edges for this.
WorkingRgb cut(const WorkingRgb& image, const Window& win) {
  WorkingRgb out{std::vector<float>(std::size_t(win.w) * win.h * 3), win.w, win.h};
  for (uint32_t y = 0; y < win.h; ++y) {
    const float* src = image.data.data() + (std::size_t(win.y + y) * image.width + win.x) * 3;
    std::copy(src, src + std::size_t(win.w) * 3, out.data.data() + std::size_t(y) * win.w * 3);
  }
  return out;
}

// Copies the rect (image coordinates) of `part`, whose origin is `win`, back.
void paste(WorkingRgb& image, const WorkingRgb& part, const Window& win, const MaskSearchRect& rect) {
  // The rect's last row and column are inclusive, hence the <= here and the + 1 in the copied
  // width. Rows of part are win.w pixels apart, rows of image image.width.
  for (uint32_t y = rect.first_row; y <= rect.last_row; ++y) {
    const float* src = part.data.data() + (std::size_t(y - win.y) * win.w + (rect.first_col - win.x)) * 3;
    std::copy(src, src + std::size_t(rect.last_col - rect.first_col + 1) * 3,
              image.data.data() + (std::size_t(y) * image.width + rect.first_col) * 3);
  }
}

// All edits of one face on its window; the error of the first that fails.
Result<WorkingRgb> edit_face(WorkingRgb part, const FaceCacheEntry& entry, const Window& win,
                             const MaskSearchRect& local, float f, float g, const EyeEdits& edits) {
  for (const std::optional<EyeMasks>* eye : {&entry.eye_first, &entry.eye_second}) {
    if (!*eye || !(*eye)->open) continue;
    const float i = (*eye)->openness;
    // With f 0.35, g 0.175 and openness 0.8, white is 0.28, iris 0.14 and sharpen (0.28 + 0.14) *
    // 0.1 = 0.042. A less open eye gets weaker edits throughout.
    const float white = f * i, iris = g * i, sharpen = (white + iris) * 0.5f * 0.2f;
    struct Step {
      float strength;
      const BoxedMask& mask;
      const EyeEdits::Edit& edit;
    };
    // The order matters: a step takes the output of the one before, so sharpening sees pixels
    // already whitened and boosted.
    for (const Step& s : {Step{white, (*eye)->white_mask, edits.whiten}, Step{iris, (*eye)->iris_mask, edits.boost_chroma},
                          Step{sharpen, (*eye)->opening_mask, edits.sharpen}}) {
      // Written as a negated test so that a NaN strength is skipped as well as zero.
      if (!(s.strength > 0.0f)) continue;
      // The mask is cut to the window's own origin and size, so its values line up with part pixel
      // by pixel.
      const FloatMask mask = s.mask.window(win.y, win.x, win.h, win.w);
      auto next = s.edit(part, mask.view(), s.strength, local);
      // Returning here discards the steps already done, so a face is edited in full or not at all.
      if (!next.ok()) return next.error();
      part = std::move(*next);
    }
  }
  return part;
}

// Where face i's edits may write (its square, narrowed to the part its
// open eyes' masks cover, since the edits leave every pixel outside their
// masks as it is), the window they read (that part with the sharpening's
// rim, cut at the image) and that part in the window's coordinates.
struct FacePlace {
  MaskSearchRect box;
  Window win;
  MaskSearchRect local;
};

// Joins the mask boxes of the open eyes, each first clipped to the face's square, into one
// bounding rectangle. Gives nullopt when no mask meets the square, and the callers then skip the
// face.
std::optional<FacePlace> face_place(const bridge::FaceBox& face, const FaceCacheEntry& entry, uint32_t width,
                                    uint32_t height) {
  const MaskSearchRect square = eye_face_box(face, width, height);
  std::optional<MaskSearchRect> box;
  for (const std::optional<EyeMasks>* eye : {&entry.eye_first, &entry.eye_second}) {
    if (!*eye || !(*eye)->open) continue;
    for (const BoxedMask* mask : {&(*eye)->white_mask, &(*eye)->iris_mask, &(*eye)->opening_mask}) {
      if (mask->empty()) continue;
      // 64 bits keep top + rows from wrapping. A mask on rows 100 to 139 with a square starting at
      // row 110 leaves rows 110 to 139.
      const uint64_t r0 = std::max<uint64_t>(mask->top, square.first_row);
      const uint64_t r1 = std::min<uint64_t>(uint64_t(mask->top) + mask->values.rows - 1, square.last_row);
      const uint64_t c0 = std::max<uint64_t>(mask->left, square.first_col);
      const uint64_t c1 = std::min<uint64_t>(uint64_t(mask->left) + mask->values.cols - 1, square.last_col);
      if (r0 > r1 || c0 > c1) continue;
      if (!box) box = MaskSearchRect{uint32_t(r0), uint32_t(r1), uint32_t(c0), uint32_t(c1)};
      box->first_row = std::min(box->first_row, uint32_t(r0));
      box->last_row = std::max(box->last_row, uint32_t(r1));
      box->first_col = std::min(box->first_col, uint32_t(c0));
      box->last_col = std::max(box->last_col, uint32_t(c1));
    }
  }
  if (!box) return std::nullopt;
  // The rim is one pixel, dropped at an image edge. Box columns 20 to 29 give window columns 19 to
  // 30, 12 wide, and local columns 1 to 10; a box starting at column 0 has no rim on the left, and
  // its local columns start at 0.
  const uint32_t x0 = box->first_col > 0 ? box->first_col - 1 : 0, y0 = box->first_row > 0 ? box->first_row - 1 : 0;
  const uint32_t x1 = std::min(box->last_col + 1, width - 1), y1 = std::min(box->last_row + 1, height - 1);
  return FacePlace{*box, Window{x0, y0, x1 - x0 + 1, y1 - y0 + 1},
                   MaskSearchRect{box->first_row - y0, box->last_row - y0, box->first_col - x0, box->last_col - x0}};
}

// Shared by both brighten_eyes overloads: record_of hides how the entries are stored and returns
// null for a face without one.
template <typename Lookup>
WorkingRgb brighten(std::span<const bridge::FaceDetection> faces, Lookup&& record_of, WorkingRgb current,
                    float strength, const EyeEdits& edits) {
  // The size test must come first, since eye_face_box computes width - 1 and height - 1, which
  // would wrap at zero.
  if (!(strength > 0.0f) || faces.empty() || current.width == 0 || current.height == 0) return current;
  const float f = 0.35f * strength, g = 0.5f * 0.35f * strength;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const FaceCacheEntry* entry = record_of(i);
    // A face without eye_first is skipped even if eye_second is set.
    if (!entry || !entry->eye_first) continue;
    const auto place = face_place(faces[i].box, *entry, current.width, current.height);
    if (!place) continue;
    const auto& [box, win, local] = *place;
    auto edited = edit_face(cut(current, win), *entry, win, local, f, g, edits);
    if (!edited.ok()) {
      log::warn(kExecutorLogTarget, "人脸 " + std::to_string(i + 1) + " 亮眼失败: " + edited.message());
      // current is still as the earlier faces left it, because edit_face worked on a cut copy.
      continue;
    }
    paste(current, *edited, win, box);
  }
  return current;
}

}  // namespace

// The lambdas give the three edits one signature with a Result, so a caller can pass its own set,
// including edits that fail.
EyeEdits EyeEdits::standard() {
  EyeEdits e;
  e.whiten = [](const WorkingRgb& img, const FloatMaskView& m, float s, const MaskSearchRect& r) -> Result<WorkingRgb> {
    return working_rgb::whiten_in_mask(img, m, s, r);
  };
  e.boost_chroma = [](const WorkingRgb& img, const FloatMaskView& m, float s,
                      const MaskSearchRect& r) -> Result<WorkingRgb> {
    return working_rgb::boost_chroma_in_mask(img, m, s, r);
  };
  e.sharpen = [](const WorkingRgb& img, const FloatMaskView& m, float s, const MaskSearchRect& r) -> Result<WorkingRgb> {
    return working_rgb::sharpen_in_mask(img, m, s, r);
  };
  return e;
}

// The square is centred on the box, with a side 1.6 times the longer one, and clamped to the image
// with inclusive ends. A 50 by 100 box at (100, 100) has centre (125, 150) and half 80, giving
// rows 70 to 230 and columns 45 to 205 in a large enough image.
MaskSearchRect eye_face_box(const bridge::FaceBox& box, uint32_t width, uint32_t height) {
  const float cx = box.x + 0.5f * box.width, cy = box.y + 0.5f * box.height;
  const float half = std::fmax(box.width, box.height) * 1.6f * 0.5f;  // fmax: the height when the width is NaN
  const float wl = float(width - 1), hl = float(height - 1);
  auto lim = [](float v, float hi) { return saturating_u32(std::min(std::max(v, 0.0f), hi)); };
  return {lim(cy - half, hl), lim(cy + half, hl), lim(cx - half, wl), lim(cx + half, wl)};
}

WorkingRgb brighten_eyes(std::span<const bridge::FaceDetection> faces, std::span<const FaceCacheEntry> entries,
                         WorkingRgb image, float strength, const EyeEdits& edits) {
  return brighten(
      faces, [&](std::size_t i) { return i < entries.size() ? &entries[i] : nullptr; }, std::move(image), strength,
      edits);
}

WorkingRgb brighten_eyes(std::span<const bridge::FaceDetection> faces,
                         std::span<const std::optional<FaceCacheEntry>> entries, WorkingRgb image,
                         float strength, const EyeEdits& edits) {
  return brighten(
      faces, [&](std::size_t i) -> const FaceCacheEntry* { return i < entries.size() && entries[i] ? &*entries[i] : nullptr; },
      std::move(image), strength, edits);
}

// width and height are those of the whole image, while window is asked only for the pixels one
// face needs, as row, column, width, height. Paste the patches in the order returned: where two
// overlap, the later one already contains the earlier one's edits.
std::vector<EyePatch> brighten_eyes_patches(std::span<const bridge::FaceDetection> faces,
                                            std::span<const std::optional<FaceCacheEntry>> entries, uint32_t width,
                                            uint32_t height, float strength, const ImageWindow& window,
                                            const EyeEdits& edits) {
  std::vector<EyePatch> patches;
  if (!(strength > 0.0f) || faces.empty() || width == 0 || height == 0) return patches;
  const float f = 0.35f * strength, g = 0.5f * 0.35f * strength;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const FaceCacheEntry* entry = i < entries.size() && entries[i] ? &*entries[i] : nullptr;
    if (!entry || !entry->eye_first) continue;
    const auto place = face_place(faces[i].box, *entry, width, height);
    if (!place) continue;
    const auto& [box, win, local] = *place;
    // The window as the faces before this one left it.
    auto part = window(win.y, win.x, win.w, win.h);
    if (!part.ok()) {
      log::warn(kExecutorLogTarget, "人脸 " + std::to_string(i + 1) + " 亮眼失败: " + part.message());
      continue;
    }
    for (const EyePatch& earlier : patches) paste_eye_patch(*part, win.y, win.x, earlier);
    auto edited = edit_face(std::move(*part), *entry, win, local, f, g, edits);
    if (!edited.ok()) {
      log::warn(kExecutorLogTarget, "人脸 " + std::to_string(i + 1) + " 亮眼失败: " + edited.message());
      continue;
    }
    // The square alone goes back, as paste() copies it.
    const Window square{box.first_col, box.first_row, box.last_col - box.first_col + 1, box.last_row - box.first_row + 1};
    // The cut is in window coordinates, so image column 20 in a window starting at 19 becomes 1.
    // The patch itself keeps its image position, row before column.
    patches.push_back({cut(*edited, Window{square.x - win.x, square.y - win.y, square.w, square.h}), square.y, square.x});
  }
  return patches;
}

// Adds up 12 bytes per window pixel, so a 12 by 12 window counts 1728. It skips the same faces as
// brighten_eyes_patches does before fetching a window, and overlapping windows are counted
// separately.
uint64_t eye_window_bytes(std::span<const bridge::FaceDetection> faces,
                          std::span<const std::optional<FaceCacheEntry>> entries, uint32_t width, uint32_t height) {
  uint64_t bytes = 0;
  if (width == 0 || height == 0) return 0;
  for (std::size_t i = 0; i < faces.size() && i < entries.size(); ++i) {
    if (!entries[i] || !entries[i]->eye_first) continue;
    if (const auto place = face_place(faces[i].box, *entries[i], width, height))
      bytes += uint64_t(place->win.w) * place->win.h * 3 * sizeof(float);
  }
  return bytes;
}

// top and left say where part lies in the image. Both rectangles are compared in image coordinates
// with exclusive ends: a part on columns 19 to 31 and a patch on 25 to 35 share six columns,
// copied from patch column 0 to part column 6.
void paste_eye_patch(WorkingRgb& part, uint32_t top, uint32_t left, const EyePatch& patch) {
  const WorkingRgb& from = patch.pixels;
  const uint64_t y0 = std::max<uint64_t>(patch.top, top);
  const uint64_t y1 = std::min<uint64_t>(uint64_t(patch.top) + from.height, uint64_t(top) + part.height);
  const uint64_t x0 = std::max<uint64_t>(patch.left, left);
  const uint64_t x1 = std::min<uint64_t>(uint64_t(patch.left) + from.width, uint64_t(left) + part.width);
  // Without this return, x1 - x0 would wrap to a huge count when the two do not meet.
  if (y0 >= y1 || x0 >= x1) return;
  for (uint64_t y = y0; y < y1; ++y)
    std::copy_n(&from.data[(std::size_t(y - patch.top) * from.width + (x0 - patch.left)) * 3], std::size_t(x1 - x0) * 3,
                &part.data[(std::size_t(y - top) * part.width + (x0 - left)) * 3]);
}

}  // namespace zv::face_inference
