/*
 * Gathers the usable (face, class) maps of a request into one float array with a table of
 * matrices, runs one of two kernels over them and returns the floats read back. Both public
 * functions refuse an empty size, fill an Upload through add_face and pass it to run, which does
 * all the GPU work under the context lock. They differ in the parameter block and in the output:
 * expand_mask gives one plane per entry, expand_combine a single merged plane.
 */
#include "portrait_retouching/gpu/compute/ops/parsing_masks_gpu.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/image/masks/face_parsing_masks.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {
namespace {

// Messages are built out of line: GCC 12 misreads string concatenations
// inlined into the GPU lambdas as overreads.
[[gnu::noinline]] std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

[[gnu::noinline]] std::string output_too_large_text(std::string_view kernel, uint64_t bytes, uint64_t limit) {
  return joined({kernel, " 输出超过 GPU 限制 (", std::to_string(bytes), "B > ", std::to_string(limit), "B)"});
}

constexpr std::size_t kPlaneFloats = models::kParsingMapSide * models::kParsingMapSide;

// Maps back to back and one entry per map, all (face, class) pairs in order.
struct Upload {
  // Entry i belongs to the map that starts at float i × kPlaneFloats; both lists grow together in
  // add_face and must stay in step.
  std::vector<float> maps;
  std::vector<ParsingAffineEntry> entries;
};

// A face without a usable inverse adds nothing, and a class the face lacks is passed over, so
// there can be fewer entries than class ids. Calls for several faces append to the same Upload.
void add_face(Upload& up, const bridge::FaceParsingData& face, std::span<const uint64_t> class_ids) {
  const auto inv = models::parsing_inverse(face.affine);
  if (!inv) return;
  for (uint64_t id : class_ids) {
    const float* plane = models::parsing_plane(face, id);
    if (!plane) continue;
    // The offset is the length of maps before this plane is appended, so the entry has to be built
    // ahead of the insert: the first gets 0, the second kPlaneFloats.
    ParsingAffineEntry e{inv->i00, inv->i01, inv->i02, inv->i10, inv->i11, inv->i12,
                         static_cast<uint32_t>(up.maps.size()), 0};
    up.entries.push_back(e);
    up.maps.insert(up.maps.end(), plane, plane + kPlaneFloats);
  }
}

// The dispatch is sized by count alone, the pixels of one plane; planes only multiplies the output
// size. For 40 × 30 pixels and two planes, that is 1200 for the geometry and 1200 × 2 × 4 = 9600
// output bytes.
template <typename Params>
Result<std::vector<float>> run(std::string_view kernel, const Upload& up, const Params& params, uint64_t count,
                               uint64_t planes) {
  return run_gpu_guarded([&]() -> Result<std::vector<float>> {
    auto guard = lock_gpu_context();
    // The guard lives until the lambda returns, so the lock also covers the read-back.
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    // Every name other than "expand_mask" selects the combine pipeline.
    const std::optional<KernelPipeline>& pipeline = kernel == "expand_mask" ? ctx.expand_mask : ctx.expand_combine;
    if (!pipeline) return unavailable_error(kernel);
    const uint64_t out_bytes = count * planes * 4, limit = ctx.max_storage_buffer_binding_size;
    const uint64_t map_bytes = std::max<uint64_t>(up.maps.size() * 4, 4);
    // Both size checks and the geometry come before the first buffer, so a refused request
    // allocates nothing on the GPU.
    if (auto size = check_storage_size(out_bytes, limit, output_too_large_text(kernel, out_bytes, limit)); !size)
      return size.error();
    if (auto size = check_storage_size(map_bytes, limit, joined({kernel, " 类别图超过 GPU 存储限制"})); !size)
      return size.error();
    auto geometry = dispatch_geometry(count);
    if (!geometry) return geometry.error();

    GpuDevice& device = ctx.device;
    // Empty lists still bind a buffer of one element.
    GpuBuffer maps = device.create_buffer(BufferKind::Input, map_bytes, "em_mask");
    const uint64_t entry_bytes = std::max<uint64_t>(up.entries.size() * sizeof(ParsingAffineEntry), 4);
    GpuBuffer affines = device.create_buffer(BufferKind::Input, entry_bytes, "em_affines");
    GpuBuffer out = device.create_buffer(BufferKind::Output, std::max<uint64_t>(out_bytes, 4), "em_out");
    GpuBuffer uniform = device.create_buffer(BufferKind::Params, sizeof(Params), "em_params");
    if (!up.maps.empty()) device.write_buffer(maps, std::span<const float>(up.maps));
    if (!up.entries.empty()) device.write_buffer(affines, up.entries.data(), up.entries.size() * sizeof(ParsingAffineEntry));
    device.write_buffer(uniform, &params, sizeof params);

    CommandEncoder encoder = device.create_encoder();
    // The order must match the pipeline's bindings: maps, matrices, output, parameters.
    BindGroup group = device.create_bind_group(*pipeline, {maps, affines, out, uniform});
    encoder.dispatch(*pipeline, group, *geometry);
    // Reached with zero bytes when expand_mask has no entry; the recorded dispatch is then dropped
    // and the result is empty. expand_combine asks for one plane over a non-empty region, so it
    // goes on to the read-back even without faces.
    if (out_bytes == 0) return std::vector<float>{};
    return read_back_f32(device, std::move(encoder), out, out_bytes, ReadbackForm::Image, "em_staging");
  });
}

Error empty_size(std::string_view kernel) {
  return make_error(std::string(kernel) + ": 输出尺寸为 0", "gpu_shape");
}

}  // namespace

Result<std::vector<float>> expand_mask_gpu(const bridge::FaceParsingData& parsing,
                                           std::span<const uint64_t> class_ids, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return empty_size("expand_mask");
  Upload up;
  add_face(up, parsing, class_ids);
  // The class count comes from the entries that were built, not from class_ids. Planes are
  // returned without ids, so a caller can match them by position only if every requested class was
  // present.
  const ExpandMaskParams params{width, height, static_cast<uint32_t>(up.entries.size()), 0};
  return run("expand_mask", up, params, uint64_t(width) * height, up.entries.size());
}

Result<std::vector<float>> expand_combine_gpu(std::span<const bridge::FaceParsingData> faces,
                                              std::span<const uint64_t> class_ids, uint32_t img_w,
                                              uint32_t img_h, const Region& region) {
  if (region.width == 0 || region.height == 0) return empty_size("expand_combine");
  Upload up;
  // All faces share one Upload and therefore one dispatch, whose output covers the region rather
  // than the whole image.
  for (const bridge::FaceParsingData& face : faces) add_face(up, face, class_ids);
  const ExpandCombineParams params{img_w,        img_h,         static_cast<uint32_t>(up.entries.size()),
                                   region.x,     region.y,      region.width,
                                   region.height, 0};
  return run("expand_combine", up, params, uint64_t(region.width) * region.height, 1);
}

}  // namespace zv::gpu::ops
