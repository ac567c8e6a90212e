/*
 * Saves a session's current picture as a thumbnail and a full-size JPEG, and trims the folder of
 * such files to a byte budget. Saving takes the store lock, checks the session and the variant,
 * then encodes and writes both files. The cleanup lists the folder, adds up the files whose names
 * it recognises and deletes from the oldest on. The two halves meet in the file names:
 * is_engine_cache_file_name must accept what save_files builds, or saved files would never be
 * trimmed.
 */
#include "portrait_retouching/preview/preview_cache_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "api/operation_registry.hpp"
#include "common/image/retouch_source_decode.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/resample.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/preview/preview_errors.hpp"
#include "portrait_retouching/preview/session_lifecycle.hpp"
#include "portrait_retouching/preview/session_store.hpp"

namespace zv::retouch_preview {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kJpeg420 = 2;

// Spelled out as ASCII ranges, so the answer does not depend on the locale and the bytes of a
// non-ASCII UTF-8 character fail.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Changes `s` only on a match, so a caller can try one prefix after another on the same view.
bool strip_prefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Creates or truncates `path` and writes the bytes; the OS text on failure.
Status write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // Cleared so that a value left by an earlier call is not reported as this one's error.
  errno = 0;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return make_error(image_utils::io_error_text(errno));
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return make_error(image_utils::io_error_text(errno));
  // release() keeps the deleter from closing the file a second time. The result matters because
  // buffered bytes may reach the disk only here, so a full disk can first show at this point.
  if (std::fclose(file.release()) != 0) return make_error(image_utils::io_error_text(errno));
  return ok_status();
}

Result<std::string> save_files(int64_t image_id, const fs::path& dir, uint32_t max_side, const std::string& variant,
                               const Rgb8Image& picture) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The error code decides, not the return value, which is also false when the folder already
  // exists.
  if (ec) return make_error(ec.message());

  const auto [tw, th] = image_utils::scale_to_long_side(picture.width, picture.height, max_side);
  const Rgb8Image thumb = (tw == picture.width && th == picture.height)
                              ? picture
                              : image_utils::resize(picture, tw, th, image_utils::ResizeFilter::Triangle);
  const std::string id = std::to_string(image_id);
  const fs::path thumb_path = dir / (id + "_thumb_" + variant + ".jpg");
  auto thumb_jpeg = image_utils::encode_jpeg(thumb, 75, kJpeg420);
  if (!thumb_jpeg) return thumbnail_save_error(thumb_jpeg.message());
  if (auto written = write_file(thumb_path, *thumb_jpeg); !written) return thumbnail_save_error(written.message());

  const fs::path final_path = dir / (id + "_preview_" + variant + ".jpg");
  // The temporary file sits beside its target, so the rename stays within one folder and replaces
  // an older preview in one step; a reader of the final name does not meet a half-written JPEG.
  fs::path temp_path = final_path;
  temp_path += ".tmp";
  auto preview_jpeg = image_utils::encode_jpeg(picture, 95, kJpeg420);
  if (!preview_jpeg) return full_preview_save_error(preview_jpeg.message());
  if (auto written = write_file(temp_path, *preview_jpeg); !written) return written.error();
  fs::rename(temp_path, final_path, ec);
  if (ec) return full_preview_save_error(ec.message());

  ZV_LOG_INFO(kSessionTarget, "[session] 缩略图+全尺寸预览已保存: image_id=" + id);
  return thumb_path.string();
}

}  // namespace

bool is_cache_variant(std::string_view variant) {
  return !variant.empty() && std::all_of(variant.begin(), variant.end(), is_word_char);
}

// Peels the name from both ends: "-7_preview_realtime.jpg" loses ".jpg", "-", "7" and "_preview_",
// and "realtime" is left to pass as a variant.
bool is_engine_cache_file_name(std::string_view name) {
  // The result is ignored because this suffix is optional, as is the minus sign below.
  strip_suffix(name, ".tmp");
  if (!strip_suffix(name, ".jpg")) return false;
  strip_prefix(name, "-");
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0) return false;
  name.remove_prefix(digits);
  if (name == "_raw_preview") return true;
  // The second prefix is tried only when the first did not match, so at most one is removed.
  if (!strip_prefix(name, "_thumb_") && !strip_prefix(name, "_preview_")) return false;
  return is_cache_variant(name);
}

Result<std::string> save_preview_thumbnail(int64_t image_id, const std::string& output_dir, uint32_t max_side,
                                           const std::string& variant) {
  SessionStore& store = SessionStore::instance();
  // Kept until the function returns, since `s` below refers into the store's session.
  auto held = store.lock();
  auto session = store.get(held, image_id);
  if (!session) return session.error();
  // Comes before save_files, so a refused variant creates neither folder nor file.
  if (!is_cache_variant(variant)) return make_error("缩略图名称无效: " + variant);
  const PreviewSession& s = **session;
  const Rgb8Image picture =
      s.last_color_preview ? *s.last_color_preview : working_rgb::to_srgb8(s.state.latest_image());
  return save_files(image_id, fs::path(output_dir), max_side, variant, picture);
}

Status cleanup_disk_cache(const std::string& folder, uint64_t max_bytes) {
  std::error_code ec;
  const fs::file_status folder_status = fs::status(folder, ec);
  if (ec || !fs::exists(folder_status)) return ok_status();

  struct Entry {
    fs::path path;
    uint64_t size;
    fs::file_time_type written;
  };
  std::vector<Entry> entries;
  uint64_t total = 0;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(ec.message());
    const fs::directory_entry& entry = *it;
    // A separate code for each entry: a file that vanishes during the listing is skipped and does
    // not end the loop.
    std::error_code entry_ec;
    // is_regular_file follows links, so a link to a regular file has to be excluded by its own
    // test.
    if (!entry.is_regular_file(entry_ec) || entry.is_symlink(entry_ec)) continue;
    if (!is_engine_cache_file_name(entry.path().filename().string())) continue;
    const uint64_t size = entry.file_size(entry_ec);
    if (entry_ec) continue;
    const auto written = entry.last_write_time(entry_ec);
    if (entry_ec) continue;
    entries.push_back({entry.path(), size, written});
    total += size;
  }
  // A failed increment turns the iterator into the end iterator, so its error surfaces here,
  // before anything is deleted.
  if (ec) return make_error(ec.message());
  if (total <= max_bytes) return ok_status();

  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.written < b.written; });
  for (const Entry& e : entries) {
    if (total <= max_bytes) break;
    std::error_code rm_ec;
    // Only a deletion made here lowers the total. A file that stays still counts, and the loop
    // goes on to the next newer one.
    if (fs::remove(e.path, rm_ec) && !rm_ec) {
      total -= e.size;
      ZV_LOG_INFO(kSessionTarget, "[cache] 清理缓存文件: " + e.path.string());
    }
  }
  // Whole units of 1048576 bytes, rounded down: 400 bytes left are logged as 0 MB.
  ZV_LOG_INFO(kSessionTarget, "[cache] 缓存清理完成，剩余 " + std::to_string(total / 1048576) + " MB");
  return ok_status();
}

ZV_OPERATION_WORK(save_preview_thumbnail, save_preview_thumbnail);
ZV_OPERATION_WORK(cleanup_disk_cache, cleanup_disk_cache);

}  // namespace zv::retouch_preview
