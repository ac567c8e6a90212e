#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace zv::image_utils {

// Writes `bytes` to a fresh temporary file beside `path` and renames it over
// `path`, so a failed write leaves an earlier file at `path` untouched and no
// partial file behind. A new file gets 0666 less the umask; a replaced one
// keeps its mode. The error is the operating system's text only (callers add
// their own wording and the path).
Status replace_file_contents(const std::string& path, std::span<const uint8_t> bytes);

// The export errors built around a cause: "无法保存图像 <path>: <cause>" and
// "无法写入文件 <path>: <cause>".
Error save_image_error(const std::string& path, const std::string& cause);
Error write_file_error(const std::string& path, const std::string& cause);

// The same for contents written piece by piece: open() makes the temporary
// file, commit() syncs and renames it. Dropped without a commit (or after a
// failed write), the temporary file goes and `path` stays as it was.
class FileReplacement {
 public:
  static Result<FileReplacement> open(const std::string& path);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  ~FileReplacement();

  Status write(std::span<const uint8_t> bytes);
  Status commit();

 private:
  FileReplacement(std::string path, std::string tmp, int fd) : path_(std::move(path)), tmp_(std::move(tmp)), fd_(fd) {}
  void discard();

  std::string path_;
  std::string tmp_;
  int fd_ = -1;
};

}  // namespace zv::image_utils
