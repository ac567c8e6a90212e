/*
 * Reads whole files into memory and, for JPEG, cuts off whatever precedes the start-of-image
 * marker. The three picture readers all go through read_file_bytes and pass its error on
 * unchanged. The two JPEG readers then ask find_jpeg_soi for an offset and differ in what a
 * missing marker means: an error in one, an empty optional in the other.
 */
#include "common/image/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/image/image_format.hpp"
#include "common/image/image_paths.hpp"

namespace zv::image_utils {

std::string io_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<Bytes> read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error("无法打开文件 " + path + ": " + io_error_text(errno));
  struct stat st {};
  Bytes out;
  // Opening a folder read-only succeeds, so it has to be caught here to be reported as an open
  // error rather than a read error.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return make_error("无法打开文件 " + path + ": " + io_error_text(EISDIR));
  }
  // The size only saves reallocations; the loop below reads until end of file, so a file that
  // grows or reports size 0 is still read whole.
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(size_t(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close() may overwrite errno.
      const int err = errno;
      ::close(fd);
      return make_error("无法读取文件 " + path + ": " + io_error_text(err));
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

std::optional<size_t> find_jpeg_soi(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return size_t{0};
  // A file that opens with another format's signature is that format: a
  // TIFF or WebP body holds FF D8 by chance often enough.
  if (format_from_magic(bytes)) return std::nullopt;
  // Bytes xx FF D8 yy give n = 4 and m = 3; i = 2 matches and offset 1 is returned.
  const size_t m = n == 0 ? 0 : std::min<size_t>(n, 65536) - 1;
  for (size_t i = 1; i < m; ++i)
    if (bytes[i] == 0xD8 && bytes[i - 1] == 0xFF) return i - 1;
  return std::nullopt;
}

Result<Bytes> read_image_bytes(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && bytes->empty()) return make_error("图片文件为空 " + path);
  return bytes;
}

Result<Bytes> read_jpeg_bytes(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes.error();
  const auto soi = find_jpeg_soi(*bytes);
  if (!soi) return make_error("非 JPEG 魔数 " + path);
  if (*soi > 0) bytes->erase(bytes->begin(), bytes->begin() + std::ptrdiff_t(*soi));
  return std::move(*bytes);
}

Result<std::optional<Bytes>> try_read_jpeg_bytes(const std::string& path) {
  // Decided from the path alone before any reading, so a RAW path that cannot be opened also gives
  // nothing rather than an error.
  if (is_camera_raw_path(path)) return std::optional<Bytes>{};
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes.error();
  const auto soi = find_jpeg_soi(*bytes);
  if (!soi) return std::optional<Bytes>{};
  if (*soi > 0) bytes->erase(bytes->begin(), bytes->begin() + std::ptrdiff_t(*soi));
  return std::optional<Bytes>(std::move(*bytes));
}

}  // namespace zv::image_utils
