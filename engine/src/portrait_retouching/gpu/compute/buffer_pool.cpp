#include "portrait_retouching/gpu/compute/buffer_pool.hpp"

#include <map>
#include <mutex>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"

namespace zv::gpu {
namespace {

struct Pool {
  std::mutex mu;
  std::map<uint64_t, std::vector<GpuBuffer>> frame_buffers;
  std::map<uint64_t, GpuBuffer> staging_buffers;
};

Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

void init_gpu_buffer_pool() { (void)pool(); }

PooledBuffers take_pooled_buffers(uint64_t pixel_count) {
  Pool& p = pool();
  PooledBuffers out;
  std::lock_guard lock(p.mu);
  if (auto it = p.frame_buffers.find(pixel_count); it != p.frame_buffers.end()) {
    out.frame_buffers = std::move(it->second);
    p.frame_buffers.erase(it);
  }
  if (auto it = p.staging_buffers.find(pixel_count); it != p.staging_buffers.end()) {
    out.staging = std::move(it->second);
    p.staging_buffers.erase(it);
  }
  return out;
}

void store_pooled_buffers(uint64_t pixel_count, std::vector<GpuBuffer> frame_buffers,
                          std::optional<GpuBuffer> staging) {
  Pool& p = pool();
  std::vector<GpuBuffer> released;  // dropped after the lock is let go
  std::lock_guard lock(p.mu);
  std::vector<GpuBuffer>& kept = p.frame_buffers[pixel_count];
  for (GpuBuffer& b : frame_buffers) {
    if (kept.size() < kMaxPooledFrameBuffers) {
      kept.push_back(std::move(b));
    } else {
      released.push_back(std::move(b));
    }
  }
  if (staging) {
    GpuBuffer& slot = p.staging_buffers[pixel_count];
    if (slot.valid()) released.push_back(std::move(slot));
    slot = std::move(*staging);
  }
}

void clear_buffer_pool() {
  Pool& p = pool();
  std::map<uint64_t, std::vector<GpuBuffer>> frames;
  std::map<uint64_t, GpuBuffer> staging;
  {
    std::lock_guard lock(p.mu);
    frames.swap(p.frame_buffers);
    staging.swap(p.staging_buffers);
    ZV_LOG_INFO(kContextTarget, "[gpu] buffer pool 已清空");
  }
}

}  // namespace zv::gpu
