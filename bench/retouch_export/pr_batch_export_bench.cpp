// A batch export of retouched photos as the retouch page runs it (its
// export run, the bridge, the engine library, the program's allocator):
// 24-megapixel JPEGs and PNGs made here, two portraits with faces (the
// set-up's sample photos enlarged to 24 megapixels), the real CR2 of
// rawtran-doc and smaller JPEGs, each with a sidecar of skin and colour
// values, exported at
// their own size with the set-up's real networks where it makes them.
// Reports the batch's time and the process's peak resident memory over the
// batch (the kernel's high-water mark, reset as the batch starts, and a
// sampler's figure with the allocator's bytes in use at that peak). Goal:
// the peak at most 1.5 GB (1536 MiB) whatever the photos' sizes.
// ZV_BATCH_BASELINE_S gives the time of an earlier run on the same cores
// (taskset -c 0-3 for 4): the time's ratio to it is printed (goal 1.1).
// ZV_BATCH_PHOTOS=n exports only the first n photos (a 24-megapixel JPEG
// first), ZV_BATCH_ONLY=text only those (and big photos) whose name holds
// the text; with ZV_BENCH_IN_USE_TRACE=1 to see where one export peaks.
// ZV_BATCH_SHOOT=1 exports a photographer's shoot instead: 33 photos, six
// of them 24 megapixels (a portrait, a group photo of five faces, one
// stored turned with EXIF orientation 6, three scenes), the set-up's group
// photos at their own size, the CR2, the astronaut and smaller portraits
// and scenes, with the blemish removal on (the blemish look below).
// ZV_BATCH_HELD_MIB=n holds n MiB more through the batch, as the program's
// window, previews and caches do (about 320 MiB more than this benchmark's
// own start in a real shoot's session), so that the plans see what they
// would see there.
// ZV_BATCH_BIG=1 then exports, one at a time, photos of 45 and 100
// megapixels (a plain JPEG, a camera RAW (DNG) and an enlarged portrait of
// each size) and reports each one's time and peak against the same goal;
// ZV_BATCH_BIG=only exports only those.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/engine_start.hpp"
#include "../support/event_loop_wait.hpp"
#include "../support/memory_sampler.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "controller/portrait_retouch/pr_retouch_flows.h"
#include "dng_writer.h"
#include "exif_jpeg.h"
#include "data/portrait_retouch/xmp_util.h"
#include "service/native/system_operations.h"
#include "service/portrait_retouch/portrait_retouching_service.h"

namespace {

using namespace zv;

const int kLarge = bench::smoke_or(3, 1);   // 24-megapixel JPEGs
const int kPng = bench::smoke_or(2, 1);     // 24-megapixel PNGs
const int kSmall = bench::smoke_or(6, 1);   // 12-megapixel JPEGs
constexpr double kGoalPeakMiB = 1536;
constexpr double kGoalTimeRatio = 1.1;

std::string folder() { return std::string(ZV_TEST_TMP_DIR) + "/pr_batch_export"; }

// Each photo its own grain over the camera-like scene.
Rgb8Image grained(uint32_t w, uint32_t h, uint32_t seed) {
  Rgb8Image photo = bench::camera_like_pixels(w, h);
  testing_support::addSensorGrain(photo.data.data(), w, h, std::size_t(w) * 3, 3, 1.5f, seed);
  return photo;
}

std::string samplePath(int sample) {
  return std::string(ZV_REAL_MODELS_DIR) + "/photos/sample" + std::to_string(sample) + ".jpg";
}

constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// The photo at `path` enlarged to `width`, so that the face stages run;
// with a `height`, enlarged to cover width × height and its middle taken.
Rgb8Image enlarged_photo(const std::string& path, uint32_t width, uint32_t height = 0) {
  auto photo = image_utils::open_image(path);
  if (!photo || photo->layout != PixelLayout::Rgb8) bench::fixture_failed(path + " does not decode to RGB");
  const Rgb8Image decoded{photo->width, photo->height, std::move(photo->bytes)};
  if (height == 0)
    return image_utils::resize(decoded, width, uint32_t(uint64_t(width) * decoded.height / decoded.width),
                               image_utils::ResizeFilter::Triangle);
  const double scale = std::max(double(width) / decoded.width, double(height) / decoded.height);
  const uint32_t sw = std::max(width, uint32_t(decoded.width * scale + 0.5));
  const uint32_t sh = std::max(height, uint32_t(decoded.height * scale + 0.5));
  const Rgb8Image cover = image_utils::resize(decoded, sw, sh, image_utils::ResizeFilter::Triangle);
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  const uint32_t ox = (sw - width) / 2, oy = (sh - height) / 2;
  for (uint32_t y = 0; y < height; ++y)
    std::copy_n(&cover.data[(std::size_t(y + oy) * sw + ox) * 3], std::size_t(width) * 3,
                &out.data[std::size_t(y) * width * 3]);
  return out;
}

// A set-up sample photo enlarged as enlarged_photo does.
Rgb8Image enlarged_portrait(int sample, uint32_t width, uint32_t height = 0) {
  return enlarged_photo(samplePath(sample), width, height);
}

// The batch's photos, made once and kept in the build's bench folder.
std::vector<std::string> photos() {
  std::filesystem::create_directories(folder() + "/in");
  std::vector<std::string> out;
  const uint32_t w = bench::fixture_width(), h = bench::fixture_height();
  const auto keep = [&out](const std::string& path, auto make) {
    if (!std::filesystem::exists(path)) make(path);
    out.push_back(path);
  };
  for (int k = 0; k < kLarge; ++k)
    keep(folder() + "/in/" + bench::sized_name("large_" + std::to_string(k), w, h, ".jpg"),
         [&](const std::string& p) { bench::write_camera_jpeg(p, grained(w, h, uint32_t(k + 1))); });
  for (int k = 0; k < kPng; ++k)
    keep(folder() + "/in/" + bench::sized_name("large_" + std::to_string(k), w, h, ".png"), [&](const std::string& p) {
      auto png = image_utils::encode_png_rgb8(grained(w, h, uint32_t(k + 11)));
      if (!png) bench::fixture_failed("PNG encode: " + png.error().message);
      bench::write_fixture(p, *png, w, h);
    });
  for (int k = 0; k < kSmall; ++k)
    keep(folder() + "/in/" + bench::sized_name("small_" + std::to_string(k), w * 7 / 10, h * 7 / 10, ".jpg"),
         [&](const std::string& p) { bench::write_camera_jpeg(p, grained(w * 7 / 10, h * 7 / 10, uint32_t(k + 21))); });
  // Portraits, so that the face stages run: the set-up's samples enlarged.
  for (int k = 1; k <= bench::smoke_or(2, 0); ++k) {
    if (!std::filesystem::exists(samplePath(k))) continue;
    keep(folder() + "/in/portrait_" + std::to_string(k) + ".jpg",
         [&](const std::string& p) { bench::write_camera_jpeg(p, enlarged_portrait(k, w)); });
  }
  const bench::PhotoFixture& raw = bench::raw_photo();
  if (!raw.path.empty()) {
    const std::string copy = folder() + "/in/" + std::filesystem::path(raw.path).filename().string();
    if (!std::filesystem::exists(copy)) std::filesystem::copy_file(raw.path, copy);
    out.push_back(copy);
  }
  return out;
}

// `upright` stored as a camera held on its side stores it, turned a
// quarter to the left, with EXIF orientation 6 that turns it back.
void writeTurnedJpeg(const std::string& path, const Rgb8Image& upright) {
  const uint32_t w = upright.width, h = upright.height;
  Rgb8Image stored{h, w, std::vector<uint8_t>(upright.data.size())};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      std::copy_n(&upright.data[(std::size_t(y) * w + x) * 3], 3,
                  &stored.data[(std::size_t(w - 1 - x) * h + y) * 3]);
  auto jpeg = image_utils::encode_jpeg(stored, bench::kFixtureJpegQuality, 1);
  if (!jpeg) bench::fixture_failed("JPEG encode: " + jpeg.error().message);
  const QByteArray bytes = testing_support::withApp1(
      QByteArray(reinterpret_cast<const char*>(jpeg->data()), qsizetype(jpeg->size())),
      testing_support::orientationExif(6));
  bench::write_fixture(path, std::vector<uint8_t>(bytes.begin(), bytes.end()), h, w);
}

// The shoot: 33 photos as a photographer brings them home, made once;
// `made` set when one had to be made now.
std::vector<std::string> shootPhotos(bool& made) {
  const std::string dir = folder() + "/shoot";
  std::filesystem::create_directories(dir);
  std::vector<std::string> out;
  const uint32_t w = bench::fixture_width(), h = bench::fixture_height();
  const auto keep = [&](const std::string& name, auto make) {
    const std::string path = dir + "/" + name;
    if (!std::filesystem::exists(path)) {
      make(path);
      made = true;
    }
    out.push_back(path);
  };
  // The six at 24 megapixels.
  keep(bench::sized_name("portrait", h, w, ".jpg"),
       [&](const std::string& p) { bench::write_camera_jpeg(p, enlarged_photo(kAstronaut, h, w)); });
  keep(bench::sized_name("group", w, h, ".jpg"),
       [&](const std::string& p) { bench::write_camera_jpeg(p, enlarged_portrait(5, w, h)); });
  keep(bench::sized_name("turned", h, w, ".jpg"),
       [&](const std::string& p) { writeTurnedJpeg(p, enlarged_portrait(2, w, h)); });
  for (uint32_t k = 0; k < 3; ++k)
    keep(bench::sized_name("scene_" + std::to_string(k), w, h, ".jpg"),
         [&](const std::string& p) { bench::write_camera_jpeg(p, grained(w, h, 31 + k)); });
  // The group photos and the astronaut at their own size, the CR2.
  for (int k = 1; k <= 6; ++k)
    keep("sample" + std::to_string(k) + ".jpg",
         [&](const std::string& p) { std::filesystem::copy_file(samplePath(k), p); });
  keep("astronaut.png", [](const std::string& p) { std::filesystem::copy_file(kAstronaut, p); });
  const bench::PhotoFixture& raw = bench::raw_photo();
  if (!raw.path.empty())
    keep(std::filesystem::path(raw.path).filename().string(),
         [&](const std::string& p) { std::filesystem::copy_file(raw.path, p); });
  // Smaller portraits and scenes up to 33: 12 and 6 megapixels.
  for (uint32_t k = 0; out.size() < 33; ++k) {
    const uint32_t sw = k % 2 ? w * 7 / 10 : w / 2, sh = k % 2 ? h * 7 / 10 : h / 2;
    const std::string stem = (k % 3 ? "small_portrait_" : "small_scene_") + std::to_string(k);
    keep(bench::sized_name(stem, sw, sh, ".jpg"), [&](const std::string& p) {
      bench::write_camera_jpeg(p, k % 3 ? enlarged_portrait(int(k % 6) + 1, sw, sh) : grained(sw, sh, 41 + k));
    });
  }
  return out;
}

// Sizes of 45- and 100-megapixel cameras.
struct BigSize {
  uint32_t width, height;
};
constexpr BigSize kBigSizes[] = {{8256, 5504}, {11648, 8736}};

// The big photos, each made once; true when one had to be made now (its
// making leaves memory behind that the measurement must not count).
bool bigPhotos(std::vector<std::string>& out) {
  std::filesystem::create_directories(folder() + "/big");
  bool made = false;
  for (const BigSize& size : kBigSizes) {
    const std::string plain = folder() + "/big/" + bench::sized_name("plain", size.width, size.height, ".jpg");
    if (!std::filesystem::exists(plain)) {
      bench::write_camera_jpeg(plain, grained(size.width, size.height, size.width));
      made = true;
    }
    out.push_back(plain);
    const std::string raw = folder() + "/big/" + bench::sized_name("raw", size.width, size.height, ".dng");
    if (!std::filesystem::exists(raw)) {
      const std::vector<uint8_t> dng = zv::testing_support::DngWriter().write_oriented(size.width, size.height, 1);
      std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(dng.data()), std::streamsize(dng.size()));
      made = true;
    }
    out.push_back(raw);
    const std::string portrait = folder() + "/big/" + bench::sized_name("portrait", size.width, size.height, ".jpg");
    if (std::filesystem::exists(samplePath(1))) {
      if (!std::filesystem::exists(portrait)) {
        bench::write_camera_jpeg(portrait, enlarged_portrait(1, size.width, size.height));
        made = true;
      }
      out.push_back(portrait);
    }
  }
  return made;
}

bool shoot() {
  const char* on = std::getenv("ZV_BATCH_SHOOT");
  return on && *on && std::string(on) != "0";
}

bool blemishLook() {
  const char* look = std::getenv("ZV_BATCH_LOOK");
  return shoot() || (look && std::string(look) == "blemish");
}

// The set-up's networks where it makes them, the stand-ins for the rest
// (the portrait generator and the body model have no real weights). The
// blemish networks, which the set-up does not make, only for the look that
// measures them: loaded, they run on every face of every look.
bool loadModels() {
  std::vector<const char*> real = {"face_detection", "skin_seg", "face_parsing", "landmark_106", "face_mesh", "rtmpose"};
  if (blemishLook()) real.insert(real.end(), {"flaw_detection", "flaw_inpainting"});
  for (const char* id : real) {
    std::string path = std::string(ZV_REAL_MODELS_DIR) + "/" + id + ".onnx";
    if (!std::filesystem::exists(path)) path = inference_testing::model_path(std::string(id) + ".onnx");
    bench::await_turning(loadModel(QString::fromLatin1(id), QString::fromStdString(path), QString()));
  }
  for (const char* id : {"portrait_generator", "fbbr"})
    bench::await_turning(loadModel(QString::fromLatin1(id),
                                   QString::fromStdString(inference_testing::model_path(std::string(id) + ".onnx")),
                                   QString()));
  return true;
}

// A photographer's usual look: skin smoothing and whitening, a graded tone;
// with ZV_BATCH_LOOK=full also the face, skin and detail steps a fuller
// retouch adds (teeth, eyes, skin clarity, HSL, noise reduction, grain);
// ZV_BATCH_LOOK=tone adds the skin brightening and the body tone
// unification to the usual look; ZV_BATCH_LOOK=dehaze adds dehaze and the
// lens corrections (distortion, vignette, defringing); ZV_BATCH_LOOK=warp the
// face slimming, the eyes' size and the long legs; ZV_BATCH_LOOK=body the
// body reshaping (the body model's flow and the neck, arm, waist and leg
// slimming); ZV_BATCH_LOOK=brow the brows' thickness;
// ZV_BATCH_LOOK=shape_unify the face's width with the body tone
// unification, ZV_BATCH_LOOK=hair_unify also the hair's volume;
// ZV_BATCH_LOOK=blemish the faces' and the whole body's blemish removal.
PrAdjustState look() {
  PrAdjustEdit e;
  e.retouchDegree(0.5).skinWhiteningDegree(0.4).exposure(0.2).contrast(0.15).highlights(-0.3).shadows(0.25)
      .clarity(0.2).vibrance(0.2).sharpenAmount(0.3);
  if (const char* full = std::getenv("ZV_BATCH_LOOK"); full && std::string(full) == "full")
    e.teethWhiteningDegree(0.5).eyeBrighteningDegree(0.5).skinClarityDegree(0.3).hslRedSat(-0.2)
        .noiseReduction(0.3).colorNoiseReduction(0.3).grainAmount(0.2);
  if (const char* tone = std::getenv("ZV_BATCH_LOOK"); tone && std::string(tone) == "tone")
    e.skinBrightnessDegree(0.4).skinToneUnifyBodyDegree(0.5);
  if (const char* haze = std::getenv("ZV_BATCH_LOOK"); haze && std::string(haze) == "dehaze")
    e.dehaze(0.3).lensDistortion(0.3).lensVignette(-0.3).lensDefringePurple(0.4).lensDefringeGreen(0.2);
  if (const char* warp = std::getenv("ZV_BATCH_LOOK"); warp && std::string(warp) == "warp")
    e.faceSlimmingDegree(0.5).eyeSizeLeft(0.4).eyeSizeRight(0.4).longLegs(0.5);
  if (const char* body = std::getenv("ZV_BATCH_LOOK"); body && std::string(body) == "body")
    e.aiBodyReshaping(0.5).neckSlimming(0.5).armSlimming(0.5).waistSlimming(0.5).legSlimming(0.5);
  if (const char* brow = std::getenv("ZV_BATCH_LOOK"); brow && std::string(brow) == "brow")
    e.browThicknessLeft(0.5).browThicknessRight(0.5);
  if (const char* unify = std::getenv("ZV_BATCH_LOOK");
      unify && (std::string(unify) == "shape_unify" || std::string(unify) == "hair_unify"))
    e.faceWidthAdjust(-0.4).skinToneUnifyBodyDegree(0.5);
  if (const char* hair = std::getenv("ZV_BATCH_LOOK"); hair && std::string(hair) == "hair_unify")
    e.hairVolumeLeft(0.4).hairVolumeRight(0.4);
  if (blemishLook())
    e.flawRemovalDegree(0.6).flawRemovalBodyDegree(0.6);  // the body's follows the face's
  return PrAdjustState::defaults().copyWith(e);
}

// The kernel's high-water mark of this process's resident memory, in MiB.
double residentHighMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void resetResidentHigh() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

}  // namespace

int main(int argc, char** argv) {
  const char* big_env = std::getenv("ZV_BATCH_BIG");
  const bool big = big_env && *big_env && std::string(big_env) != "0";
  const bool big_only = big && std::string(big_env) == "only";
  std::vector<std::string> big_paths;
  // A run that has just made its big photos or its shoot starts again, so
  // that the memory their making left behind is not counted.
  bool shoot_made = false;
  const std::vector<std::string> shoot_paths = shoot() ? shootPhotos(shoot_made) : std::vector<std::string>{};
  if ((big && bigPhotos(big_paths)) || shoot_made) {
    std::fflush(stdout);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  QCoreApplication app(argc, argv);
  if (!bench::start_engine([] { loadModels(); })) return 1;
  std::vector<std::string> paths = big_only ? std::vector<std::string>{} : shoot() ? shoot_paths : photos();
  if (const char* only = std::getenv("ZV_BATCH_PHOTOS"); only && std::atoi(only) > 0)
    paths.resize(std::min(paths.size(), size_t(std::atoi(only))));
  if (const char* only = std::getenv("ZV_BATCH_ONLY"); only && *only) {
    const auto other = [only](const std::string& p) { return p.find(only) == std::string::npos; };
    std::erase_if(paths, other);
    std::erase_if(big_paths, other);
  }
  const QString project = QString::fromStdString(folder() + "/project");
  QDir().mkpath(project);
  PortraitRetouchingService service(nullptr);
  PrFlowServices services = prDefaultFlowServices(&service);
  services.track = {};
  int failures = 0;
  services.notify = [&failures](const PrNotice& n) {
    if (n.level != PrNoticeLevel::success) {
      ++failures;
      std::printf("notice: %s %s\n", qPrintable(n.title), qPrintable(n.content));
    }
  };
  PrRetouchFlows flows(services, project);
  qint64 id = 0;
  // One export run of `list` as the page starts it, its time and the
  // process's peak resident over it.
  const auto run = [&](const std::vector<std::string>& list, double& seconds, double& peak, double& sampled,
                       double& in_use) {
    PrExportJob job;
    job.outputFolder = QString::fromStdString(folder() + "/out");
    QDir(job.outputFolder).removeRecursively();
    for (const std::string& p : list) {
      PrPhotoRef ref{++id, QString::fromStdString(p)};
      bench::await_turning(XmpUtil::instance().save(project, ref.id, look()));
      job.photos.append(ref);
      job.protectedPaths.append(ref.path);
    }
    job.quality = 95;
    const int failed_before = failures;
    resetResidentHigh();
    bench::MemorySampler sampler;
    QElapsedTimer clock;
    clock.start();
    const bool ok = bench::await_turning(flows.doExport(job));
    seconds = double(clock.nsecsElapsed()) / 1e9;
    sampler.stop();
    peak = residentHighMiB();
    sampled = sampler.peak_mib();
    in_use = sampler.in_use_at_peak_mib();
    return ok && failures == failed_before;
  };
  bool all_ok = true;
  const char* held_env = std::getenv("ZV_BATCH_HELD_MIB");
  const std::vector<uint8_t> held(held_env ? std::size_t(std::max(0, std::atoi(held_env))) << 20 : 0, 1);
  std::printf("resident before the exports: %.1f MiB (%zu MiB of them held as the program's own)\n",
              residentHighMiB(), held.size() >> 20);
  if (!paths.empty()) {
    if (shoot())
      std::printf("batch: the shoot, %zu photos (six at 24 megapixels, one turned by EXIF, a group photo, the CR2), "
                  "blemish removal on\n",
                  paths.size());
    else
      std::printf("batch: %zu photos (%d 24-megapixel JPEGs, %d PNGs, %d smaller JPEGs, the portraits and the CR2 "
                  "where they are)\n",
                  paths.size(), kLarge, kPng, kSmall);
    std::fflush(stdout);
    double seconds = 0, peak = 0, sampled = 0, in_use = 0;
    const bool ok = run(paths, seconds, peak, sampled, in_use);
    all_ok = all_ok && ok;
    std::printf("batch export: %s in %.2f s, %.2f s per photo; peak resident %.1f MiB (sampled %.1f, in use at it "
                "%.1f)\n",
                ok ? "done" : "FAILED", seconds, seconds / double(paths.size()), peak, sampled, in_use);
    bench::print_goal("batch export peak resident / 1536 MiB", peak / kGoalPeakMiB, 1.0);
    if (const char* baseline = std::getenv("ZV_BATCH_BASELINE_S"); baseline && std::atof(baseline) > 0) {
      bench::print_goal("batch export time / earlier run's", seconds / std::atof(baseline), kGoalTimeRatio);
    }
    std::fflush(stdout);
  }
  for (const std::string& p : big_paths) {
    const auto size = image_utils::image_dimensions(p);
    const std::string name = std::filesystem::path(p).filename().string();
    double seconds = 0, peak = 0, sampled = 0, in_use = 0;
    const bool ok = run({p}, seconds, peak, sampled, in_use);
    all_ok = all_ok && ok;
    const double mp = size ? double(size->first) * size->second / 1e6 : 0;
    std::printf("big photo %s (%.1f megapixels): %s in %.2f s; peak resident %.1f MiB (sampled %.1f, in use at it "
                "%.1f)\n",
                name.c_str(), mp, ok ? "done" : "FAILED", seconds, peak, sampled, in_use);
    bench::print_goal(("peak resident of " + name + " / 1536 MiB").c_str(), peak / kGoalPeakMiB, 1.0);
    std::fflush(stdout);
  }
  std::fflush(stdout);
  return all_ok ? 0 : 1;
}
