// Photos as cameras write them, for every benchmark that decodes one: a
// 24-megapixel JPEG whose compressed size is a camera's (8 to 15 MB at
// quality 92, since decoding cost follows it), made from real photos of
// Debian's OpenCV samples scaled up with a sensor's grain; its PNG; and
// Debian's real CR2 (raw_photo: a small DNG in the smoke run). A smooth
// generated picture compresses to a fifth of that and would make every
// ratio against a decode look better than it is.
// Each benchmark prints the fixture's size in bytes beside its figures.
// The smoke run (smoke.hpp) makes them at a small size.
#pragma once

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "dng_writer.h"
#include "real_size_photo.h"
#include "smoke.hpp"

namespace zv::bench {

struct PhotoFixture {
  std::string path;
  std::uintmax_t bytes = 0;
  uint32_t width = 0, height = 0;
};

// A stand-in face: the flat red square the stand-in detector finds.
struct StandInFace {
  uint32_t x = 0, y = 0, side = 0;  // in pixels of the fixture
};

inline constexpr int kFixtureJpegQuality = 92;

// The fixture's size: 24 megapixels, or 1500 × 1000 in the smoke run.
inline uint32_t fixture_width() { return smoke() ? 1500 : testing_support::kRealSizeWidth; }
inline uint32_t fixture_height() { return smoke() ? 1000 : testing_support::kRealSizeHeight; }

[[noreturn]] inline void fixture_failed(const std::string& what) {
  std::fprintf(stderr, "fixture could not be made: %s\n", what.c_str());
  std::exit(2);
}

inline std::string fixture_dir() {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/fixtures";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) fixture_failed("cannot create " + dir + ": " + ec.message());
  return dir;
}

inline void print_fixture(const char* what, const PhotoFixture& f) {
  if (f.width > 0)
    std::printf("fixture %s: %ux%u, %ju bytes (%s)\n", what, f.width, f.height, f.bytes, f.path.c_str());
  else
    std::printf("fixture %s: %ju bytes (%s)\n", what, f.bytes, f.path.c_str());
}

// The sharpening a camera applies to its own JPEGs: the pixel plus [amount]
// times its difference from the mean of its 3 × 3 neighbourhood.
inline void sharpen_as_cameras_do(Rgb8Image& image, float amount = 1.0f) {
  const std::ptrdiff_t row = std::ptrdiff_t(image.width) * 3;
  const std::vector<uint8_t> in = image.data;
  for (std::ptrdiff_t y = 1; y + 1 < std::ptrdiff_t(image.height); ++y)
    for (std::ptrdiff_t i = 3; i + 3 < row; ++i) {
      const uint8_t* c = &in[std::size_t(y * row + i)];
      const int sum = c[-row - 3] + c[-row] + c[-row + 3] + c[-3] + c[0] + c[3] + c[row - 3] + c[row] + c[row + 3];
      const float v = c[0] + amount * (c[0] - sum / 9.0f);
      image.data[std::size_t(y * row + i)] = uint8_t(std::clamp(int(v + 0.5f), 0, 255));
    }
}

// A camera's pixels at [width] × [height]: a mosaic of real photos (four
// across, three down), each scaled up to cover its cell as a lens would
// render the scene, then a sensor's grain over all. The same size gives
// the same pixels.
inline Rgb8Image camera_like_pixels(uint32_t width, uint32_t height) {
  // No saturated red among them: the stand-in face detector would read it
  // as a face.
  static const char* const kSources[] = {"aloeL.jpg",  "building.jpg",     "leuvenA.jpg",   "ela_original.jpg",
                                         "fruits.jpg", "starry_night.jpg", "aero1.jpg",     "home.jpg",
                                         "stuff.jpg",  "pca_test1.jpg",    "butterfly.jpg", "squirrel_cls.jpg"};
  // Made once per size: a 24-megapixel one takes about two seconds.
  static std::mutex lock;
  static std::optional<Rgb8Image> made;
  const std::lock_guard guard(lock);
  if (made && made->width == width && made->height == height) return *made;
  const std::string folder = "/usr/share/doc/opencv-doc/examples/data/";
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  constexpr uint32_t kColumns = 4, kRows = 3;
  for (uint32_t cell = 0; cell < kColumns * kRows; ++cell) {
    const std::string path = folder + kSources[cell];
    auto photo = image_utils::open_image(path);
    if (!photo || photo->layout != PixelLayout::Rgb8)
      fixture_failed(path + " does not decode to RGB (package opencv-doc): " +
                     (photo ? std::string("other layout") : photo.error().message));
    const uint32_t x0 = width * (cell % kColumns) / kColumns, x1 = width * (cell % kColumns + 1) / kColumns;
    const uint32_t y0 = height * (cell / kColumns) / kRows, y1 = height * (cell / kColumns + 1) / kRows;
    const uint32_t cw = x1 - x0, ch = y1 - y0;
    // Cover the cell, keeping the photo's shape, and take its middle.
    const double scale = std::max(double(cw) / photo->width, double(ch) / photo->height);
    const uint32_t sw = std::max(cw, uint32_t(photo->width * scale + 0.5));
    const uint32_t sh = std::max(ch, uint32_t(photo->height * scale + 0.5));
    const Rgb8Image scaled = image_utils::resize(Rgb8Image{photo->width, photo->height, std::move(photo->bytes)}, sw,
                                                 sh, image_utils::ResizeFilter::Lanczos3);
    const uint32_t ox = (sw - cw) / 2, oy = (sh - ch) / 2;
    for (uint32_t y = 0; y < ch; ++y)
      std::copy_n(&scaled.data[(std::size_t(y + oy) * sw + ox) * 3], std::size_t(cw) * 3,
                  &out.data[(std::size_t(y + y0) * width + x0) * 3]);
  }
  sharpen_as_cameras_do(out);
  // About what a camera at ISO 400 to 800 leaves after its own processing.
  testing_support::addSensorGrain(out.data.data(), width, height, std::size_t(width) * 3, 3, 6.5f, width ^ height);
  made = out;
  return out;
}

inline void paint_face(Rgb8Image& image, const StandInFace& face) {
  for (uint32_t y = face.y; y < std::min(image.height, face.y + face.side); ++y)
    for (uint32_t x = face.x; x < std::min(image.width, face.x + face.side); ++x) {
      uint8_t* p = &image.data[(std::size_t(y) * image.width + x) * 3];
      p[0] = 255, p[1] = 0, p[2] = 0;
    }
}

// Written beside its place and renamed over it: benchmarks run side by side
// share the fixture folder, and one reading a photo another was still
// writing read half a file.
inline PhotoFixture write_fixture(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t w, uint32_t h) {
  const std::string part = path + ".part" + std::to_string(::getpid());
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) fixture_failed("cannot write " + part);
  }
  std::error_code renamed;
  std::filesystem::rename(part, path, renamed);
  if (renamed) fixture_failed("cannot put " + part + " in place: " + renamed.message());
  return PhotoFixture{path, std::filesystem::file_size(path), w, h};
}

// "<stem>_<w>x<h><ext>": a fixture named by its size, so that a run at
// another size (the smoke run's small photos) never finds it and reuses it.
inline std::string sized_name(const std::string& stem, uint32_t w, uint32_t h, const std::string& ext) {
  return stem + "_" + std::to_string(w) + "x" + std::to_string(h) + ext;
}

// Ends the run when the photo at [path] is not w × h, naming both sizes:
// a small photo must never be timed as a large one.
inline void require_size(const std::string& path, uint32_t w, uint32_t h) {
  const auto size = image_utils::image_dimensions(path);
  if (!size) fixture_failed(path + " does not read: " + size.error().message);
  if (size->first != w || size->second != h)
    fixture_failed(path + " is " + std::to_string(size->first) + "x" + std::to_string(size->second) + ", not " +
                   std::to_string(w) + "x" + std::to_string(h));
}

// Pixels written as a camera stores them: JPEG at quality 92, 4:2:2.
inline PhotoFixture write_camera_jpeg(const std::string& path, const Rgb8Image& pixels) {
  auto jpeg = image_utils::encode_jpeg(pixels, kFixtureJpegQuality, 1);
  if (!jpeg) fixture_failed("JPEG encode: " + jpeg.error().message);
  return write_fixture(path, *jpeg, pixels.width, pixels.height);
}

// The camera-like JPEG, with a stand-in face when one is given; written
// once per process.
inline PhotoFixture make_camera_like_jpeg(const std::string& name, const StandInFace* face = nullptr) {
  const uint32_t w = fixture_width(), h = fixture_height();
  Rgb8Image pixels = camera_like_pixels(w, h);
  if (face) paint_face(pixels, *face);
  return write_camera_jpeg(fixture_dir() + "/" + sized_name(name, w, h, ".jpg"), pixels);
}

inline const PhotoFixture& camera_like_jpeg() {
  static const PhotoFixture f = make_camera_like_jpeg("camera_like");
  return f;
}

// The same photo with one stand-in face of a tenth of its height, right of
// the middle.
inline StandInFace one_stand_in_face() {
  const uint32_t side = fixture_height() / 10;
  return StandInFace{fixture_width() * 6 / 10, fixture_height() * 4 / 10, side};
}
inline const PhotoFixture& camera_like_jpeg_one_face() {
  static const PhotoFixture f = [] {
    const StandInFace face = one_stand_in_face();
    return make_camera_like_jpeg("camera_like_face", &face);
  }();
  return f;
}

inline const PhotoFixture& camera_like_png() {
  static const PhotoFixture f = [] {
    const uint32_t w = fixture_width(), h = fixture_height();
    auto png = image_utils::encode_png_rgb8(camera_like_pixels(w, h));
    if (!png) fixture_failed("PNG encode: " + png.error().message);
    return write_fixture(fixture_dir() + "/camera_like_" + std::to_string(w) + "x" + std::to_string(h) + ".png", *png,
                         w, h);
  }();
  return f;
}

inline constexpr const char* kCameraRawPath = "/usr/share/doc/rawtran/IMG_5952.CR2";

// Debian's real CR2 (package rawtran-doc); an empty path when it is missing.
inline const PhotoFixture& camera_raw() {
  static const PhotoFixture f = [] {
    const std::string path = kCameraRawPath;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) {
      std::printf("skipped: %s is missing (package rawtran-doc)\n", path.c_str());
      return PhotoFixture{};
    }
    return PhotoFixture{path, bytes, 0, 0};
  }();
  return f;
}

// The RAW photo a benchmark develops: Debian's CR2, or in the smoke run a
// small DNG of the fixture's size (written once), since each development of
// the CR2 takes seconds on one core. An empty path when the CR2 is missing.
inline const PhotoFixture& raw_photo() {
  if (!smoke()) return camera_raw();
  static const PhotoFixture f = [] {
    const uint32_t w = fixture_width(), h = fixture_height();
    return write_fixture(fixture_dir() + "/camera_raw_" + std::to_string(w) + "x" + std::to_string(h) + ".dng",
                         testing_support::DngWriter().write(w, h), w, h);
  }();
  return f;
}

}  // namespace zv::bench
