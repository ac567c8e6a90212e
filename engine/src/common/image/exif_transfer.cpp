/*
 * Carries camera EXIF from a source picture into an exported JPEG. The source's entries are
 * filtered and partly overwritten, encoded as one block, wrapped in an APP1 segment and spliced
 * into the JPEG bytes. An empty block is a success meaning that no EXIF should be written, and
 * callers then leave the JPEG as it was. The file version finishes its checks and builds the full
 * new content in memory before it opens anything for writing.
 */
#include "common/image/exif_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/image/exiv2_support.hpp"
#include "common/image/file_bytes.hpp"
#include "common/log/log.hpp"
#include "common/image/image_log.hpp"

namespace zv::image_utils {

namespace {

// Decides which source entries stay out of the rebuilt block. Tag numbers have meaning only within
// their group, so each test pairs the number with a group; the same number inside a maker note's
// own group is kept. The size tags go only when new sizes will replace them.
bool dropped_key(const Exiv2::Exifdatum& d, bool replace_size) {
  const uint16_t tag = d.tag();
  const std::string group = d.groupName();
  const bool primary = group == "Image" || group == "Thumbnail" || group.rfind("SubImage", 0) == 0;
  const bool exif = group == "Photo";
  if (primary && tag == 274) return true;
  if (exif && tag == 40961) return true;
  if (replace_size && primary && (tag == 256 || tag == 257)) return true;
  if (replace_size && exif && (tag == 40962 || tag == 40963)) return true;
  switch (tag) {
    case 273: case 279: case 324: case 325: case 513: case 514: case 34665: case 34853: case 40965:
      return primary || exif || group == "Iop" || group == "GPSInfo";
    default: return false;
  }
}

Result<std::vector<uint8_t>> encode_be(const Exiv2::ExifData& data) {
  try {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, data);
    return std::vector<uint8_t>(blob.begin(), blob.end());
  } catch (const std::exception& e) {
    // The library's own text is for the log; the user reads what failed.
    log::warn(kLogTarget, std::string("EXIF 写入失败: ") + e.what());
    return make_error("无法写入 EXIF");
  }
}

// Exiv2 exposes a maker note both as the raw tag and as decoded entries in vendor groups, so both
// forms have to be matched to remove it.
bool is_maker_note(const Exiv2::Exifdatum& d) {
  return d.key() == "Exif.Photo.MakerNote" || Exiv2::ExifTags::isMakerGroup(d.groupName());
}

}  // namespace

Result<std::vector<uint8_t>> rebuild_exif(const Exiv2::ExifData& source, std::optional<uint32_t> width,
                                          std::optional<uint32_t> height) {
  // One size alone counts as none: with only a height given, the source's own sizes stay.
  const bool replace_size = width.has_value() && height.has_value();
  Exiv2::ExifData out;
  try {
    for (const auto& d : source)
      if (!dropped_key(d, replace_size)) out.add(d);
    // Set after the copy loop, whose filter has already removed the source's values, so these are
    // the ones that get encoded.
    out["Exif.Image.Orientation"] = uint16_t(1);
    out["Exif.Photo.ColorSpace"] = uint16_t(1);
    if (replace_size) {
      // The 32-bit type stores the sizes as LONG, which also holds sides above 65,535 that a SHORT
      // could not.
      out["Exif.Image.ImageWidth"] = uint32_t(*width);
      out["Exif.Image.ImageLength"] = uint32_t(*height);
      out["Exif.Photo.PixelXDimension"] = uint32_t(*width);
      out["Exif.Photo.PixelYDimension"] = uint32_t(*height);
    }
  } catch (const std::exception& e) {
    // The library's own text is for the log; the user reads what failed.
    log::warn(kLogTarget, std::string("EXIF 写入失败: ") + e.what());
    return make_error("无法写入 EXIF");
  }
  auto block = encode_be(out);
  // An encoding error is returned at once; only a block that encoded but is too large goes on to
  // the trimming below.
  if (!block || block->size() <= kMaxExifBlock) return block;
  // Too large for one APP1: a maker note is usually the bulk of it.
  for (auto it = out.begin(); it != out.end();) it = is_maker_note(*it) ? out.erase(it) : std::next(it);
  block = encode_be(out);
  if (!block || block->size() <= kMaxExifBlock) {
    if (block) log::warn(kLogTarget, "EXIF 超出 APP1 上限，已去掉 MakerNote");
    return block;
  }
  log::warn(kLogTarget, "EXIF 超出 APP1 上限（" + std::to_string(block->size()) + " 字节），不写入 EXIF");
  return std::vector<uint8_t>{};
}

Result<std::vector<uint8_t>> insert_exif_app1(std::span<const uint8_t> jpeg, std::span<const uint8_t> exif) {
  const size_t n = jpeg.size();
  if (n < 2) return make_error("JPEG 数据过短，无法写入 EXIF");
  if (exif.size() > kMaxExifBlock) return make_error("EXIF 数据过大");
  // The segment length counts its own 2 bytes and the 6-byte Exif header but not the marker: a
  // 14-byte block gives 22, stored as 00 16. The largest allowed block, 65,527, gives 65,535, the
  // most two bytes can hold.
  const size_t seg_len = exif.size() + 8;
  std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t(seg_len >> 8), uint8_t(seg_len & 0xFF),
                                  'E',  'x',  'i',  'f', 0, 0};
  segment.insert(segment.end(), exif.begin(), exif.end());
  // Walks the leading segments to find an APP1 to replace. SOI and APP0 are stepped over, and the
  // first marker of another kind ends the search, so an APP1 behind it is not considered.
  size_t p = 0;
  while (p < n - 1) {
    if (jpeg[p] != 0xFF) { ++p; continue; }
    const uint8_t m = jpeg[p + 1];
    if (m == 0xD8) { p += 2; continue; }
    if (m == 0xE0 || m == 0xE1) {
      if (p + 3 >= n) { ++p; continue; }
      const size_t len = (size_t(jpeg[p + 2]) << 8) | jpeg[p + 3];
      // The length covers its own two bytes but not the marker, hence the extra 2: an APP0 at
      // offset 2 with length 16 leads to offset 20.
      if (m == 0xE0) { p += 2 + len; continue; }
      std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(p));
      out.insert(out.end(), segment.begin(), segment.end());
      // Clamped because a declared length may run past the data; nothing then follows the new
      // segment.
      const size_t after = std::min(n, p + 2 + len);
      out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(after), jpeg.end());
      return out;
    }
    break;
  }
  // No APP1 was found, so the segment goes straight after the first two bytes. They are taken to
  // be SOI; only the total length was checked here.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Result<std::vector<uint8_t>> embed_exif_in_jpeg_bytes(std::span<const uint8_t> jpeg, const Exiv2::ExifData& source,
                                                      uint32_t width, uint32_t height) {
  auto block = rebuild_exif(source, width, height);
  if (!block) return block.error();
  if (block->empty()) return std::vector<uint8_t>(jpeg.begin(), jpeg.end());
  return insert_exif_app1(jpeg, *block);
}

namespace {

// A write may accept only part of the data, so the loop resumes at done. An interrupted call is
// retried, and a result of 0, which sets no errno, is reported as EIO. The sync makes late disk
// errors show up before the caller goes on.
Status write_all_synced(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return make_error(io_error_text(w < 0 ? errno : EIO));
    done += size_t(w);
  }
  if (::fsync(fd) != 0) return make_error(io_error_text(errno));
  return ok_status();
}

// A file with other names keeps them only when rewritten in place.
Status rewrite_in_place(const std::string& target, std::span<const uint8_t> bytes) {
  // Truncating the existing file keeps its inode, which is what the other hard links point to.
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return make_error(io_error_text(errno));
  auto written = write_all_synced(fd, bytes);
  if (::close(fd) != 0 && written) return make_error(io_error_text(errno));
  return written;
}

// Written beside the target and renamed over it, so a failed write never
// leaves a truncated photo behind; mode and owner carried over.
Status replace_by_rename(const std::string& target, const struct stat& st, std::span<const uint8_t> bytes) {
  // The temporary file shares the target's directory because rename works only within one file
  // system. The owner is changed before the mode, since changing it can clear the set-id bits.
  std::string tmp = target + ".exif-tmp-XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // a fresh file, never one planted there
  if (fd < 0) return make_error(io_error_text(errno));
  (void)::fchown(fd, st.st_uid, st.st_gid);  // only the owner's own group may be kept when not root
  ::fchmod(fd, st.st_mode & 07777);
  auto written = write_all_synced(fd, bytes);
  if (::close(fd) != 0 && written) written = make_error(io_error_text(errno));
  // Renaming happens only after writing, syncing and closing have all succeeded; after a failure
  // at any step the temporary file is removed and the first error is kept.
  if (written && std::rename(tmp.c_str(), target.c_str()) != 0) written = make_error(io_error_text(errno));
  if (!written) ::unlink(tmp.c_str());
  return written;
}

}  // namespace

Status copy_exif_from_source(const std::string& source_path, const std::string& jpeg_path,
                             std::optional<uint32_t> width, std::optional<uint32_t> height) {
  const auto exif = read_exif_from_file(source_path);
  // Decided before the target is looked at, so a source without EXIF succeeds whatever state the
  // JPEG path is in.
  if (!exif) return ok_status();
  // The file behind a symbolic link is the one rewritten; the link stays.
  char resolved[PATH_MAX];
  if (::realpath(jpeg_path.c_str(), resolved) == nullptr)
    return make_error("无法打开文件 " + jpeg_path + ": " + io_error_text(errno));
  // Renaming onto the link's own path would replace the link, so writes use the resolved path
  // while messages keep the path the caller gave.
  const std::string target(resolved);
  auto jpeg = read_file_bytes(jpeg_path);
  if (!jpeg) return jpeg.error();
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return make_error("无法打开文件 " + jpeg_path + ": " + io_error_text(errno));
  // Refused as writing in place would be, even for a user allowed to
  // replace the file.
  const int denied = (st.st_mode & 0222) == 0 ? EACCES : ::access(target.c_str(), W_OK) != 0 ? errno : 0;
  if (denied) return make_error("无法写入文件 " + jpeg_path + ": " + io_error_text(denied));
  // insert_exif_app1 checks only the length, so other file types have to be turned away here
  // before bytes are spliced into them.
  if (jpeg->size() < 2 || (*jpeg)[0] != 0xFF || (*jpeg)[1] != 0xD8) return make_error("非 JPEG 魔数 " + jpeg_path);
  auto block = rebuild_exif(*exif, width, height);
  if (!block) return block.error();
  if (block->empty()) return ok_status();
  auto rewritten = insert_exif_app1(*jpeg, *block);
  if (!rewritten) return rewritten.error();
  // With several hard links a rename would give the new content to this name alone and leave the
  // others on the old bytes.
  auto written = st.st_nlink > 1 ? rewrite_in_place(target, *rewritten) : replace_by_rename(target, st, *rewritten);
  if (!written) return make_error("无法写入文件 " + jpeg_path + ": " + written.message());
  return ok_status();
}

}  // namespace zv::image_utils
