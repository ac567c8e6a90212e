#pragma once

// The error texts of the preview sessions, as the application shows them.

#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace zv::retouch_preview {

inline Error session_not_found_error(int64_t image_id) {
  return make_error("预览会话不存在: " + std::to_string(image_id));
}
// The session was released while it opened.
inline Error session_open_cancelled_error(int64_t image_id) {
  return make_error("预览会话打开已取消: " + std::to_string(image_id));
}
inline Error thumbnail_save_error(const std::string& cause) { return make_error("缩略图保存失败: " + cause); }
inline Error full_preview_save_error(const std::string& cause) { return make_error("全尺寸预览保存失败: " + cause); }

}  // namespace zv::retouch_preview
