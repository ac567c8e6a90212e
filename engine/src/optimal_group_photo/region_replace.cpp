/*
 * Replaces one face of a base photo with a donor's, and builds the expression editor's input from
 * the preview base. For a replacement, a probe of the base decides whether a crop around the face
 * is enough. If so, the donor gets the same choice, the fusion runs in crop coordinates, and the
 * result is pasted into a whole decode of the base made afterwards. A base crop that cannot be had
 * sends both photos down the whole-image route, while a missing donor crop changes the donor's
 * decode alone.
 */
#include "optimal_group_photo/region_replace.hpp"

#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/region_decode.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"
#include "optimal_group_photo/fusion_layers.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/smart_replace.hpp"

namespace zv::optimal_group_photo {

namespace {

struct ProbedPhoto {
  uint32_t width = 0, height = 0;
  bool by_region = false;
};

Result<ProbedPhoto> probe_for_region(const std::string& path) {
  auto size = image_utils::image_dimensions(path);
  if (!size) return size.error();
  auto orientation = image_utils::read_orientation(path);
  if (!orientation) return orientation.error();
  // Widened before multiplying, since a 70000 x 70000 photo has 4.9 billion pixels, more than 32
  // bits hold. At the threshold, 9000 x 9000 (81,000,000) counts as big and 8000 x 9999
  // (79,992,000) does not.
  const bool big = uint64_t(size->first) * size->second >= kRegionDecodePixels;
  return ProbedPhoto{size->first, size->second,
                     big && image_utils::has_jpeg_extension(path) && *orientation == ExifOrientation::Identity};
}

// The face's region of the photo, or nothing when the whole photo has to be
// decoded (the reason logged with the given texts).
std::optional<image_utils::FaceRoi> face_region(const std::string& path, const ProbedPhoto& photo,
                                                const bridge::FaceBox& box, const char* none_text,
                                                const char* failed_text) {
  auto roi =
      image_utils::decode_face_roi_for_fusion(path, photo.width, photo.height, box.x, box.y, box.width, box.height);
  // A decoder error and a successful but empty answer both end as nullopt, so the caller falls
  // back instead of failing. They differ in the log level: warn for the error, debug for the empty
  // answer.
  if (!roi) {
    log::warn(kOgpLogTarget, failed_text + roi.message());
    return std::nullopt;
  }
  if (!*roi) log::debug(kOgpLogTarget, none_text);
  return std::move(*roi);
}

}  // namespace

Result<bool> region_decode_applies(const std::string& path) {
  auto probed = probe_for_region(path);
  if (!probed) return probed.error();
  return probed->by_region;
}

Result<Rgb8Image> decode_base_and_donor(const std::string& base_path, const std::string& donor_path,
                                        const bridge::FaceDetection& target, const bridge::FaceDetection& donor) {
  auto base_probe = probe_for_region(base_path);
  if (!base_probe) return base_probe.error();
  // Checked against the probed size before either photo is decoded, so a refused box costs no
  // decode.
  if (Status s = check_face_box(target.box, base_probe->width, base_probe->height, "目标人脸"); !s) return s.error();
  std::optional<image_utils::FaceRoi> base_roi;
  if (base_probe->by_region) {
    base_roi = face_region(base_path, *base_probe, target.box, "[ogp] 底图未使用 JPEG ROI 融合，回退整图解码",
                           "[ogp] 底图 JPEG ROI 裁块失败，回退整图解码: ");
  }
  // Reached both when the base did not qualify and when its crop could not be had. The donor is
  // opened whole without being probed, and both faces keep their photo coordinates.
  if (!base_roi) {
    auto base = image_utils::open_image(base_path);
    if (!base) return base.error();
    auto donor_image = image_utils::open_image(donor_path);
    if (!donor_image) return donor_image.error();
    return smart_replace_into(base_path, donor_path, to_rgb8(std::move(*base)), std::move(*donor_image), target,
                              donor);
  }

  // From here the target is counted from the crop's corner: with x0 = 4800, a box at x = 5200
  // becomes 400.
  const bridge::FaceDetection target_in_roi = offset_face(target, float(base_roi->x0), float(base_roi->y0));
  auto donor_probe = probe_for_region(donor_path);
  if (!donor_probe) return donor_probe.error();
  std::optional<image_utils::FaceRoi> donor_roi;
  if (donor_probe->by_region) {
    donor_roi = face_region(donor_path, *donor_probe, donor.box, "[ogp] 供体未使用 JPEG ROI，整图解码供体",
                            "[ogp] 供体 JPEG ROI 失败，整图解码: ");
  }
  DecodedImage donor_image;
  // Image and face must stay in the same coordinates: the face is shifted when the crop is used
  // and left as given when the whole donor is decoded.
  bridge::FaceDetection donor_face = donor;
  if (donor_roi) {
    donor_face = offset_face(donor, float(donor_roi->x0), float(donor_roi->y0));
    donor_image = DecodedImage::from_rgb8(std::move(donor_roi->image));
  } else {
    auto whole = image_utils::open_image(donor_path);
    if (!whole) return whole.error();
    donor_image = std::move(*whole);
  }
  // Gives away the crop's pixels but not base_roi itself, whose x0 and y0 are still needed for the
  // paste.
  auto fused_roi = smart_replace_into(base_path, donor_path, std::move(base_roi->image), std::move(donor_image),
                                      target_in_roi, donor_face);
  if (!fused_roi) return fused_roi.error();

  // Decoded after the fusion has succeeded, so a failed fusion does not pay for it and the large
  // picture (243 MB of RGB at 81 megapixels) is not held meanwhile.
  auto whole_base = image_utils::decode_jpeg_file(base_path);
  if (!whole_base) return whole_base.error();
  // x0 and y0 were worked out from the probed size; on a picture of another size the patch would
  // land in the wrong place.
  if (whole_base->width != base_probe->width || whole_base->height != base_probe->height) {
    return make_error("OGP 整图解码尺寸 " + std::to_string(whole_base->width) + "x" +
                      std::to_string(whole_base->height) + " 与逻辑尺寸 " + std::to_string(base_probe->width) + "x" +
                      std::to_string(base_probe->height) + " 不一致");
  }
  auto pasted = paste_patch_into_base(*whole_base, *fused_roi, base_roi->x0, base_roi->y0);
  if (!pasted) return pasted.error();
  return std::move(*whole_base);
}

Result<ExpressionSource> prepare_expression_source(const std::string& path, const bridge::FaceDetection& face) {
  auto preview = decode_ogp_preview(path);
  if (!preview) return preview.error();
  ScaledBase scaled = scale_stage(*preview->image, preview->max_long_edge, preview->scale);
  // Drops this reference to the preview before the RGB copy below is allocated.
  preview->image.reset();
  ExpressionSource out;
  out.image = to_rgb8(scaled.image);
  // Has to come before the landmark call, which takes the face and the image in the same pixels. A
  // box at x = 3000 in an 8000-wide photo sits at 1500 in a 4000-wide preview.
  out.face = scale_face(face, scaled.scale_x, scaled.scale_y);
  auto landmarks = lp_landmarks_cached(path, out.face, out.image, "表情编辑");
  if (!landmarks) return landmarks.error();
  out.landmarks = std::move(*landmarks);
  return out;
}

}  // namespace zv::optimal_group_photo
