#pragma once

// Pipeline cache file in the user's cache folder, so drivers that compile
// slowly pay for it once per driver version. The file carries its own
// checksum; anything that does not verify is ignored and later replaced, so
// the driver only ever sees bytes it produced itself.

#include <string>

namespace zv::gpu {

struct DeviceCore;

// $XDG_CACHE_HOME/zorvik_ai/gpu_pipeline_cache.bin, else
// $HOME/.cache/zorvik_ai/gpu_pipeline_cache.bin; empty when neither is set.
std::string default_pipeline_cache_file();

// Creates core.pipeline_cache, seeded from `file` when it verifies. Failures
// leave the device without a cache (pipelines still build).
void open_pipeline_cache(DeviceCore& core, const std::string& file);

// Writes the cache back when the driver's data changed; failures are logged.
void save_pipeline_cache(DeviceCore& core, const std::string& file);

}  // namespace zv::gpu
