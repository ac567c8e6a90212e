/*
 * Helpers around photo files: shrinking a photo to a thumbnail that keeps its EXIF, linking or
 * copying files, writing output and explaining why a photo cannot be read. A thumbnail goes
 * through open_shrunk, or shrink_decoded when the pixels are already at hand, and the ShrunkPhoto
 * from either is what encode_thumbnail_jpeg expects. Failures come back as error values with a
 * readable text, and the calls that create files first create missing parent folders.
 */
#include "common/image/operations/image_file_ops.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/image/exif_transfer.hpp"
#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_format.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/resample.hpp"
#include "common/image/size_rules.hpp"
#include "common/log/log.hpp"

namespace zv::image_ops {

namespace fs = std::filesystem;
using image_utils::kImageUtilsLogTarget;

Result<std::pair<uint32_t, uint32_t>> get_image_dimensions(const std::string& path) {
  return image_utils::image_dimensions(path);
}

// Fits the photo within max_side and never enlarges it. The rounded sides of the first estimate
// can distort the proportions, so the smaller of their two ratios is applied again to both. For
// 4000 x 5 at 1000 the estimate is 1000 x 1; the ratios are 0.25 and 0.2, and 0.2 gives 800 x 1.
// The long side can therefore end below max_side, but neither side drops to 0 when shrinking.
std::pair<uint32_t, uint32_t> shrunk_size(uint32_t W, uint32_t H, uint32_t max_side) {
  if (std::max(W, H) <= max_side) return {W, H};
  const float s = float(max_side) / float(std::max(W, H));
  const uint32_t tw = std::max(image_utils::round_u32(float(W) * s), 1u);
  const uint32_t th = std::max(image_utils::round_u32(float(H) * s), 1u);
  if (tw == W && th == H) return {W, H};
  const double r = std::min(double(tw) / double(W), double(th) / double(H));
  return {std::max(image_utils::round_u32(double(W) * r), 1u), std::max(image_utils::round_u32(double(H) * r), 1u)};
}

Result<ShrunkPhoto> open_shrunk(const std::string& path, uint32_t max_side) {
  ShrunkPhoto out;
  // EXIF is read from the file separately because the decoded image is only pixels. A photo
  // without it is no error; the field just stays empty.
  out.exif = image_utils::read_exif_from_file(path);
  auto decoded = image_utils::open_image(path);
  if (!decoded) return decoded.error();
  DecodedImage image = std::move(*decoded);
  const auto [nw, nh] = shrunk_size(image.width, image.height, max_side);
  // A photo that already fits is not resampled, which would only soften it.
  if (nw != image.width || nh != image.height)
    image = image_utils::resize(image, nw, nh, image_utils::ResizeFilter::Lanczos3);
  out.image = to_rgb8(std::move(image));
  return out;
}

// Counterpart of open_shrunk for a photo that is already decoded. The path serves only to read the
// EXIF, and the caller's image is left unchanged.
ShrunkPhoto shrink_decoded(const std::string& path, const DecodedImage& photo, uint32_t max_side) {
  ShrunkPhoto out;
  out.exif = image_utils::read_exif_from_file(path);
  const auto [nw, nh] = shrunk_size(photo.width, photo.height, max_side);
  out.image = nw != photo.width || nh != photo.height
                  ? to_rgb8(image_utils::resize(photo, nw, nh, image_utils::ResizeFilter::Lanczos3))
                  : to_rgb8(photo);
  return out;
}

Result<std::vector<uint8_t>> encode_thumbnail_jpeg(const ShrunkPhoto& photo, uint8_t quality) {
  auto jpeg = image_utils::encode_jpeg(photo.image, float(image_utils::clamp_quality(quality)), 2);
  if (!jpeg) return jpeg.error();
  if (!photo.exif) return std::move(*jpeg);
  // The EXIF records the size actually encoded: the fit may come out a pixel
  // narrower than the first estimate.
  return image_utils::embed_exif_in_jpeg_bytes(*jpeg, *photo.exif, photo.image.width, photo.image.height);
}

Result<std::vector<uint8_t>> resize_image(const std::string& path, uint32_t max_side, uint8_t quality) {
  auto photo = open_shrunk(path, max_side);
  if (!photo) return photo.error();
  return encode_thumbnail_jpeg(*photo, quality);
}

Status copy_exif_to_jpeg_from_source(const std::string& source_path, const std::string& jpeg_path,
                                     std::optional<uint32_t> width, std::optional<uint32_t> height) {
  return image_utils::copy_exif_from_source(source_path, jpeg_path, width, height);
}

Status create_hard_link(const std::string& existing_path, const std::string& link_path) {
  std::error_code ec;
  const fs::path link(link_path);
  // symlink_status looks at the link itself, so a symbolic link whose target is gone is found as
  // well, and removing it leaves its target alone. The old entry has to go because a hard link
  // cannot replace an existing name.
  if (fs::exists(fs::symlink_status(link, ec))) {
    fs::remove(link, ec);
    if (ec) return make_error("删除目标文件失败 " + link_path + ": " + image_utils::io_error_text(ec.value()));
  }
  if (link.has_parent_path()) {
    fs::create_directories(link.parent_path(), ec);
    if (ec) return make_error("创建目录失败: " + image_utils::io_error_text(ec.value()));
  }
  // Hard links cannot cross file systems, and some file systems have none, so a failure here leads
  // to a copy. Success does not tell which of the two was made; only with a link do both names
  // share one file.
  fs::create_hard_link(existing_path, link, ec);
  if (!ec) {
    ZV_LOG_DEBUG(kImageUtilsLogTarget, "成功创建硬链接: " + existing_path + " -> " + link_path);
    return ok_status();
  }
  ZV_LOG_DEBUG(kImageUtilsLogTarget,
               "硬链接失败 (" + ec.message() + "), 回退到复制: " + existing_path + " -> " + link_path);
  std::error_code copy_ec;
  fs::copy_file(existing_path, link, fs::copy_options::overwrite_existing, copy_ec);
  if (copy_ec)
    return make_error("复制文件失败 " + existing_path + " -> " + link_path + ": " +
                      image_utils::io_error_text(copy_ec.value()));
  return ok_status();
}

// Runs after a decoder has refused the photo and looks for the most specific reason, in order:
// cannot be opened, is a folder, is empty, has no known format, is damaged or unsupported.
std::string unreadable_photo_reason(const std::string& path, const Error& failure) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return image_utils::io_error_text(errno);
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  uint8_t head[16];
  // A folder can be opened read-only on POSIX systems but not read, so it is skipped here and
  // reported as EISDIR below. A failed fstat leaves got at 0, which ends as "not a recognisable
  // picture".
  const ssize_t got = stated && !S_ISDIR(st.st_mode) ? ::read(fd, head, sizeof head) : 0;
  ::close(fd);
  if (stated && S_ISDIR(st.st_mode)) return image_utils::io_error_text(EISDIR);
  if (stated && st.st_size == 0) return "文件为空";
  // Its first bytes name no format a decoder knows: a text or another file
  // under a photo's name.
  const bool known = got > 0 && image_utils::format_from_magic(std::span<const uint8_t>(head, size_t(got))).has_value();
  // Known first bytes are not enough: a decoder message containing 无法识别 (not recognisable) gives
  // the same answer. This depends on the wording of that message, so the two must change together.
  if (!known || failure.message.find("无法识别") != std::string::npos) return "不是可识别的图片";
  return "图片已损坏或格式不受支持";
}

Status write_output_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const fs::path out(path);
  std::error_code ec;
  if (out.has_parent_path()) {
    fs::create_directories(out.parent_path(), ec);
    if (ec) return make_error("创建目录失败 " + out.parent_path().string() + ": " + image_utils::io_error_text(ec.value()));
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return make_error(image_utils::io_error_text(errno));
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing before the check matters: buffered bytes may reach the disk only now, and a full disk
  // would go unnoticed if the destructor did the closing.
  file.close();
  if (!file) return make_error(image_utils::io_error_text(errno));
  return ok_status();
}

}  // namespace zv::image_ops
