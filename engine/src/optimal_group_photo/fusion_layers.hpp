#pragma once

// One replace operation made into one fusion layer: the replaced pixels of
// a rectangle of the base, their blend mask and the rectangle's place.
// Previews keep the replaced rectangles in the 100-entry layer cache, keyed
// by everything that decides them, the base pixels included, so a canvas
// changed by an earlier step never gets a patch made on other pixels.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"
#include "optimal_group_photo/layer_mask.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// The first channel of a three-channel mask (the builders' form; the other
// two repeat it), in place of it.
std::vector<float> first_mask_channel(std::vector<float> three);

struct FusionLayer {
  Rgb8Image patch;
  LayerMask mask;
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool replace_eyes_only = false;
  // A smart replacement built for laying later (LayerBase::defer_paste):
  // its generated face in place of patch and mask, which
  // make_layer_pixels makes from the base when the layer is laid.
  std::optional<live_portrait::FacePaste> paste;
};

// The patch and mask of a layer built with its paste deferred, from the
// base's pixels under its rectangle: `under` at its top-left, `stride`
// pixels a row, height rows. The very bytes the layer would have had built
// at once on that base. Nothing for a layer without a deferred paste.
// Errors: the paste's.
Status make_layer_pixels(FusionLayer& layer, const uint8_t* under, std::size_t stride);

// Pixel counts that decide how a fusion runs: up to all_at_once every layer
// is built at once (and previews use the layer cache), up to two_workers on
// two threads, above that one after the other.
struct FusionPixelLimits {
  uint64_t all_at_once = 80'000'000;
  uint64_t two_workers = 150'000'000;
};
FusionPixelLimits fusion_pixel_limits();
// Lowers the limits so tests reach every mode on small pictures; a
// default-constructed value restores them.
void set_fusion_pixel_limits_for_testing(FusionPixelLimits limits);

// What every layer of one render shares. `rgb` is the working base (the
// replacements and the fallback masks are made on it); sx, sy bring the
// photo file's face coordinates to it; `digest` is base_pixels_digest(rgb),
// needed only for cached builds; `pixels_key`, when set, is
// live_portrait::lp_image_key(rgb), for the expression edits' cache keys.
struct LayerBase {
  const Rgb8Image* rgb = nullptr;
  float sx = 1.0f, sy = 1.0f;
  std::string path;
  FileStamp stamp;
  uint64_t digest = 0;
  std::optional<uint64_t> pixels_key;
  // Smart replacements keep their generated face rather than their pixels
  // until laid (make_layer_pixels): a layer of a face's crop holds about
  // 1.5 Mpx of patch and mask at 24 MP, two dozen of them two frames. Only
  // for builds that bypass the layer cache, whose entries are pixels.
  bool defer_paste = false;
};

// The donor photo of the replacements of one render, decoded once, on first
// need, and shared by every face taken from it; a decode error is kept and
// handed to each of them. release() drops the pixels.
class SharedDonor {
 public:
  explicit SharedDonor(std::string path) : path_(std::move(path)) {}
  Result<std::shared_ptr<const Rgb8Image>> get();
  void release();
  const std::string& path() const { return path_; }

 private:
  std::mutex mu_;
  std::string path_;
  std::shared_ptr<const Rgb8Image> image_;
  std::optional<Error> error_;
};

// A stable 64-bit digest of the picture's size and pixels.
uint64_t base_pixels_digest(const Rgb8Image& image);

// SipHash-1-3 (keys 0) of the key text and one 0xFF byte.
uint64_t fusion_layer_cache_key(const std::string& base_path, uint32_t base_width, uint32_t base_height,
                                const FileStamp& base_stamp, const FileStamp& donor_stamp,
                                const bridge::OgpReplaceOp& op, uint64_t base_digest);
// The key's text, for the tests of its rounding.
std::string fusion_layer_cache_key_text(const std::string& base_path, uint32_t base_width, uint32_t base_height,
                                        const FileStamp& base_stamp, const FileStamp& donor_stamp,
                                        const bridge::OgpReplaceOp& op, uint64_t base_digest);

// A face box of a replacement must be finite, not empty and reach into its
// photo (a face may stand partly outside it). Error: label + "框 (x, y, w×h)
// 不在照片 WxH 内，无法换脸".
Status check_face_box(const bridge::FaceBox& box, uint32_t width, uint32_t height, const std::string& label);

// Errors: the target's and the donor's box checks, the donor decoder's, the replacement's, "融合层裁剪越界: 图=WxH
// ROI=(x,y wxh)", the fallback mask's landmark and warp errors.
// `donor`, when given, is the operation's donor photo shared with others of
// the render; else the layer decodes it for itself.
Result<FusionLayer> build_fusion_layers(const bridge::OgpReplaceOp& op, const LayerBase& base, bool use_cache,
                                        SharedDonor* donor = nullptr);

}  // namespace zv::optimal_group_photo
