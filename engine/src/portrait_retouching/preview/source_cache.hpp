#pragma once

// The last photos decoded for preview sessions, kept at preview size: a
// session opened again (after a release, an eviction or an export's memory
// request) or the small quick session of the same photo is made from them
// without reading and developing the file again, which for a camera RAW
// file costs seconds. An entry is used only while the file keeps its size
// and modification time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/image/retouch_source_decode.hpp"

namespace zv::retouch_preview {

inline constexpr std::size_t kMaxCachedSources = 2;

// The photo at `max_side` from a kept decode of it: the very pixels when
// that decode was made for the same side, a Lanczos3 reduction of them when
// it was made larger; none when nothing kept serves.
std::optional<image_utils::RetouchSource> cached_source(const std::string& path, uint32_t max_side);

// Keeps a copy of `source`, decoded from `path` for `max_side`, dropping the
// least recently kept entries beyond kMaxCachedSources.
void remember_source(const std::string& path, uint32_t max_side, const image_utils::RetouchSource& source);

// The photo at `max_side` for a session: from the kept decodes, else
// `decode`d and kept. Two opens of the same photo at the same side at once
// (its original shown while its session opens) decode it once: the later
// waits for the earlier's decode. `reused` tells whether the photo was
// taken from a decode made before.
Result<image_utils::RetouchSource> session_source(const std::string& path, uint32_t max_side,
                                                  const std::function<Result<image_utils::RetouchSource>()>& decode,
                                                  bool& reused);

// What the kept decodes hold.
std::size_t kept_source_bytes();

// Tests only.
void testing_clear_source_cache();

}  // namespace zv::retouch_preview
