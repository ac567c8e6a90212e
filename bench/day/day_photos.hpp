// The photos of a day's shoot: camera-like JPEGs of the fixture maker's size
// (24 megapixels at quality 92: about 8 to 9 MB, the CMYK ones about 17),
// each with one of the set-up's real group photos laid into the scene at a
// place of its own, so the detector finds real faces and the same people
// come back through the day. A few carry an ICC profile (Display P3, or
// sRGB under a name of its own), a few are CMYK (ImageMagick's conversion of
// the same picture) and a few are cut short, as a card pulled too early
// leaves them.
// Made once under the benchmark's temporary folder and kept, in a folder
// named by this maker's version and the photo size: change the version
// whenever the photos change. Each file is written under a temporary name
// and renamed, so a file that is there is whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/magick_policy.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/run_program.hpp"
#include "common/image/icc_test_profiles.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "in_flight.hpp"

namespace zv::bench::day {

inline constexpr int kDayPhotosVersion = 1;

enum class PhotoKind { Plain, DisplayP3, SrgbProfile, Cmyk, CutShort };

inline const char* kind_name(PhotoKind k) {
  switch (k) {
    case PhotoKind::Plain: return "plain";
    case PhotoKind::DisplayP3: return "Display P3 profile";
    case PhotoKind::SrgbProfile: return "sRGB profile";
    case PhotoKind::Cmyk: return "CMYK";
    case PhotoKind::CutShort: return "cut short";
  }
  return "?";
}

// Placed so that every kind falls among the exported photos (every fifth)
// and the smoke run's few photos meet a damaged one and a CMYK one.
inline PhotoKind kind_of(size_t i) {
  if (i % 100 == 5) return PhotoKind::CutShort;
  if (i % 100 == 10) return PhotoKind::Cmyk;
  if (i % 50 == 20) return PhotoKind::DisplayP3;
  if (i % 50 == 45) return PhotoKind::SrgbProfile;
  return PhotoKind::Plain;
}

// The share of the file a cut-short photo keeps, by its turn among them: in
// the middle of the picture, near its end, and inside the headers.
inline size_t cut_length(size_t i, size_t bytes) {
  switch ((i / 100) % 3) {
    case 0: return bytes * 55 / 100;
    case 1: return bytes * 85 / 100;
    default: return std::min<size_t>(bytes, 300);
  }
}

struct DayPhoto {
  std::string path;
  PhotoKind kind = PhotoKind::Plain;
  std::uintmax_t bytes = 0;
};

inline std::string day_dir() {
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/day";
  std::filesystem::create_directories(dir);
  return dir;
}

// The set-up's group photos (package @vladmandic/face-api), each scaled to
// cover a quarter of a w × h photo.
inline std::vector<Rgb8Image> scaled_groups(uint32_t w, uint32_t h) {
  std::vector<Rgb8Image> out;
  for (int k = 1; k <= 6; ++k) {
    const std::string path = std::string(ZV_REAL_MODELS_DIR) + "/photos/sample" + std::to_string(k) + ".jpg";
    auto photo = image_utils::open_image(path);
    if (!photo || photo->layout != PixelLayout::Rgb8)
      fixture_failed(path + " does not decode to RGB (the set-up fetches it from @vladmandic/face-api)");
    const double scale = std::max(w / 2.0 / photo->width, h / 2.0 / photo->height);
    out.push_back(image_utils::resize(Rgb8Image{photo->width, photo->height, std::move(photo->bytes)},
                                      uint32_t(photo->width * scale + 0.5), uint32_t(photo->height * scale + 0.5),
                                      image_utils::ResizeFilter::Lanczos3));
  }
  return out;
}

// What every photo is made from: the fixture maker's scene and the groups.
struct DayScene {
  Rgb8Image scene;
  std::vector<Rgb8Image> groups;
};

// Photo i's pixels: the scene with group photo i mod 6 at a place of its own
// and a grain of its own over it.
inline Rgb8Image day_pixels(const DayScene& made_of, size_t i) {
  Rgb8Image out = made_of.scene;
  const Rgb8Image& group = made_of.groups[i % made_of.groups.size()];
  const uint32_t gw = std::min(group.width, out.width), gh = std::min(group.height, out.height);
  const uint32_t x0 = uint32_t((out.width - gw) * ((i * 37) % 100) / 100);
  const uint32_t y0 = uint32_t((out.height - gh) * ((i * 61) % 100) / 100);
  for (uint32_t y = 0; y < gh; ++y)
    std::copy_n(&group.data[std::size_t(y) * group.width * 3], std::size_t(gw) * 3,
                &out.data[(std::size_t(y + y0) * out.width + x0) * 3]);
  testing_support::addSensorGrain(&out.data[(std::size_t(y0) * out.width + x0) * 3], gw, gh,
                                  std::size_t(out.width) * 3, 3, 6.5f, uint32_t(i) + 1);
  return out;
}

inline void write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string part = path + ".part";
  write_fixture(part, bytes, 0, 0);
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) fixture_failed("cannot rename " + part + ": " + ec.message());
}

// Writes photo i of kind_of(i) at `path`.
inline void make_day_photo(const DayScene& made_of, size_t i, const std::string& path) {
  auto jpeg = image_utils::encode_jpeg(day_pixels(made_of, i), kFixtureJpegQuality, 1);
  if (!jpeg) fixture_failed("JPEG encode: " + jpeg.error().message);
  switch (kind_of(i)) {
    case PhotoKind::Plain: return write_whole(path, *jpeg);
    case PhotoKind::DisplayP3:
      return write_whole(path, testing_image::with_icc_chunks(*jpeg, testing_icc::display_p3(), {1}, 1));
    case PhotoKind::SrgbProfile:
      return write_whole(path, testing_image::with_icc_chunks(*jpeg, testing_icc::srgb_by_parts(), {1}, 1));
    case PhotoKind::CutShort:
      jpeg->resize(cut_length(i, jpeg->size()));
      return write_whole(path, *jpeg);
    case PhotoKind::Cmyk: {
      const std::string rgb = path + ".rgb.jpg", part = path + ".part.jpg";
      write_fixture(rgb, *jpeg, 0, 0);
      const char* tool = std::filesystem::exists("/usr/bin/magick") ? "/usr/bin/magick" : "/usr/bin/convert";
      const auto run = run_program({tool, rgb, "-colorspace", "CMYK", "-quality", std::to_string(kFixtureJpegQuality),
                                    part},
                                   path + ".log");
      std::filesystem::remove(rgb);
      if (run.exitCode != 0) fixture_failed("ImageMagick's CMYK conversion (package imagemagick): " + run.output);
      std::error_code ec;
      std::filesystem::rename(part, path, ec);
      if (ec) fixture_failed("cannot rename " + part + ": " + ec.message());
      std::filesystem::remove(path + ".log");
      return;
    }
  }
}

// The first `count` photos of the day, made where missing on `threads`
// threads; prints how many were made and their sizes by kind.
inline std::vector<DayPhoto> day_photos(size_t count, unsigned threads) {
  const uint32_t w = fixture_width(), h = fixture_height();
  const std::string dir = day_dir() + "/photos_v" + std::to_string(kDayPhotosVersion) + "_" + std::to_string(w) +
                          "x" + std::to_string(h);
  std::filesystem::create_directories(dir);
  use_roomy_magick_policy(day_dir() + "/magick");
  std::vector<DayPhoto> photos(count);
  std::vector<size_t> missing;
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/day_%04zu.jpg", i + 1);
    photos[i] = {dir + name, kind_of(i), 0};
    if (!std::filesystem::exists(photos[i].path)) missing.push_back(i);
  }
  if (!missing.empty()) {
    std::printf("making %zu of the day's %zu photos in %s\n", missing.size(), count, dir.c_str());
    std::fflush(stdout);
    const DayScene made_of{camera_like_pixels(w, h), scaled_groups(w, h)};
    in_flight(missing.size(), threads, [&](size_t k) { make_day_photo(made_of, missing[k], photos[missing[k]].path); });
    // The maker keeps its scene for the process's life: the memory figures
    // of this run start that much higher.
    std::printf("note: the photos were made in this run; its resident memory holds the maker's scene (%zu MiB)\n",
                made_of.scene.data.size() >> 20);
  }
  std::uintmax_t least = UINTMAX_MAX, most = 0, sum = 0;
  for (DayPhoto& p : photos) {
    p.bytes = std::filesystem::file_size(p.path);
    sum += p.bytes;
    if (p.kind == PhotoKind::CutShort) continue;
    least = std::min(least, p.bytes), most = std::max(most, p.bytes);
  }
  std::printf("fixture: %zu photos of %ux%u in %s, %ju bytes in all; whole ones %ju to %ju bytes\n", count, w, h,
              dir.c_str(), sum, least, most);
  for (const DayPhoto& p : photos)
    if (p.kind != PhotoKind::Plain)
      std::printf("fixture: %s, %s, %ju bytes\n", p.path.c_str(), kind_name(p.kind), p.bytes);
  return photos;
}

}  // namespace zv::bench::day
