/*
 * Decides how open one detected face's eyes are. The face's key points are mapped into its
 * 1024-pixel tile, a similarity fitted to a template warps them to a 256-pixel aligned face, and
 * the mesh model and eye classifier judge that image. The tile may come from the caller, be cut
 * here, or be skipped by sampling the photo directly. Failures after the tile leave the state
 * without a verdict and report no error. Whether a face counts is kept apart from whether its eyes
 * are closed, and build_min_open_result gathers the states of one photo.
 */
#include "eye_detection/face_eye_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/image/resample.hpp"
#include "common/log/log.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "eye_detection/eye_verdict.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"
#include "utils/affine_transform.hpp"

namespace zv::eye_detection {

namespace {

using affine_transform::Affine;
using affine_transform::Point2f;

constexpr const char* kAffineTarget = "zorvik_ai_native::utils::affine_transform";
// Row-major 2 × 3 matrix: x' = m[0]·x + m[1]·y + m[2] and y' = m[3]·x + m[4]·y + m[5].
constexpr Affine kIdentityAffine = {1, 0, 0, 0, 1, 0};

// Least-squares similarity carrying the five points onto the 256 template;
// the identity for degenerate points.
Affine alignment_to_template(const std::array<Point2f, 5>& p) {
  const auto& t = affine_transform::kFaceTemplate256;
  float mx = 0, my = 0, tx = 0, ty = 0;
  for (size_t i = 0; i < 5; ++i) {
    mx += p[i].x / 5;
    my += p[i].y / 5;
    tx += t[i].x / 5;
    ty += t[i].y / 5;
  }
  // v is the spread of the source points, na and nb their dot and cross products with the template
  // offsets. If the template is the source shrunk to a quarter, na is 0.25 v and nb is 0, so a =
  // 0.25 and b = 0: pure scale, no turn.
  float v = 0, na = 0, nb = 0;
  for (size_t i = 0; i < 5; ++i) {
    const float sx = p[i].x - mx, sy = p[i].y - my, dx = t[i].x - tx, dy = t[i].y - ty;
    v += sx * sx + sy * sy;
    na += sx * dx + sy * dy;
    nb += sx * dy - sy * dx;
  }
  // With all five points in one place v is 0, and the divisions below would have no meaning.
  if (std::fabs(v) < 1e-6f) return kIdentityAffine;  // "无法计算仿射变换：源点退化", dropped
  const float a = na / v, b = nb / v;
  // The translation is chosen so that the mean of the source points lands exactly on the
  // template's mean.
  return {a, -b, tx - (a * mx - b * my), b, a, ty - (b * mx + a * my)};
}

// Example: {0.25, 0, 10, 0, 0.25, 20} has the determinant 0.0625 and inverts to {4, 0, -40, 0, 4,
// -80}; x 40 goes to 20 and back to 40.
Affine inverse_or_identity(const Affine& m) {
  const float det = m[0] * m[4] - m[1] * m[3];
  if (std::fabs(det) < 1e-10f) {
    ZV_LOG_WARN(kAffineTarget, "仿射变换矩阵接近奇异，使用单位矩阵");
    return kIdentityAffine;
  }
  return {m[4] / det, -m[1] / det, (m[1] * m[5] - m[4] * m[2]) / det,
          -m[3] / det, m[0] / det, (m[3] * m[2] - m[0] * m[5]) / det};
}

// Needs a size of at least 1, as size - 1 would wrap at 0. The negated test sends NaN to 0 along
// with negative values, and a value at the far edge takes the last cell: 100 in a size of 100
// gives 99.
uint32_t mask_index(float v, uint32_t size) {
  if (!(v > 0)) return 0;
  const float capped = std::min(v, float(std::numeric_limits<uint32_t>::max()));
  return std::min(uint32_t(capped), size - 1);
}

// The face's five key points in the 1024 pixels of its tile at (x, y) with `side`.
std::array<Point2f, 5> tile_key_points(const bridge::FaceDetection& face, uint32_t x, uint32_t y, uint32_t side) {
  // Works on a copy, so the caller's face keeps its dense points; only the five key points are
  // wanted here. Missing landmarks are estimated from the box first, because the mapped landmarks
  // are read without a check.
  bridge::FaceDetection points = face;
  if (!points.landmarks) points.landmarks = box_key_points(face.box);
  points.landmarks->densePoints.reset();
  const bridge::FaceDetection in_tile = image_utils::map_face_to_roi_1024(points, x, y, side);
  const auto& l = *in_tile.landmarks;
  return {{{l.leftEye.first, l.leftEye.second},
           {l.rightEye.first, l.rightEye.second},
           {l.nose.first, l.nose.second},
           {l.leftMouth.first, l.leftMouth.second},
           {l.rightMouth.first, l.rightMouth.second}}};
}

// Leaves the photo's size unset, since a tile does not carry it. Parts of the aligned face that
// lie outside the tile are filled with grey 128.
std::optional<AlignedFace> align_key_points(const std::array<Point2f, 5>& five, const image_utils::RoiCrop1024& tile) {
  const Affine to_face = alignment_to_template(five);
  auto aligned = affine_transform::warp_affine_rgb8(tile.image, to_face, 256, 256, {128, 128, 128});
  if (!aligned.ok()) return std::nullopt;
  return AlignedFace{std::move(*aligned), to_face, tile.x, tile.y, tile.side};
}

}  // namespace

// For a box at (100, 100) of 200 × 200 the eyes land at (170, 176) and (230, 176), the nose at
// (200, 210) and the mouth corners at (176, 256) and (224, 256). "Left" is the smaller x in the
// image.
bridge::FaceLandmark box_key_points(const bridge::FaceBox& b) {
  bridge::FaceLandmark l;
  l.leftEye = {b.x + 0.35f * b.width, b.y + 0.38f * b.height};
  l.rightEye = {b.x + 0.65f * b.width, b.y + 0.38f * b.height};
  l.nose = {b.x + 0.5f * b.width, b.y + 0.55f * b.height};
  l.leftMouth = {b.x + 0.38f * b.width, b.y + 0.78f * b.height};
  l.rightMouth = {b.x + 0.62f * b.width, b.y + 0.78f * b.height};
  return l;
}

// The points have to be mapped with the same tile that is warped, or the fit would refer to other
// pixels.
std::optional<AlignedFace> align_face_in_tile(const bridge::FaceDetection& face, const image_utils::RoiCrop1024& tile) {
  return align_key_points(tile_key_points(face, tile.x, tile.y, tile.side), tile);
}

// Gives an aligned face without building the whole 1024 tile: it works out which part of the tile
// the warp reads and resizes only that. An error means that no tile square could be had; success
// with an empty value means that the warp failed.
Result<std::optional<AlignedFace>> align_face_in_photo(const bridge::FaceDetection& face, const Rgb8Image& photo) {
  auto square = image_utils::face_tile_square(photo, face.box);
  if (!square) return square.error();
  const image_utils::FaceSquare& sq = square->square;
  const Affine to_face = alignment_to_template(tile_key_points(face, sq.x, sq.y, sq.side));
  constexpr uint32_t kTile = image_utils::kRoiSide;
  const auto read = affine_transform::warp_affine_source_rect(kTile, kTile, to_face, 256, 256);
  if (!read) return std::optional<AlignedFace>{};
  const uint32_t s = square->copied_side;
  const size_t row_bytes = size_t(photo.width) * 3;
  // The pointer starts at the square's top-left pixel and steps by the full photo's row. In a
  // 900-wide photo a square at (300, 50) starts at byte 50 · 2700 + 900 = 135900.
  const Rgb8Image part =
      image_utils::resize_rgb8_window(photo.data.data() + size_t(sq.y) * row_bytes + size_t(sq.x) * 3, s, s,
                                      row_bytes, kTile, kTile, image_utils::ResizeFilter::Triangle, *read);
  // The window and the full tile size are both passed, because to_face is still expressed in
  // pixels of the whole tile.
  auto aligned =
      affine_transform::warp_affine_rgb8_window(part, *read, kTile, kTile, to_face, 256, 256, {128, 128, 128});
  if (!aligned.ok()) return std::optional<AlignedFace>{};
  return std::optional<AlignedFace>{
      AlignedFace{std::move(*aligned), to_face, sq.x, sq.y, sq.side, photo.width, photo.height}};
}

// Writes to state only once there is a verdict, so after any failure the caller's defaults stand.
void judge_aligned_face(const AlignedFace& aligned, SessionSlot& eye_session, SessionSlot& mesh_session,
                        float threshold, FaceEyeState& state) {
  auto mesh = eye_segmentation::run_face_mesh(mesh_session, aligned.face);
  // The eye contours index the mesh directly, up to point 466, so a shorter mesh cannot be used.
  if (!mesh.ok() || mesh->size() < kMinMeshPoints) return;
  std::vector<Point2f> mesh_xy(mesh->size());
  std::transform(mesh->begin(), mesh->end(), mesh_xy.begin(), [](const auto& p) { return Point2f{p.x, p.y}; });
  // The stored matrix runs from tile to face, but the eye boxes are found in the face and must go
  // back to the photo, so it is inverted here.
  const TilePlacement placement{inverse_or_identity(aligned.tile_to_face), aligned.left,       aligned.top,
                                aligned.side,                             aligned.photo_width, aligned.photo_height};
  const EyeClassify classify = [&](const Rgb8Image& crop) { return eye_classifier::classify_eye(eye_session, crop); };
  if (auto verdict = judge_eyes(aligned.face, mesh_xy, placement, classify, threshold)) {
    state.min_open = verdict->min_open;
    state.closed = verdict->closed;
    state.regions = std::move(verdict->regions);
  }
}

FaceEyeState detect_face_eye_state_in_tile(const bridge::FaceDetection& face, const Rgb8Image& photo,
                                           const image_utils::RoiCrop1024* tile, uint32_t width, uint32_t height,
                                           const SaliencyMaskView* saliency, SessionSlot& eye_session,
                                           SessionSlot* mesh_session, float threshold) {
  FaceEyeState state;
  state.face_box = face.box;
  // Declared outside the branch because tile points into it for the rest of the function.
  std::optional<image_utils::RoiCrop1024> own_tile;
  if (!tile) {
    auto cut = width == 0 || height == 0 ? Result<image_utils::RoiCrop1024>(make_error("ROI 裁剪参数无效"))
                                         : image_utils::crop_face_square_1024(photo, face.box);
    if (!cut.ok()) {
      // Without a tile there is nothing to judge, so the face is returned uncounted and with no
      // openness.
      state.counted = false;
      return state;
    }
    own_tile = std::move(*cut);
    tile = &*own_tile;
  }
  const std::array<Point2f, 5> five = tile_key_points(face, tile->x, tile->y, tile->side);

  // The mask only decides whether the face counts. An uncounted face is still judged below, and
  // its openness and regions are kept.
  if (saliency) {
    if (width == 0 || height == 0 || saliency->width == 0 || saliency->height == 0) {
      state.counted = false;
    } else {
      // Takes the midpoint between the eyes from tile to photo to mask. With a 512-pixel tile at x
      // 100, a tile x of 512 becomes 512 · 0.5 + 100 = 356; in an 800-wide photo with a 200-wide
      // mask that is column 89.
      const float k = float(tile->side) / 1024.0f;
      const float mid_x = (five[0].x + five[1].x) / 2 * k + float(tile->x);
      const float mid_y = (five[0].y + five[1].y) / 2 * k + float(tile->y);
      const uint32_t col = mask_index(std::floor(mid_x / float(width) * float(saliency->width)), saliency->width);
      const uint32_t row = mask_index(std::floor(mid_y / float(height) * float(saliency->height)), saliency->height);
      if (saliency->values[size_t(row) * saliency->width + col] < 0.5f) state.counted = false;
    }
  }

  // The mask test comes first so that the counted flag is right even when there is no mesh model
  // to judge with.
  if (!mesh_session) return state;
  if (auto aligned = align_key_points(five, *tile)) {
    // The photo's size lets the verdict leave out an eye whose centre lies past the photo's edge.
    aligned->photo_width = width;
    aligned->photo_height = height;
    judge_aligned_face(*aligned, eye_session, *mesh_session, threshold, state);
  }
  return state;
}

FaceEyeState detect_face_eye_state(size_t index, const bridge::FaceDetection& face, const Rgb8Image& photo,
                                   const std::vector<std::optional<image_utils::RoiCrop1024>>* tiles,
                                   uint32_t width, uint32_t height, const SaliencyMaskView* saliency,
                                   SessionSlot& eye_session, SessionSlot* mesh_session, float threshold) {
  const image_utils::RoiCrop1024* tile = nullptr;
  // A missing list, an index past its end and an empty entry all leave the pointer null, which
  // makes the callee cut its own tile.
  if (tiles && index < tiles->size() && (*tiles)[index]) tile = &*(*tiles)[index];
  return detect_face_eye_state_in_tile(face, photo, tile, width, height, saliency, eye_session, mesh_session,
                                       threshold);
}

// Every face gets an entry in both lists and is part of faceCount, even when its counted flag is
// false; that flag is not read here. Only closed faces add regions, in face order.
bridge::OgpEyeBatchOutput build_min_open_result(std::string path, uint32_t width, uint32_t height,
                                                const std::vector<FaceEyeState>& faces,
                                                std::optional<std::string> error) {
  bridge::OgpEyeBatchOutput out;
  out.path = std::move(path);
  out.eyeState.faceCount = int32_t(faces.size());
  out.eyeState.imageWidth = width;
  out.eyeState.imageHeight = height;
  for (const FaceEyeState& f : faces) {
    if (f.closed) {
      out.eyeState.closedEyeRegions.insert(out.eyeState.closedEyeRegions.end(), f.regions.begin(), f.regions.end());
      out.eyeState.hasClosedEyes = true;
    }
    out.faceMinEyeOpen.push_back(f.min_open);
    out.faceClosedEyes.push_back(f.closed);
  }
  out.error = std::move(error);
  return out;
}

}  // namespace zv::eye_detection
