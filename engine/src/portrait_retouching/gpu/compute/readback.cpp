/*
 * Copies a GPU result into a staging buffer, waits for the queue with a bounded time-out, maps the
 * buffer and hands the floats to the CPU. read_back_working_rgb builds on read_back_f32 and turns
 * those floats into a working image. Unusable sizes or buffers raise a fault before anything is
 * recorded, while a failed wait, mapping or conversion comes back as an error value. The time-out
 * is the one piece of state shared between calls.
 */
#include "portrait_retouching/gpu/compute/readback.hpp"

#include <atomic>
#include <cstring>

#include "common/log/elapsed.hpp"
#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"

namespace zv::gpu {
namespace {

// Held as a plain millisecond count in an atomic, so a test can change it while another thread
// reads it.
std::atomic<int64_t> g_timeout_ms{kReadbackTimeout.count()};

}  // namespace

void set_readback_timeout_for_testing(std::chrono::milliseconds timeout) { g_timeout_ms.store(timeout.count()); }

Result<std::vector<float>> read_back_f32(GpuDevice& device, CommandEncoder&& encoder, const GpuBuffer& result,
                                         uint64_t bytes, ReadbackForm form, std::string_view staging_label,
                                         GpuBuffer staging, ReadbackTimes* times) {
  using Clock = std::chrono::steady_clock;
  ReadbackTimes spent;
  const bool image = form == ReadbackForm::Image;
  // The result is a vector of floats, so a size such as 10 bytes, which is two and a half floats,
  // is refused along with zero and anything longer than the source.
  if (bytes == 0 || bytes % 4 != 0 || bytes > result.size()) raise_fault("read-back 大小无效: " + std::to_string(bytes));
  if (!staging.valid()) staging = device.create_buffer(BufferKind::Staging, bytes, staging_label);
  // Matters for a buffer the caller passed in, which may be of another kind or too small for the
  // copy.
  if (staging.kind() != BufferKind::Staging || staging.size() < bytes) raise_fault("staging 缓冲不可用");

  encoder.copy_buffer(result, staging, bytes);
  Clock::time_point phase = Clock::now();
  const uint64_t submission = device.submit(std::move(encoder));
  const WaitOutcome waited = device.wait(submission, std::chrono::milliseconds(g_timeout_ms.load()));
  // Returns before mapping: without a finished submission the copy may still be writing to the
  // staging memory.
  if (waited != WaitOutcome::Done) return make_error(image ? "GPU readback 失败" : "read_f32 同步失败", "gpu_readback");

  spent.submit_ms = elapsed_ms(phase);
  phase = Clock::now();
  DeviceCore& core = *device.core();
  BufferObject& s = *staging.object();
  void* mapped = nullptr;
  // An injected fault short-circuits the real call, so nothing is mapped on that path and the
  // early return below has nothing to unmap.
  const VkResult r = testing::take_injected_fault(testing::FaultPoint::Map)
                         ? VK_ERROR_MEMORY_MAP_FAILED
                         : vkMapMemory(core.device, s.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
  if (r != VK_SUCCESS)
    return make_error((image ? "GPU readback 映射失败: " : "read_f32 映射失败: ") + vk_result_text(r), "gpu_readback");
  // Memory that is not host coherent must be invalidated after mapping and before the memcpy, or
  // the CPU could read stale cache contents.
  if (!s.host_coherent) {
    auto range = vk_struct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    range.memory = s.memory;
    range.size = VK_WHOLE_SIZE;
    vkInvalidateMappedMemoryRanges(core.device, 1, &range);
  }
  spent.poll_ms = elapsed_ms(phase);
  phase = Clock::now();
  std::vector<float> values(bytes / 4);
  std::memcpy(values.data(), mapped, bytes);
  vkUnmapMemory(core.device, s.memory);
  spent.unpack_ms = elapsed_ms(phase);
  // Filled in on success only; after an error the caller's struct keeps its earlier values.
  if (times) *times = spent;
  return values;
}

Result<WorkingRgb> read_back_working_rgb(GpuDevice& device, CommandEncoder&& encoder, const GpuBuffer& result,
                                         uint64_t bytes, uint32_t width, uint32_t height, ImageEncoding encoding,
                                         std::string_view staging_label, GpuBuffer staging, ReadbackTimes* times) {
  auto floats = read_back_f32(device, std::move(encoder), result, bytes, ReadbackForm::Image, staging_label,
                              std::move(staging), times);
  if (!floats) return floats.error();
  const auto convert = std::chrono::steady_clock::now();
  auto image = encoding == ImageEncoding::Srgb01 ? working_rgb::from_srgb01_f32(*floats, width, height)
                                                 : working_rgb::from_gpu_prophoto_f32(*floats, width, height);
  if (!image) return make_error("GPU WorkingRgb 转换失败: " + image.message(), "gpu_readback");
  // Adds to the copy time that read_back_f32 has already stored, so unpack_ms covers both copy and
  // conversion.
  if (times) times->unpack_ms += elapsed_ms(convert);
  return image;
}

}  // namespace zv::gpu
