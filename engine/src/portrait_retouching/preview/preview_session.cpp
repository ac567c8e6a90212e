/*
 * Measures the memory a preview session holds, picks its newest picture and packs pictures into
 * the byte layout sent for display. The held overloads build on one another, from plain vectors up
 * to the whole inference cache, and RetouchState::bytes and PreviewSession::bytes add up their
 * results. The preview_rgba_bytes overloads share one layout, an 8-byte size header followed by
 * RGBA pixels, and either fill a new buffer in parallel or complete one already made.
 */
#include "portrait_retouching/preview/preview_session.hpp"

#include <stdexcept>

#include "common/image/raw/raw_develop.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "bridge/face_parsing_data.hpp"

namespace zv::retouch_preview {

// Looks from the last pipeline segment back to the first, so a state with only stage A and warp
// outputs gives the warp picture. The reference lasts only as long as that output stays in place.
const WorkingRgb& RetouchState::latest_image() const {
  if (color_output) return *color_output;
  if (skin_output) return *skin_output;
  if (warp_output) return *warp_output;
  if (stage_a_output) return *stage_a_output;
  return base;
}

namespace {

// Counts capacity, not size, since reserved but unused room is held too. A 2000 × 1500 working
// image has 9000000 floats, so at least 36000000 bytes.
template <typename T>
std::size_t held(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
std::size_t held(const Rgb8Image& image) { return held(image.data); }
std::size_t held(const WorkingRgb& image) { return held(image.data); }
std::size_t held(const FloatMask& mask) { return held(mask.values); }
std::size_t held(const FloatTensor& tensor) { return held(tensor.data); }
std::size_t held(const face_slimming::FaceDisplacementField& field) { return held(field.dx) + held(field.dy); }
// Declared ahead of the templates below: these types live in other namespaces, so
// argument-dependent lookup would not find overloads that appear later in this one.
std::size_t held(const FaceCacheEntry& face);
std::size_t held(const bridge::FaceParsingData& parsing);
template <typename T>
std::size_t held(const std::optional<T>& value) {
  return value ? held(*value) : 0;
}
template <typename T>
std::size_t held_each(const std::vector<T>& items) {
  std::size_t n = 0;
  for (const T& item : items) n += held(item);
  return n;
}

std::size_t held(const FaceCacheEntry& face) {
  return held(face.crop) + held(face.flaw_free_crop) + held(face.mesh_points) + face.eye_mask_bytes();
}

std::size_t held(const bridge::FaceParsingData& parsing) {
  std::size_t n = 0;
  // A class without a map adds nothing.
  for (const auto& [index, map] : parsing.classMaps) n += map ? held(map->array.values) : 0;
  return n;
}

std::size_t held(const FaceInferenceCache& cache) {
  const face_inference::SessionPrecompute& p = cache.precompute;
  std::size_t n = held_each(cache.face_entries) + (p.body_flaws ? p.body_flaws->bytes() : 0) + held(p.fbbr_flow) +
                  held(p.skin_seg);
  for (const bridge::FaceDetection& face : cache.faces) n += held(face.faceParsing) + held(face.hairParsing);
  return n;
}

}  // namespace

std::size_t RetouchState::bytes() const {
  std::size_t n = held(base) + held(inference) + held(stage_a_output) + held(warp_output) + held(skin_output) +
                  held(color_output) + held(skin_mask) + held(face_protect_mask);
  n += held_each(warp_cache.face_fields) + held_each(warp_cache.hair_fields) + held(warp_cache.body_flow);
  // The mask reshaping holds its own copies of those fields.
  if (!reshaping.empty()) n += held_each(warp_cache.face_fields) + held_each(warp_cache.hair_fields);
  n += held_each(face_smoothing_outputs) + held(body_smoothing_output);
  for (const auto& record : export_face_records) n += record ? held(*record) : 0;
  return n + held(export_source_rgb);
}

// latest_image falls back to base after this, and references it gave to a dropped output dangle.
void RetouchState::drop_renders() {
  stage_a_output.reset();
  warp_output.reset();
  skin_output.reset();
  color_output.reset();
  skin_mask.reset();
  face_protect_mask.reset();
}

std::size_t PreviewSession::bytes() const {
  return state.bytes() + held(deferred_dyn_img) + held(last_color_preview) +
         (hair_source ? held(*hair_source) : 0);
}

namespace {

constexpr std::size_t kPreviewHeaderBytes = 8;
// Ties the header to the room a RAW decode leaves in front of its pixels, so that buffer can be
// completed in place.
static_assert(kPreviewHeaderBytes == image_utils::kRawRgbaFront);

// Lowest byte first: a width of 2000 is written as 208, 7, 0, 0.
void write_preview_header(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    out[i] = uint8_t(width >> (8 * i));
    out[4 + i] = uint8_t(height >> (8 * i));
  }
}

std::vector<uint8_t> rgba_with_header(uint32_t width, uint32_t height) {
  // 10 MB at 2000 px: its pages faulted in on the pool, not one by one.
  std::vector<uint8_t> out = prefaulted_vector<uint8_t>(kPreviewHeaderBytes + 4 * size_t(width) * height);
  write_preview_header(out, width, height);
  return out;
}

}  // namespace

std::vector<uint8_t> preview_rgba_bytes(const Rgb8Image& image) {
  const size_t pixels = size_t(image.width) * image.height;
  std::vector<uint8_t> out = rgba_with_header(image.width, image.height);
  // A session's first picture, 10 MB at 2000 px: on the pool, as the
  // rendered ones.
  parallel_rows(pixels, [&](size_t begin, size_t end) {
    // Both pointers are worked out from `begin` alone, so tasks share no position and write
    // separate ranges.
    const uint8_t* src = image.data.data() + 3 * begin;
    uint8_t* dst = out.data() + 8 + 4 * begin;
    for (size_t p = begin; p < end; ++p, src += 3, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
    }
  }, 4096);
  return out;
}

std::vector<uint8_t> preview_rgba_bytes(const Rgb8Image& image, std::vector<uint8_t>&& made) {
  // Only the size is compared, so the caller must pass pixels of this same image. An empty vector
  // never matches, as even an empty picture needs the header's 8 bytes, and the picture is then
  // converted afresh.
  if (made.size() != kPreviewHeaderBytes + 4 * size_t(image.width) * image.height) return preview_rgba_bytes(image);
  write_preview_header(made, image.width, image.height);
  return std::move(made);
}

std::vector<uint8_t> preview_rgba_bytes(const WorkingRgb& image) {
  const size_t pixels = size_t(image.width) * image.height;
  // Checked before the tasks start, because they read through raw pointers. A 2 × 1 image needs 6
  // floats: 5 throw, while a longer buffer is accepted.
  if (image.data.size() < pixels * 3) throw std::logic_error("working rgb size");
  std::vector<uint8_t> out = rgba_with_header(image.width, image.height);
  parallel_rows(pixels, [&](size_t begin, size_t end) {
    working_rgb::encode_srgb8_rgba(image.data.data() + 3 * begin, out.data() + 8 + 4 * begin, end - begin);
  }, 4096);
  return out;
}

}  // namespace zv::retouch_preview
