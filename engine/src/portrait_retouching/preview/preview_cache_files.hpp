#pragma once

// The files a preview session leaves in the application's cache folder, and
// the trimming of that folder: the work of save_preview_thumbnail and
// cleanup_disk_cache.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace zv::retouch_preview {

// A variant word that may go into a cache file name: one or more ASCII
// letters, digits, '_' or '-'.
bool is_cache_variant(std::string_view variant);

// True for the names of the retouch cache folder: this engine's
// "<id>_thumb_<variant>.jpg", "<id>_preview_<variant>.jpg" and the
// latter's ".tmp" file, and the application's "<id>_raw_preview.jpg" (the
// camera RAW previews it keeps beside them, made again when missing), with
// a decimal (possibly negative) id.
bool is_engine_cache_file_name(std::string_view name);

// Writes "<id>_thumb_<variant>.jpg" (longer side at most max_side, triangle
// filter, quality 75) and "<id>_preview_<variant>.jpg" (session size,
// quality 95, through a ".tmp" file renamed into place) into output_dir,
// created with its parents; returns the thumbnail's path. The picture is
// the last colour-only render, else the session's latest image. Holds the
// store lock throughout; the session's last use is not refreshed. Errors:
// "预览会话不存在: <id>", "缩略图名称无效: <variant>", the OS text when the
// folder or the temporary file cannot be made, "缩略图保存失败: …",
// "全尺寸预览保存失败: …".
Result<std::string> save_preview_thumbnail(int64_t image_id, const std::string& output_dir, uint32_t max_side,
                                           const std::string& variant);

// Deletes the cache files (see above) directly in `folder`, oldest first,
// until their total is at most max_bytes; other files, links and sub-folders
// are neither counted nor touched. A missing folder is success; a listing
// that fails gives the OS text before anything is deleted; a file that
// cannot be deleted is skipped.
Status cleanup_disk_cache(const std::string& folder, uint64_t max_bytes);

}  // namespace zv::retouch_preview
