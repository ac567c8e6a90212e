/*
 * Writes finished pictures to disk as JPEG or PNG and picks file names for them. The JPEG path
 * resizes, encodes, adds the source's EXIF and then replaces the target, while the PNG path makes
 * missing folders and checks its input before encoding. Naming cleans the wanted name first and
 * then numbers it until it is free. The caller's set of used names is what links successive naming
 * calls.
 */
#include "optimal_group_photo/result_files.hpp"

#include <filesystem>
#include <system_error>

#include "common/image/exif_transfer.hpp"
#include "common/image/exiv2_support.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/composition_records.hpp"

namespace zv::optimal_group_photo {

namespace fs = std::filesystem;

namespace {

// The JPEG with the source's EXIF, or as it is (with a warning) when that
// cannot be made. Taken and handed on whole: a 54 MP export is tens of MB.
std::vector<uint8_t> with_source_exif(std::vector<uint8_t> jpeg, const std::string& source_path,
                                      std::optional<uint32_t> width, std::optional<uint32_t> height) {
  const auto exif = image_utils::read_exif_from_file(source_path);
  if (!exif) return jpeg;
  auto block = image_utils::rebuild_exif(*exif, width, height);
  // An empty block means there is nothing to carry over, so the picture goes out as encoded and
  // without a warning.
  if (block && block->empty()) return jpeg;
  std::string why = block ? std::string() : block.message();
  if (block) {
    // The tagged file is a new buffer, so jpeg is still intact to return if the insertion fails.
    auto tagged = image_utils::insert_exif_app1(jpeg, *block);
    if (tagged) return std::move(*tagged);
    why = tagged.message();
  }
  log::warn(kOgpLogTarget, "写入EXIF元数据失败: " + why);
  return jpeg;
}

bool name_taken_on_disk(const fs::path& path) {
  std::error_code ec;
  // Links are not followed, so a dangling link counts as taken. So does a path whose state cannot
  // be read, because its type is then something other than not_found.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

std::pair<uint32_t, uint32_t> result_jpeg_size(uint32_t w, uint32_t h, std::optional<uint32_t> max_long_edge) {
  if (!max_long_edge || (w <= *max_long_edge && h <= *max_long_edge)) return {w, h};
  const uint64_t l = *max_long_edge;
  // For a limit of 2000, 4000 x 6000 gives 4000 * 2000 / 6000 = 1333 by 2000. A 3 x 10000 strip
  // would floor to 0 and is held at 1. Squares take the branch below.
  if (w < h) return {uint32_t(std::max<uint64_t>(1, uint64_t(w) * l / h)), uint32_t(l)};
  return {uint32_t(l), uint32_t(std::max<uint64_t>(1, uint64_t(h) * l / std::max<uint32_t>(w, 1)))};
}

Result<std::string> save_result_jpeg(const Rgb8Image& image, const std::string& out_path,
                                     std::optional<uint32_t> max_long_edge, uint32_t quality,
                                     const std::string& source_path, uint32_t subsampling) {
  const auto [w, h] = result_jpeg_size(image.width, image.height, max_long_edge);
  const bool resized = w != image.width || h != image.height;
  Rgb8Image scaled;
  if (resized) scaled = image_utils::resize(image, w, h, image_utils::ResizeFilter::Lanczos3);
  // Refers to the caller's picture when no resize was needed, which spares a copy of the pixels.
  const Rgb8Image& out = resized ? scaled : image;
  auto jpeg = image_utils::encode_jpeg(out, float(image_utils::clamp_quality(quality)), subsampling);
  if (!jpeg) return jpeg.error();
  // The written size always: a cut-out (a donor face of a material pack)
  // is not the source photo's size even when it was not resized.
  const std::vector<uint8_t> bytes = with_source_exif(std::move(*jpeg), source_path, w, h);
  auto written = image_utils::replace_file_contents(out_path, bytes);
  if (!written) return make_error("无法写入文件 " + out_path + ": " + written.message());
  return std::string("ok");
}

Status save_rgba_png(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                     image_utils::PngSpeed speed) {
  const fs::path target(path);
  // A bare file name has no parent folder to create.
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return make_error(ec.message());
  }
  // Pixels counted in 64 bits cannot overflow; bytes could.
  if (uint64_t(width) * height > rgba.size() / 4)
    return make_error("invalid rgba size " + std::to_string(width) + "x" + std::to_string(height));
  std::string ext = target.extension().string();
  // Lower-cased so that ".PNG" passes too. The cast matters because tolower is undefined for
  // negative char values, which UTF-8 bytes can be.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png") return make_error("write png " + path + ": 只支持 .png 文件");
  // The size check above keeps this product within the span. Bytes beyond it are ignored: a 2 x 2
  // picture uses 16 of 17.
  auto png = image_utils::encode_png_rgba8(rgba.first(std::size_t(width) * height * 4), width, height, speed);
  if (!png) return make_error("write png " + path + ": " + png.message());
  auto written = image_utils::replace_file_contents(path, *png);
  if (!written) return make_error("write png " + path + ": " + written.message());
  return ok_status();
}

std::string sanitize_file_name(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Read as unsigned, otherwise the bytes of Chinese text could be negative and fall under the c
    // < 32 test.
    const auto c = static_cast<unsigned char>(name[i]);
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += '_';
        // Skips the second byte, so the pair C2 85 becomes a single "_". Other pairs starting with
        // C2, such as C2 A9, are copied unchanged.
        ++i;
        continue;
      }
    }
    const bool bad = c < 32 || c == 127 || c == '*' || c == '?' || c == '\\' || c == '|' || c == '/' || c == ':' ||
                     c == '<' || c == '>' || c == '"';
    out += bad ? '_' : char(c);
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  // Runs on the replaced and trimmed text: "a:b*c?.." becomes "a_b_c_..", then "a_b_c_", while
  // "..." is trimmed to nothing and takes the fallback name.
  return out.empty() ? std::string("图层") : out;
}

std::string unique_output_path(const std::string& folder, const std::string& base_name, const std::string& extension,
                               std::set<std::string>& used_names, ExistingFiles existing) {
  const std::string name = sanitize_file_name(base_name);
  // "..jpg" gives "jpg". For an extension of nothing but dots the search returns npos, which min
  // turns into the length, leaving an empty string where substr would throw.
  const std::string ext = extension.substr(std::min(extension.find_first_not_of('.'), extension.size()));
  const fs::path dir(folder);
  std::string candidate = name + "." + ext;
  const auto taken = [&](const std::string& c) {
    return used_names.count(c) > 0 || (existing == ExistingFiles::Avoid && name_taken_on_disk(dir / c));
  };
  // Numbering starts at 2 because the plain name counts as the first. With "a.png" in the set and
  // "a_2.png" on disk, Avoid gives "a_3.png" and Replace gives "a_2.png".
  for (uint64_t n = 2; taken(candidate); ++n)
    candidate = name + "_" + std::to_string(n) + "." + ext;
  // Recorded before any file exists, so a second call with the same set gets another name even if
  // nothing has been written yet.
  used_names.insert(candidate);
  return (dir / candidate).string();
}

}  // namespace zv::optimal_group_photo
