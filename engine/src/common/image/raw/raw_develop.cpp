#include "common/image/raw/raw_develop.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/image/file_bytes.hpp"
#include "common/image/image_log.hpp"
#include "common/log/log.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/raw/libraw_helpers.hpp"
#include "common/image/raw/raw_preview_buffers.hpp"
#include "common/image/resample.hpp"
#include "common/image/turbojpeg_support.hpp"
#include "common/image/working_rgb_kernels.hpp"
#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/parallel/run_beside.hpp"
#include "common/system/page_buffer.hpp"
#include "common/system/vector_state.hpp"

namespace zv::image_utils {

namespace {

// Index of upright pixel (row, col) in a picture of stored_width × stored_height
// that LibRaw turns by `flip` (4 swaps rows and columns, then 2 mirrors the
// rows and 1 the columns).
size_t stored_pixel_index(uint32_t stored_width, uint32_t stored_height, int flip, size_t row, size_t col) {
  if (flip & 4) std::swap(row, col);
  if (flip & 2) row = stored_height - 1 - row;
  if (flip & 1) col = stored_width - 1 - col;
  return row * stored_width + col;
}

struct MemImageDeleter {
  void operator()(libraw_processed_image_t* p) const { if (p) libraw_dcraw_clear_mem(p); }
};
using MemImage = std::unique_ptr<libraw_processed_image_t, MemImageDeleter>;

// 16-bit output sample to linear light: one table instead of a power per
// sample (tens of millions of them for a full-size development).
const std::array<float, 65536>& linear_of_u16() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<float, 65536>>();
    for (size_t v = 0; v < t->size(); ++v) (*t)[v] = working_rgb::srgb_decode(std::min(float(v) / 65535.0f, 1.0f));
    return t;
  }();
  return *table;
}

std::string lr_text(int code) { return libraw_helpers::LibRawError{code}.text(); }

Result<libraw_helpers::RawHandle> open_raw(const std::string& path) {
  auto opened = libraw_helpers::open_file(path);
  if (!opened.ok()) return make_error("RAW 打开失败 " + path + ": " + opened.error.text());
  return std::move(opened.handle);
}

Result<MemImage> process(libraw_data_t* h, const std::string& path) {
  if (int rc = libraw_dcraw_process(h); rc != LIBRAW_SUCCESS)
    return make_error("RAW 显影失败 " + path + ": " + lr_text(rc));
  int rc = 0;
  MemImage image(libraw_dcraw_make_mem_image(h, &rc));
  if (!image || rc != LIBRAW_SUCCESS) return make_error("RAW 显影失败 " + path + ": " + lr_text(rc ? rc : -1));
  return image;
}

}  // namespace

Status check_raw_file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error("无法读取 RAW 文件信息 " + path + ": " + io_error_text(errno));
  const uint64_t size = uint64_t(st.st_size);
  if (size > kRawFileSizeLimit)
    return make_error("RAW 文件过大（" + std::to_string(size / 1048576) + " MB），上限 600 MB");
  return ok_status();
}

void apply_raw_develop_params(libraw_data_t* h, bool linear) {
  auto& p = h->params;
  p.gamm[0] = 0.45;
  p.gamm[1] = 4.5;
  for (int i = 2; i < 6; ++i) p.gamm[i] = 0.0;
  p.no_auto_bright = 0;
  p.output_color = linear ? 4 : 1;
  p.bright = 1.0f;
  p.highlight = 2;
  p.user_qual = 12;
  p.use_camera_wb = 1;
  p.use_camera_matrix = 3;
}

Result<std::pair<uint32_t, uint32_t>> develop_raw_to_jpeg_file(const std::string& raw_path,
                                                               const std::string& jpeg_path, uint8_t quality) {
  if (!is_camera_raw_path(raw_path)) return make_error("非相机 RAW 路径: " + raw_path);
  if (auto size_ok = check_raw_file_size(raw_path); !size_ok) return size_ok.error();
  auto handle = open_raw(raw_path);
  if (!handle) return handle.error();
  libraw_data_t* h = handle->get();
  apply_raw_develop_params(h, false);
  system::clear_upper_vector_state();  // as for the preview's development below
  if (int rc = libraw_helpers::unpack(h); rc != LIBRAW_SUCCESS)
    return make_error("RAW 解压失败 " + raw_path + ": " + lr_text(rc));
  apply_raw_develop_params(h, false);
  h->params.output_bps = 8;
  auto image = process(h, raw_path);
  if (!image) return image.error();
  const auto* img = image->get();
  if (img->colors != 3) return make_error("RAW 显影输出非 RGB（colors=" + std::to_string(img->colors) + "）");
  const size_t needed = size_t(img->width) * img->height * 3;
  if (img->data_size < needed)
    return make_error("RAW 8bit 缓冲长度不符: " + std::to_string(img->data_size) + " 期望 " + std::to_string(needed));
  Rgb8Image rgb{img->width, img->height, std::vector<uint8_t>(img->data, img->data + needed)};
  auto jpeg = encode_jpeg(rgb, float(clamp_quality(quality)), 2);
  if (!jpeg) return jpeg.error();
  const std::filesystem::path out(jpeg_path);
  std::error_code ec;
  if (out.has_parent_path()) {
    std::filesystem::create_directories(out.parent_path(), ec);
    if (ec) return make_error("创建工作 JPG 目录失败 " + out.parent_path().string() + ": " + io_error_text(ec.value()));
  }
  // Never in place: a crash or a full disk must not leave a cut file that
  // later imports would take for the developed photo.
  if (auto written = replace_file_contents(jpeg_path, *jpeg); !written)
    return make_error("写入工作 JPG 失败 " + jpeg_path + ": " + written.message());
  return std::pair<uint32_t, uint32_t>{img->width, img->height};
}

bool jpeg_file_decodes_whole(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes || bytes->empty()) return false;
  TjHandle handle(TjHandle::Kind::Decompress);
  if (!handle) return false;
  auto header = read_jpeg_header(handle.get(), *bytes);
  if (!header) return false;
  // An eighth of the size still reads every scan to its end, which is
  // where a cut file fails.
  auto pixels = decompress_rgb(handle.get(), *bytes, int(scaled_side(uint32_t(header->width), 8)),
                               int(scaled_side(uint32_t(header->height), 8)));
  return pixels.ok();
}

bool demosaics_by_tiles(uint32_t sensor_width, uint32_t sensor_height) {
  return uint64_t(sensor_width) * sensor_height > kFineDemosaicMaxPixels;
}

std::pair<uint32_t, uint32_t> raw_fit_size(uint32_t width, uint32_t height, uint32_t max_width,
                                           uint32_t max_height) {
  const double unlimited = 4294967295.0;
  const double mw = max_width ? double(max_width) : unlimited;
  const double mh = max_height ? double(max_height) : unlimited;
  const double s = std::min({mw / double(width), mh / double(height), 1.0});
  const uint32_t tw = std::max<uint32_t>(1, uint32_t(std::round(double(width) * s)));
  const uint32_t th = std::max<uint32_t>(1, uint32_t(std::round(double(height) * s)));
  return {tw, th};
}

namespace {

// LibRaw's answer to its progress: go on unless asked to stop.
int raw_develop_stop_when_asked(void* stop, enum LibRaw_progress, int, int) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// LibRaw's 16-bit ProPhoto development, at half size when the fitted target
// is at most half the sensor, left in LibRaw's own picture. A set `stop`
// ends it at LibRaw's next stage, as a failure. `fitted`, when given, is
// told the fitted size once the file is opened, before LibRaw's passes.
Result<libraw_helpers::RawHandle> develop_raw_u16_in_place(
    const std::string& path, uint32_t max_width, uint32_t max_height, const std::atomic<bool>* stop = nullptr,
    const std::function<void(uint32_t, uint32_t)>& fitted = {}) {
  if (auto size_ok = check_raw_file_size(path); !size_ok) return size_ok.error();
  auto handle = open_raw(path);
  if (!handle) return handle.error();
  libraw_data_t* h = handle->get();
  if (stop) libraw_set_progress_handler(h, raw_develop_stop_when_asked, const_cast<std::atomic<bool>*>(stop));
  apply_raw_develop_params(h, true);
  const uint32_t w = h->sizes.width, hh = h->sizes.height;
  if (w == 0 || hh == 0) return make_error("RAW 尺寸无效: " + std::to_string(w) + "x" + std::to_string(hh));
  bool half = false;
  bool reduced = false;
  if ((max_width || max_height) && w >= 2 && hh >= 2) {
    const auto [tw, th] = raw_fit_size(w, hh, max_width, max_height);
    half = (w + 1) / 2 >= tw && (hh + 1) / 2 >= th;
    reduced = uint64_t(tw) * 4 <= uint64_t(w) * 3 && uint64_t(th) * 4 <= uint64_t(hh) * 3;
  }
  if (fitted) {
    const auto [tw, th] = raw_fit_size(w, hh, max_width, max_height);
    fitted(tw, th);
  }
  // LibRaw is built without AVX, and its threads start with this one's registers.
  system::clear_upper_vector_state();
  if (int rc = libraw_helpers::unpack(h); rc != LIBRAW_SUCCESS)
    return make_error("RAW 解压失败 " + path + ": " + lr_text(rc));
  apply_raw_develop_params(h, true);
  h->params.output_bps = 16;
  h->params.half_size = half ? 1 : 0;
  // A picture at most three quarters of the sensor gets its detail from the
  // reduction that follows, not from the finest demosaic: AHD takes a third
  // of AAHD's time (an 8-megapixel CR2's 2000-pixel preview: 0.9 s, not 2.9 s).
  if ((reduced && !half) || (!half && demosaics_by_tiles(w, hh))) h->params.user_qual = 3;
  if (int rc = libraw_dcraw_process(h); rc != LIBRAW_SUCCESS)
    return make_error("RAW 显影失败 " + path + ": " + lr_text(rc));
  return std::move(*handle);
}

// The developed picture as LibRaw's 16-bit RGB copy, checked to be RGB of
// its stated size.
Result<MemImage> raw_u16_copy(libraw_data_t* h, const std::string& path) {
  int rc = 0;
  MemImage image(libraw_dcraw_make_mem_image(h, &rc));
  if (!image || rc != LIBRAW_SUCCESS) return make_error("RAW 显影失败 " + path + ": " + lr_text(rc ? rc : -1));
  const auto* img = image.get();
  if (img->colors != 3) return make_error("RAW 显影输出非 RGB（colors=" + std::to_string(img->colors) + "）");
  const size_t samples = img->data_size / 2;
  const size_t needed = size_t(img->width) * img->height * 3;
  if (samples != needed)
    return make_error("RAW 16bit 缓冲长度不符: " + std::to_string(samples) + " 期望 " + std::to_string(needed));
  return image;
}

Result<MemImage> develop_raw_u16(const std::string& path, uint32_t max_width, uint32_t max_height) {
  auto handle = develop_raw_u16_in_place(path, max_width, max_height);
  if (!handle) return handle.error();
  return raw_u16_copy(handle->get(), path);
}

// Reaches LibRaw's curve maker, which its copy calls and the API does not offer.
struct RawCurveAccess : LibRaw {
  static constexpr auto make_curve = &RawCurveAccess::gamma_curve;
};

// Where LibRaw's copy would only look each sample up in its output curve
// (and turn the picture, when `turned` may be read; no Fuji layout), that
// curve as LibRaw's copy makes it, so the developed picture can be read
// where it lies: the copy is a serial pass over the whole picture into a
// buffer of its own.
std::optional<std::vector<uint16_t>> raw_output_curve(libraw_data_t* h, bool turned) {
  auto* raw = static_cast<LibRaw*>(h->parent_class);
  const auto& s = h->sizes;
  if (!raw || !h->image || (s.flip != 0 && !turned) || raw->is_fuji_rotated() || h->idata.colors != 3)
    return std::nullopt;
  if (s.width != s.iwidth || s.height != s.iheight) return std::nullopt;
  int (*histogram)[LIBRAW_HISTOGRAM_SIZE] = raw->get_internal_data_pointer()->output_data.histogram;
  if (!histogram) return std::nullopt;
  // The white point of the automatic brightness, as LibRaw's copy finds it.
  const auto& p = h->params;
  const int perc = int(s.width * s.height * p.auto_bright_thr);
  int white = 0x2000;
  if (!((p.highlight & ~2) || p.no_auto_bright)) {
    white = 0;
    for (int c = 0; c < h->idata.colors; ++c) {
      int val = 0x2000;
      for (int total = 0; --val > 32;)
        if ((total += histogram[c][val]) > perc) break;
      white = std::max(white, val);
    }
  }
  (raw->*RawCurveAccess::make_curve)(p.gamm[0], p.gamm[1], 2, int((white << 3) / p.bright));
  return std::vector<uint16_t>(std::begin(h->color.curve), std::end(h->color.curve));
}

// 16-bit RGB development samples to 8-bit sRGB through the working space.
Rgb8Image u16_rgb_to_srgb8(const uint16_t* src, uint32_t w, uint32_t h) {
  const auto& decode = linear_of_u16();
  Rgb8Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  parallel_rows(h, [&](size_t begin, size_t end) {
    for (size_t i = begin * w; i < end * w; ++i) {
      const float working[3] = {decode[src[i * 3]], decode[src[i * 3 + 1]], decode[src[i * 3 + 2]]};
      working_rgb::encode_srgb8_pixel(working, out.data.data() + i * 3);
    }
  });
  return out;
}

bool raw_fits(uint32_t width, uint32_t height, uint32_t max_width, uint32_t max_height) {
  return (max_width == 0 || width <= max_width) && (max_height == 0 || height <= max_height);
}

}  // namespace

Result<LinearRgbF32> develop_raw_linear(const std::string& path, uint32_t max_width, uint32_t max_height) {
  auto image = develop_raw_u16(path, max_width, max_height);
  if (!image) return image.error();
  const auto* img = image->get();
  const auto* src = reinterpret_cast<const uint16_t*>(img->data);
  const auto& decode = linear_of_u16();
  const uint32_t ow = img->width, oh = img->height;
  if (!raw_fits(ow, oh, max_width, max_height)) {
    // Scaled straight from the 16-bit output: no full-size float copy.
    const auto [tw, th] = raw_fit_size(ow, oh, max_width, max_height);
    return LinearRgbF32{tw, th, resize_u16_mapped(src, ow, oh, 3, decode.data(), tw, th, ResizeFilter::Triangle)};
  }
  const size_t needed = size_t(ow) * oh * 3;
  std::vector<float> lin(needed);
  for (size_t i = 0; i < needed; ++i) lin[i] = decode[src[i]];
  return LinearRgbF32{ow, oh, std::move(lin)};
}

Result<LinearRgbF32> resize_linear_rgb_f32(uint32_t width, uint32_t height, const std::vector<float>& data,
                                           uint32_t max_width, uint32_t max_height) {
  const unsigned __int128 needed = (unsigned __int128)width * height * 3;
  if (needed > std::numeric_limits<size_t>::max()) return make_error("RAW 线性尺寸溢出");
  if (data.size() < size_t(needed))
    return make_error("RAW 线性缓冲长度不符: " + std::to_string(data.size()) + " 期望 " +
                      std::to_string(size_t(needed)));
  const bool fits = (max_width == 0 || width <= max_width) && (max_height == 0 || height <= max_height);
  if ((max_width == 0 && max_height == 0) || fits || width == 0 || height == 0)
    return LinearRgbF32{width, height, std::vector<float>(data.begin(), data.begin() + std::ptrdiff_t(needed))};
  const auto [tw, th] = raw_fit_size(width, height, max_width, max_height);
  return LinearRgbF32{tw, th, resize_f32(data.data(), width, height, 3, tw, th, ResizeFilter::Triangle)};
}

Result<WorkingRgb> raw_to_working_rgb(const std::string& path, uint32_t max_side) {
  auto lin = develop_raw_linear(path, max_side, max_side);
  if (!lin) return lin.error();
  // The development's samples come from a table of non-negative values (and
  // a resize clamped to 0..1): the adoption's pass, which only raises
  // negatives to 0, would change nothing.
  return WorkingRgb{std::move(lin->data), lin->width, lin->height};
}

namespace {

// Hands a development's LibRaw handle to the helper thread to be freed when
// it goes out of scope; a null one is left alone.
struct FreedBeside {
  explicit FreedBeside(libraw_helpers::RawHandle* h) : handle(h) {}
  FreedBeside(const FreedBeside&) = delete;
  FreedBeside& operator=(const FreedBeside&) = delete;
  ~FreedBeside() {
    if (handle && *handle) free_beside(std::move(*handle));
  }
  libraw_helpers::RawHandle* handle;
};

// Copies of a preview development's pictures, made row by row in its own
// pass into pages faulted in beside LibRaw: for callers that keep one copy
// and hand another on, instead of copying tens of megabytes afterwards.
struct RawDevelopCopies {
  std::size_t rgb_count = 0, working_count = 0;  // asked for
  std::vector<std::vector<uint8_t>> rgb;        // made, each as the 8-bit picture
  std::vector<std::vector<float>> working;      // made, each as the working image
  bool rgba = false;                            // asked for
  std::vector<uint8_t> rgba_pixels;             // made in the pass, as develop_raw_working_and_rgb8's `rgba`
};

// The development within max_side as 8-bit sRGB and, when `working` is
// given, as the working image too, each row of both made from the same
// linear row: the float picture is never kept beside them, and LibRaw's
// picture is read where it lies where its output curve allows. `copies`
// (only with `working`) gets the copies it asks for.
Result<Rgb8Image> develop_raw_rgb8(const std::string& path, uint32_t max_side, std::vector<float>* working,
                                   const std::atomic<bool>* stop = nullptr, RawDevelopCopies* copies = nullptr) {
  if (!working) copies = nullptr;
  const std::size_t rgb_copies = copies ? copies->rgb_count : 0, working_copies = copies ? copies->working_count : 0;
  // With the working image (the stage's picture), every picture's pages are
  // faulted in beside LibRaw's serial passes, and LibRaw's buffers (about
  // 100 MB for 24 megapixels) are freed on the helper thread afterwards.
  RawPreviewBuffers prepared;
  const std::optional<std::size_t> rgba_front =
      copies && copies->rgba ? std::optional<std::size_t>(kRawRgbaFront) : std::nullopt;
  const auto prepare = [&](uint32_t w, uint32_t h) {
    prepared.start(w, h, 1 + rgb_copies, 1 + working_copies, rgba_front);
  };
  auto handle = develop_raw_u16_in_place(path, max_side, max_side, stop,
                                         working ? std::function<void(uint32_t, uint32_t)>(prepare) : nullptr);
  if (!handle) return handle.error();
  const FreedBeside freed{working ? &*handle : nullptr};
  libraw_data_t* h = handle->get();
  const auto& decode = linear_of_u16();
  RawPreviewBuffers::Buffers extra;
  // Every picture's pages faulted in on the pool: cleared on one thread they
  // took a third as long as the resize.
  const auto pictures = [&](uint32_t tw, uint32_t th) {
    extra = working ? prepared.take(tw, th) : RawPreviewBuffers::Buffers{};
    if (extra.rgb.empty() || extra.working.empty()) {
      extra = {};
      if (working) *working = prefaulted_vector<float>(size_t(tw) * th * 3);
      return Rgb8Image{tw, th, prefaulted_vector<uint8_t>(size_t(tw) * th * 3)};
    }
    *working = std::move(extra.working.front());
    extra.working.erase(extra.working.begin());
    Rgb8Image out{tw, th, std::move(extra.rgb.front())};
    extra.rgb.erase(extra.rgb.begin());
    return out;
  };
  // Row y of both pictures, as written, into each copy.
  const auto copy_row = [&extra](uint32_t y, size_t samples, const uint8_t* rgb, const float* linear) {
    for (auto& c : extra.rgb) std::copy_n(rgb, samples, c.data() + size_t(y) * samples);
    for (auto& c : extra.working) std::copy_n(linear, samples, c.data() + size_t(y) * samples);
    if (extra.rgba.empty()) return;
    uint8_t* to = extra.rgba.data() + kRawRgbaFront + size_t(y) * (samples / 3) * 4;
    for (size_t p = 0; p < samples / 3; ++p, to += 4, rgb += 3) to[0] = rgb[0], to[1] = rgb[1], to[2] = rgb[2], to[3] = 255;
  };
  const auto resized = [&](uint32_t ow, uint32_t oh, auto&& resize) {
    const auto fitted = raw_fit_size(ow, oh, max_side, max_side);
    const uint32_t tw = fitted.first, th = fitted.second;
    Rgb8Image out = pictures(tw, th);
    resize(tw, th, [&out, tw, working, &copy_row](uint32_t y, const float* row) {
      uint8_t* rgb = out.data.data() + size_t(y) * tw * 3;
      working_rgb::encode_srgb8_rgb(row, rgb, tw);
      if (!working) return;
      std::copy_n(row, size_t(tw) * 3, working->data() + size_t(y) * tw * 3);
      copy_row(y, size_t(tw) * 3, rgb, row);
    });
    return out;
  };
  // The copies a path did not make in its pass, copied from its pictures.
  const auto with_copies = [&](Result<Rgb8Image> made) -> Result<Rgb8Image> {
    if (!copies || !made) return made;
    copies->rgb = std::move(extra.rgb);
    copies->working = std::move(extra.working);
    copies->rgba_pixels = std::move(extra.rgba);
    while (copies->rgb.size() < rgb_copies) copies->rgb.push_back(prefaulted_copy(made->data));
    while (copies->working.size() < working_copies) copies->working.push_back(prefaulted_copy(*working));
    return made;
  };
  const uint32_t ow = h->sizes.width, oh = h->sizes.height;
  const bool fits = raw_fits(ow, oh, max_side, max_side);
  if (const auto curve = raw_output_curve(h, fits)) {
    // Each sample through LibRaw's curve and on to linear light in one
    // look-up: the same values the copy's samples would give, without the
    // copy (6 bytes a pixel beside LibRaw's own picture).
    std::vector<float> table(curve->size());
    for (size_t v = 0; v < table.size(); ++v) table[v] = decode[(*curve)[v]];
    if (fits) {
      // Turned as LibRaw's copy turns it: swap, then mirror rows, then columns.
      const int flip = h->sizes.flip;
      const uint32_t tw = (flip & 4) ? oh : ow, th = (flip & 4) ? ow : oh;
      Rgb8Image out = pictures(tw, th);
      const auto* image = h->image;
      parallel_rows(th, [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row) {
          for (size_t col = 0; col < tw; ++col) {
            const auto& sample = image[stored_pixel_index(ow, oh, flip, row, col)];
            const float linear[3] = {table[sample[0]], table[sample[1]], table[sample[2]]};
            const size_t at = (row * tw + col) * 3;
            working_rgb::encode_srgb8_pixel(linear, out.data.data() + at);
            if (working) std::copy_n(linear, 3, working->data() + at);
          }
          if (working) copy_row(uint32_t(row), size_t(tw) * 3, out.data.data() + row * tw * 3,
                                working->data() + row * tw * 3);
        }
      });
      return with_copies(std::move(out));
    }
    return with_copies(resized(ow, oh, [&](uint32_t tw, uint32_t th, const auto& row) {
      resize_u16x4_mapped_rgb_rows(h->image, ow, oh, table.data(), tw, th, ResizeFilter::Triangle, row);
    }));
  }
  auto image = raw_u16_copy(h, path);
  if (!image) return image.error();
  const auto* img = image->get();
  const auto* src = reinterpret_cast<const uint16_t*>(img->data);
  const uint32_t cw = img->width, ch = img->height;
  if (fits) {
    if (working) {
      working->resize(size_t(cw) * ch * 3);
      for (size_t i = 0; i < working->size(); ++i) (*working)[i] = decode[src[i]];
    }
    return with_copies(u16_rgb_to_srgb8(src, cw, ch));
  }
  return with_copies(resized(cw, ch, [&](uint32_t tw, uint32_t th, const auto& row) {
    resize_u16_mapped_rows(src, cw, ch, 3, decode.data(), tw, th, ResizeFilter::Triangle, row);
  }));
}

}  // namespace

namespace {

// The preview developments under way, and the last one made: a small
// picture asked for while a preview of the same file develops (the quick
// first picture of a RAW photo that holds no embedded preview, beside its
// picture for the stage) waits for it and is reduced from it, instead of
// unpacking the file a second time beside it. Asked for first, the small
// picture's own development is listed, and a preview development of the
// file that begins meanwhile stops it: the two are asked for at once, and
// whichever starts first, the file develops once.
struct LastDevelopment {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  Rgb8Image rgb;
};

struct SmallDevelopment {
  std::string path;
  std::shared_ptr<std::atomic<bool>> stop;
};

std::mutex g_developments_mutex;
std::condition_variable g_development_done;
std::vector<std::string> g_developing;
std::vector<SmallDevelopment> g_small_developing;
std::optional<LastDevelopment> g_last_development;

bool is_small_raw_picture(uint32_t max_side) { return max_side != 0 && max_side <= kSmallRawPictureSide; }

bool stamp_of(const std::string& path, std::uintmax_t& size, std::filesystem::file_time_type& written) {
  std::error_code ec;
  size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  written = std::filesystem::last_write_time(path, ec);
  return !ec;
}

// The last preview development reduced to `max_side`, waited for while one
// of the file is under way; none when it does not serve. With no
// development under way, none, and `own` (if given) is listed as the small
// picture's own development; `stopped`: that one was stopped, so the
// development that stopped it serves, under way or done.
std::optional<Rgb8Image> reduced_from_last_development(const std::string& path, uint32_t max_side,
                                                       const std::shared_ptr<std::atomic<bool>>& own,
                                                       bool stopped = false) {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  if (!is_small_raw_picture(max_side) || !stamp_of(path, size, written)) return std::nullopt;
  Rgb8Image kept;
  {
    std::unique_lock<std::mutex> held(g_developments_mutex);
    const auto developing = [&] {
      return std::find(g_developing.begin(), g_developing.end(), path) != g_developing.end();
    };
    // Only a picture asked for during a development: one asked for later
    // develops the file itself, as it would have alone.
    if (!developing() && !stopped) {
      if (own) g_small_developing.push_back({path, own});
      return std::nullopt;
    }
    g_development_done.wait(held, [&] { return !developing(); });
    const auto& last = g_last_development;
    if (!last || last->path != path || last->size != size || last->written != written ||
        std::max(last->rgb.width, last->rgb.height) < max_side)
      return std::nullopt;
    kept = last->rgb;
  }
  const auto [w, h] = raw_fit_size(kept.width, kept.height, max_side, max_side);
  ZV_LOG_DEBUG(kLogTarget, "[raw] 小图取自同一文件的预览显影: " + path);
  return resize(kept, w, h, ResizeFilter::Lanczos3);
}

}  // namespace

bool raw_preview_developing(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_developments_mutex);
  return std::find(g_developing.begin(), g_developing.end(), path) != g_developing.end();
}

bool raw_small_picture_developing(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_developments_mutex);
  return std::any_of(g_small_developing.begin(), g_small_developing.end(),
                     [&](const SmallDevelopment& d) { return d.path == path; });
}

Result<Rgb8Image> decode_raw_to_rgb8(const std::string& path, uint32_t max_side) {
  if (!is_small_raw_picture(max_side)) return develop_raw_rgb8(path, max_side, nullptr);
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  if (std::optional<Rgb8Image> reduced = reduced_from_last_development(path, max_side, stop)) return std::move(*reduced);
  Result<Rgb8Image> own = make_error("");
  try {
    own = develop_raw_rgb8(path, max_side, nullptr, stop.get());
  } catch (...) {
    own = make_error("RAW 显影失败 " + path);
  }
  {
    std::lock_guard<std::mutex> guard(g_developments_mutex);
    std::erase_if(g_small_developing, [&](const SmallDevelopment& d) { return d.stop == stop; });
  }
  if (own || !stop->load()) return own;
  if (std::optional<Rgb8Image> reduced = reduced_from_last_development(path, max_side, nullptr, true))
    return std::move(*reduced);
  return develop_raw_rgb8(path, max_side, nullptr);  // the development that stopped it failed
}

Result<std::pair<WorkingRgb, Rgb8Image>> develop_raw_working_and_rgb8(const std::string& path, uint32_t max_side,
                                                                      std::pair<WorkingRgb, Rgb8Image>* twin,
                                                                      std::vector<uint8_t>* rgba,
                                                                      const std::atomic<bool>* stop) {
  {
    std::lock_guard<std::mutex> guard(g_developments_mutex);
    g_developing.push_back(path);
    for (const SmallDevelopment& small : g_small_developing)
      if (small.path == path) small.stop->store(true);
  }
  std::vector<float> working;
  // The kept picture for small pictures, and the twin's two.
  RawDevelopCopies copies{twin ? 2u : 1u, twin ? 1u : 0u, {}, {}, rgba != nullptr, {}};
  Result<Rgb8Image> rgb = make_error("");
  try {
    rgb = develop_raw_rgb8(path, max_side, &working, stop, &copies);
  } catch (...) {
    rgb = make_error("RAW 显影失败 " + path);
  }
  std::optional<LastDevelopment> replaced;
  {
    std::lock_guard<std::mutex> guard(g_developments_mutex);
    g_developing.erase(std::find(g_developing.begin(), g_developing.end(), path));
    LastDevelopment last;
    if (rgb && stamp_of(path, last.size, last.written)) {
      last.path = path;
      last.rgb = Rgb8Image{rgb->width, rgb->height, std::move(copies.rgb.back())};
      replaced = std::exchange(g_last_development, std::move(last));
    }
  }
  g_development_done.notify_all();
  if (!rgb) return rgb.error();
  const uint32_t w = rgb->width, h = rgb->height;
  if (twin)
    *twin = {WorkingRgb{std::move(copies.working.front()), w, h}, Rgb8Image{w, h, std::move(copies.rgb.front())}};
  if (replaced) free_beside(std::move(*replaced));
  if (rgba) *rgba = std::move(copies.rgba_pixels);
  return std::pair<WorkingRgb, Rgb8Image>{WorkingRgb{std::move(working), w, h}, std::move(*rgb)};
}

namespace {

// Reaches LibRaw's own allocator, through which its buffers must be freed
// so that its bookkeeping stays true.
struct RawMemoryAccess : LibRaw {
  static constexpr auto release = &RawMemoryAccess::free;
};

// After the development LibRaw reads its sensor samples no more.
void release_sensor_samples(libraw_data_t* h) {
  auto& rawdata = h->rawdata;
  if (!rawdata.raw_alloc || rawdata.raw_alloc == static_cast<void*>(h->image)) return;
  (static_cast<LibRaw*>(h->parent_class)->*RawMemoryAccess::release)(rawdata.raw_alloc);
  rawdata.raw_alloc = nullptr;
  rawdata.raw_image = nullptr;
  rawdata.color4_image = nullptr;
  rawdata.color3_image = nullptr;
  rawdata.float_image = nullptr;
  rawdata.float3_image = nullptr;
  rawdata.float4_image = nullptr;
}

// LibRaw's 4-channel picture through its output curve into upright samples,
// a block of its rows at a time, each block's pages given back once read:
// the picture and the samples together never hold more than the picture
// did (8 bytes a pixel), where a copy beside it would reach 14.
Status unpack_upright(libraw_data_t* h, const std::vector<uint16_t>& curve, const RawSamples& out) {
  const uint32_t sw = h->sizes.width, sh = h->sizes.height;
  const int flip = h->sizes.flip;
  if (out.width != ((flip & 4) ? sh : sw) || out.height != ((flip & 4) ? sw : sh))
    return make_error("RAW 样本尺寸不符");
  auto* image = h->image;
  constexpr uint32_t kBlockRows = 64;
  parallel_rows((sh + kBlockRows - 1) / kBlockRows, [&](size_t begin, size_t end) {
    for (size_t block = begin; block < end; ++block) {
      const uint32_t r0 = uint32_t(block * kBlockRows), r1 = std::min(sh, r0 + kBlockRows);
      // Column by column over the block: turned, a column is an upright row.
      for (uint32_t sc = 0; sc < sw; ++sc)
        for (uint32_t sr = r0; sr < r1; ++sr) {
          const uint32_t a = (flip & 2) ? sh - 1 - sr : sr, b = (flip & 1) ? sw - 1 - sc : sc;
          const uint32_t y = (flip & 4) ? b : a, x = (flip & 4) ? a : b;
          const auto& sample = image[size_t(sr) * sw + sc];
          uint16_t* dst = out.row(y) + size_t(x) * 3;
          dst[0] = curve[sample[0]], dst[1] = curve[sample[1]], dst[2] = curve[sample[2]];
        }
      system::release_whole_pages(image + size_t(r0) * sw, size_t(r1 - r0) * sw * sizeof(image[0]));
    }
  });
  return ok_status();
}

}  // namespace

Result<RawSamplesAndRgb8> develop_raw_samples(const std::string& path) {
  RawSamplesAndRgb8 out;
  {
    auto handle = develop_raw_u16_in_place(path, 0, 0);
    if (!handle) return handle.error();
    libraw_data_t* h = handle->get();
    if (const auto curve = raw_output_curve(h, true)) {
      release_sensor_samples(h);
      const bool turned = h->sizes.flip & 4;
      auto samples = RawSamples::create(turned ? h->sizes.height : h->sizes.width,
                                        turned ? h->sizes.width : h->sizes.height);
      if (!samples) return make_error("RAW 样本准备失败 " + path + ": " + samples.message());
      if (auto unpacked = unpack_upright(h, *curve, *samples); !unpacked) return unpacked.error();
      out.raw = std::move(*samples);
    } else {
      auto copy = raw_u16_copy(h, path);
      if (!copy) return copy.error();
      handle->reset();  // LibRaw's sensor samples and 4-channel picture go here
      auto samples = RawSamples::create((*copy)->width, (*copy)->height);
      if (!samples) return make_error("RAW 样本准备失败 " + path + ": " + samples.message());
      std::memcpy(samples->row(0), (*copy)->data, size_t(samples->width) * samples->height * 3 * sizeof(uint16_t));
      out.raw = std::move(*samples);
    }
  }  // LibRaw's picture goes here
  out.rgb8 = u16_rgb_to_srgb8(out.raw.row(0), out.raw.width, out.raw.height);
  return out;
}

Result<RawSamples> RawSamples::create(uint32_t width, uint32_t height) {
  auto pages = system::PageBuffer::create(size_t(width) * height * 3 * sizeof(uint16_t));
  if (!pages) return pages.error();
  return RawSamples{width, height, std::move(*pages), std::make_shared<uint32_t>(0)};
}

Status raw_samples_to_working(const RawSamples& raw, uint32_t first, uint32_t last, float* out) {
  if (first < *raw.released_rows)
    return make_error("RAW 样本第 " + std::to_string(first) + " 行已释放（已释放至第 " +
                      std::to_string(*raw.released_rows) + " 行）");
  const auto& decode = linear_of_u16();
  const uint16_t* src = raw.row(first);
  const size_t n = size_t(last - first) * raw.width * 3;
  parallel_rows(last - first, [&](size_t begin, size_t end) {
    for (size_t i = begin * raw.width * 3; i < std::min(n, end * raw.width * 3); ++i) out[i] = decode[src[i]];
  });
  return ok_status();
}

void release_raw_rows_before(const RawSamples& raw, uint32_t row) {
  row = std::min(row, raw.height);
  if (row <= *raw.released_rows) return;
  const size_t row_bytes = size_t(raw.width) * 3 * sizeof(uint16_t);
  system::release_whole_pages(raw.pages->data() + *raw.released_rows * row_bytes,
                              (row - *raw.released_rows) * row_bytes);
  *raw.released_rows = row;
}

Result<std::vector<uint8_t>> decode_camera_raw_preview_jpeg(const std::string& path, uint32_t max_side,
                                                            uint8_t quality, int32_t preview_color_space) {
  if (!is_camera_raw_path(path)) return make_error("不是相机 RAW 文件");
  if (preview_color_space != 0)
    return make_error("暂不支持的 preview_color_space: " + std::to_string(preview_color_space));
  auto rgb = decode_raw_to_rgb8(path, max_side == 0 ? 2048 : max_side);
  if (!rgb) return rgb.error();
  return encode_jpeg(*rgb, float(clamp_quality(quality)), 2);
}

std::optional<std::vector<uint8_t>> thumbnail_to_jpeg_bytes(libraw_data_t* handle) {
  // The stored preview as the camera wrote it: LibRaw's in-memory copy would
  // put an EXIF block of its own in front of one that has none.
  const libraw_thumbnail_t& stored = handle->thumbnail;
  if (stored.tformat == LIBRAW_THUMBNAIL_JPEG) {
    if (stored.thumb == nullptr || stored.tlength == 0) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(stored.thumb);
    return std::vector<uint8_t>(data, data + stored.tlength);
  }
  int rc = 0;
  MemImage thumb(libraw_dcraw_make_mem_thumb(handle, &rc));
  if (!thumb || rc != LIBRAW_SUCCESS || thumb->data_size == 0) return std::nullopt;
  const auto* t = thumb.get();
  if (t->type == LIBRAW_IMAGE_JPEG) return std::vector<uint8_t>(t->data, t->data + t->data_size);
  if (t->type == LIBRAW_IMAGE_BITMAP && t->colors == 3 && t->bits == 8) {
    const size_t needed = size_t(t->width) * t->height * 3;
    if (t->data_size < needed || needed == 0) return std::nullopt;
    Rgb8Image rgb{t->width, t->height, std::vector<uint8_t>(t->data, t->data + needed)};
    auto jpeg = encode_jpeg(rgb, 80.0f, 2);
    if (!jpeg) return std::nullopt;
    return std::move(*jpeg);
  }
  return std::nullopt;
}

namespace {

Result<std::pair<uint32_t, uint32_t>> raw_output_size_of(const std::string& path, bool unpack_first) {
  if (auto size_ok = check_raw_file_size(path); !size_ok) return size_ok.error();
  auto handle = open_raw(path);
  if (!handle) return handle.error();
  libraw_data_t* h = handle->get();
  apply_raw_develop_params(h, true);
  if (unpack_first)
    if (int rc = libraw_helpers::unpack(h); rc != LIBRAW_SUCCESS)
      return make_error("RAW 解压失败 " + path + ": " + lr_text(rc));
  if (int rc = libraw_adjust_sizes_info_only(h); rc != LIBRAW_SUCCESS)
    return make_error("RAW 逻辑尺寸失败 " + path + ": libraw " + libraw_strerror(rc));
  // The information-only adjustment has already turned the sides for the
  // camera's orientation.
  const int w = h->sizes.iwidth, hh = h->sizes.iheight;
  if (w <= 0 || hh <= 0) return make_error("RAW 逻辑尺寸无效: " + std::to_string(w) + "x" + std::to_string(hh));
  return std::pair<uint32_t, uint32_t>{uint32_t(w), uint32_t(hh)};
}

}  // namespace

Result<std::pair<uint32_t, uint32_t>> raw_logical_size(const std::string& path) { return raw_output_size_of(path, true); }

Result<std::pair<uint32_t, uint32_t>> raw_header_size(const std::string& path) { return raw_output_size_of(path, false); }

}  // namespace zv::image_utils
