/*
 * Seeds a Vulkan pipeline cache from a file and later writes the driver's data back, so pipelines
 * built in one run can help the next. The file is a magic, a payload length and a SHA-256 digest,
 * followed by the payload; a mismatch in any of them counts as having no file. Opening has to come
 * before saving, because saving does nothing without a cache handle. Neither reports failure to
 * its caller: a bad seed means an empty cache, and a failed write is logged.
 */
#include "portrait_retouching/gpu/compute/pipeline_cache.hpp"

#include <openssl/sha.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/log/log.hpp"
#include "portrait_retouching/gpu/compute/device_core.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"

namespace zv::gpu {
namespace {

constexpr char kMagic[8] = {'Z', 'V', 'P', 'C', '0', '0', '0', '1'};
// 8 bytes of magic, 8 of length and 32 of digest: the payload starts at byte 48.
constexpr size_t kHeader = sizeof(kMagic) + 8 + SHA256_DIGEST_LENGTH;
constexpr uint64_t kMaxPayload = 256ull << 20;

// The driver's payload of a file we wrote, or nothing.
std::vector<unsigned char> read_verified(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  // tellg gives −1 on failure; clamping it to 0 lets the length test below reject it instead of
  // turning it into a huge unsigned number.
  const auto length = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  // The order matters: the subtraction is unsigned and would wrap for a file shorter than the
  // header. The cap bounds the allocation that follows.
  if (length < kHeader || length - kHeader > kMaxPayload) return {};
  in.seekg(0);
  std::vector<unsigned char> bytes(length);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) return {};
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return {};
  uint64_t size = 0;
  std::memcpy(&size, bytes.data() + sizeof kMagic, 8);
  if (size != length - kHeader) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data() + kHeader, size, digest);
  if (std::memcmp(digest, bytes.data() + sizeof kMagic + 8, SHA256_DIGEST_LENGTH) != 0) return {};
  return {bytes.begin() + kHeader, bytes.end()};
}

}  // namespace

std::string default_pipeline_cache_file() {
  std::filesystem::path dir;
  // A variable that is set but empty is treated as unset.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    dir = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::filesystem::path(home) / ".cache";
  } else {
    return {};
  }
  return (dir / "zorvik_ai" / "gpu_pipeline_cache.bin").string();
}

void open_pipeline_cache(DeviceCore& core, const std::string& file) {
  const std::vector<unsigned char> seed = file.empty() ? std::vector<unsigned char>{} : read_verified(file);
  auto info = vk_struct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
  info.initialDataSize = seed.size();
  info.pInitialData = seed.empty() ? nullptr : seed.data();
  if (vkCreatePipelineCache(core.device, &info, nullptr, &core.pipeline_cache) != VK_SUCCESS) {
    core.pipeline_cache = VK_NULL_HANDLE;
    // A driver may refuse data it was given, so a seeded attempt is repeated without the seed. If
    // that fails too, the handle stays null and saving is skipped.
    if (!seed.empty()) {
      info.initialDataSize = 0;
      info.pInitialData = nullptr;
      if (vkCreatePipelineCache(core.device, &info, nullptr, &core.pipeline_cache) != VK_SUCCESS)
        core.pipeline_cache = VK_NULL_HANDLE;
    }
  }
}

void save_pipeline_cache(DeviceCore& core, const std::string& file) {
  if (file.empty() || core.pipeline_cache == VK_NULL_HANDLE) return;
  size_t size = 0;
  if (vkGetPipelineCacheData(core.device, core.pipeline_cache, &size, nullptr) != VK_SUCCESS || size == 0) return;
  std::vector<unsigned char> payload(size);
  if (vkGetPipelineCacheData(core.device, core.pipeline_cache, &size, payload.data()) != VK_SUCCESS) return;
  // The second call stores the number of bytes actually written, which can be less than the first
  // call announced.
  payload.resize(size);
  if (read_verified(file) == payload) return;

  std::vector<unsigned char> out(kHeader);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  const uint64_t n = payload.size();
  std::memcpy(out.data() + sizeof kMagic, &n, 8);
  SHA256(payload.data(), payload.size(), out.data() + sizeof kMagic + 8);
  out.insert(out.end(), payload.begin(), payload.end());

  std::error_code ec;
  const std::filesystem::path path(file);
  // A failure here is not checked by itself; it shows when the temporary file cannot be opened.
  std::filesystem::create_directories(path.parent_path(), ec);
  // Written aside and renamed, so a reader never sees half a file.
  const std::filesystem::path tmp = path.string() + ".tmp" + std::to_string(::getpid());
  {
    // The inner scope closes the stream before the rename, so its buffered bytes are written out
    // by then.
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!o) {
      ZV_LOG_WARN(kContextTarget, "[gpu] 写入管线缓存失败: " + tmp.string());
      std::filesystem::remove(tmp, ec);
      return;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    ZV_LOG_WARN(kContextTarget, "[gpu] 写入管线缓存失败: " + ec.message());
    // Removal reuses the error code and overwrites it, so the message has to be logged first.
    std::filesystem::remove(tmp, ec);
  }
}

}  // namespace zv::gpu
