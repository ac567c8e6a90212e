// The export's memory plan is a close upper bound of what an export really
// holds: each case exports one photo in a fresh child process of this
// program (the program's allocator, the set-up's models loaded as the
// program loads them) on the road the case names, and the kernel's
// high-water mark of the child's resident memory over the export, reset
// just before it starts, must stay within what the plan said the export
// would hold beside what the process already held, and the plan no more
// than 15 % above it: a padded plan sends photos down the slower banded
// road where the whole image would fit. The photos are made here at their
// real sizes.
#include "exit_watchdog.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/system/resident_memory.hpp"
#include "portrait_retouching/export/export_memory_plan.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "real_size_photo.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using bridge::PortraitRetouchParams;

constexpr const char* kChildVariable = "ZV_EXPORT_MEMORY_CHILD";
constexpr const char* kCameraRaw = "/usr/share/doc/rawtran/IMG_5952.CR2";
constexpr const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

std::string real_models() { return ZV_REAL_MODELS_DIR; }
std::string folder() { return std::string(ZV_TEST_TMP_DIR) + "/export_memory"; }

// ---- the photos -----------------------------------------------------------

// `source` enlarged to cover width × height, its middle taken, with a
// sensor's grain so that it compresses as a camera's photo does.
Rgb8Image covered(const std::string& source, uint32_t width, uint32_t height, uint32_t seed) {
  auto photo = image_utils::open_image(source);
  if (!photo || photo->layout != PixelLayout::Rgb8) return {};
  const double scale = std::max(double(width) / photo->width, double(height) / photo->height);
  const uint32_t sw = std::max(width, uint32_t(photo->width * scale + 0.5));
  const uint32_t sh = std::max(height, uint32_t(photo->height * scale + 0.5));
  const Rgb8Image big = image_utils::resize(Rgb8Image{photo->width, photo->height, std::move(photo->bytes)}, sw, sh,
                                            image_utils::ResizeFilter::Triangle);
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  const uint32_t ox = (sw - width) / 2, oy = (sh - height) / 2;
  for (uint32_t y = 0; y < height; ++y)
    std::copy_n(&big.data[(std::size_t(y + oy) * sw + ox) * 3], std::size_t(width) * 3,
                &out.data[std::size_t(y) * width * 3]);
  testing_support::addSensorGrain(out.data.data(), width, height, std::size_t(width) * 3, 3, 5.0f, seed);
  return out;
}

struct Kind {
  const char* name;
  std::string source;  // the photo the kind is made from
  uint32_t width = 0, height = 0;
  bool png = false;
  bool camera_raw = false;  // exported as it is
};

// A portrait (the astronaut, upright), a group photo of five faces, the
// portrait as PNG, a camera's CR2 and a 45-megapixel group photo.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"jpeg24", kAstronaut, 4000, 6000},
      {"group24", real_models() + "/photos/sample5.jpg", 6000, 4000},
      {"png24", kAstronaut, 4000, 6000, true},
      {"cr2", kCameraRaw, 0, 0, false, true},
      {"jpeg45", real_models() + "/photos/sample1.jpg", 8256, 5504},
      {"jpeg100", real_models() + "/photos/sample5.jpg", 11648, 8736},
      {"raw100", "", 11648, 8736, false, true},  // a camera RAW (DNG) of that size, made here
  };
  return all;
}

const Kind& kind_named(const std::string& name) {
  for (const Kind& k : kinds())
    if (name == k.name) return k;
  std::abort();
}

// The kind's photo, made once into the test folder (an empty path when its
// source is missing).
std::string photo_of(const Kind& kind) {
  if (kind.camera_raw && kind.source.empty()) {
    const std::string path = folder() + "/" + kind.name + ".dng";
    if (!fs::exists(path)) {
      fs::create_directories(folder());
      const std::vector<uint8_t> dng = testing_support::DngWriter().write(kind.width, kind.height);
      const std::string part = path + ".part" + std::to_string(::getpid());
      std::ofstream(part, std::ios::binary).write(reinterpret_cast<const char*>(dng.data()), std::streamsize(dng.size()));
      fs::rename(part, path);
    }
    return path;
  }
  if (!fs::exists(kind.source)) return {};
  if (kind.camera_raw) return kind.source;
  const std::string path = folder() + "/" + kind.name + (kind.png ? ".png" : ".jpg");
  if (fs::exists(path)) return path;
  fs::create_directories(folder());
  const Rgb8Image pixels = covered(kind.source, kind.width, kind.height, kind.width ^ kind.height);
  if (pixels.data.empty()) return {};
  auto bytes = kind.png ? image_utils::encode_png_rgb8(pixels) : image_utils::encode_jpeg(pixels, 92, 1);
  if (!bytes) return {};
  // Made under a name of this process, then renamed: cases side by side may
  // make the same photo.
  const std::string part = path + ".part" + std::to_string(::getpid());
  std::ofstream(part, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              std::streamsize(bytes->size()));
  fs::rename(part, path);
  return path;
}

// ---- the looks -------------------------------------------------------------

// A photographer's usual look: skin smoothing and whitening, a graded tone.
PortraitRetouchParams usual_look() {
  PortraitRetouchParams p;
  p.retouchDegree = 0.5f, p.skinWhiteningDegree = 0.4f;
  p.exposure = 0.2f, p.contrast = 0.15f, p.highlights = -0.3f, p.shadows = 0.25f, p.clarity = 0.2f;
  p.vibrance = 0.2f, p.sharpenAmount = 0.3f;
  return p;
}

PortraitRetouchParams blemish_look() {
  PortraitRetouchParams p = usual_look();
  p.flawRemovalDegree = 0.6f, p.flawRemovalBodyDegree = 0.6f;
  return p;
}

// Every slider away from its rest.
PortraitRetouchParams every_adjustment() {
  PortraitRetouchParams p = blemish_look();
  for (float* v : {&p.retouchBodyDegree, &p.neutralGraySkinDegree, &p.skinBrightnessDegree, &p.skinClarityDegree,
                   &p.skinToneUnifyBodyDegree, &p.skinTemperature, &p.skinTint, &p.teethWhiteningDegree,
                   &p.eyeBrighteningDegree, &p.faceSlimmingDegree, &p.cheekboneLeft, &p.cheekboneRight,
                   &p.jawlineLeft, &p.jawlineRight, &p.faceWidthAdjust, &p.faceShortAdjust, &p.smallFaceAdjust,
                   &p.philtrumAdjust, &p.middleFaceAdjust, &p.lowerFaceAdjust, &p.chinLengthAdjust,
                   &p.pointedChinLeft, &p.pointedChinRight, &p.chinTuckAdjust, &p.browThicknessLeft,
                   &p.browThicknessRight, &p.browDistanceLeft, &p.browDistanceRight, &p.browTiltLeft,
                   &p.browTiltRight, &p.browShapeLeft, &p.browShapeRight, &p.browPositionLeft, &p.browPositionRight,
                   &p.eyeSizeLeft, &p.eyeSizeRight, &p.eyeDistanceLeft, &p.eyeDistanceRight, &p.eyeTiltLeft,
                   &p.eyeTiltRight, &p.eyePositionLeft, &p.eyePositionRight, &p.headShrinkAdjust, &p.noseSizeAdjust,
                   &p.noseHeightAdjust, &p.noseLrAdjust, &p.noseBridgeAdjust, &p.noseAlaAdjust, &p.noseTipAdjust,
                   &p.mouthSizeAdjust, &p.mouthWidthAdjust, &p.mouthUdAdjust, &p.mouthLrAdjust, &p.mouthTiltAdjust,
                   &p.aiBodyReshaping, &p.neckLengthAdjust, &p.neckSlimming, &p.armSlimming, &p.waistSlimming,
                   &p.waistLengthAdjust, &p.upperBodyLengthAdjust, &p.legLengthening, &p.longLegs, &p.legSlimming,
                   &p.hairCrownAdjust, &p.hairVolumeLeft, &p.hairVolumeRight, &p.hairlineAdjust,
                   &p.globalTemperature, &p.globalTint, &p.colorBrightness, &p.whites, &p.blacks, &p.dehaze,
                   &p.colorSaturation, &p.curveHighlights, &p.curveLights, &p.curveDarks, &p.curveShadows,
                   &p.hslRedHue, &p.hslRedSat, &p.hslOrangeLum, &p.hslYellowSat, &p.hslGreenHue, &p.hslAquaSat,
                   &p.hslBlueLum, &p.hslPurpleSat, &p.hslMagentaHue, &p.cgShadowSat, &p.cgMidtoneLum,
                   &p.cgHighlightSat, &p.cgGlobalSat, &p.ceHueShift, &p.ceSatShift, &p.ceLumShift,
                   &p.noiseReduction, &p.nrContrast, &p.colorNoiseReduction, &p.grainAmount, &p.lensDistortion,
                   &p.lensVignette, &p.lensDefringePurple, &p.lensDefringeGreen, &p.calibShadowTint,
                   &p.calibRedHue, &p.calibRedSat, &p.calibGreenHue, &p.calibGreenSat, &p.calibBlueHue,
                   &p.calibBlueSat})
    *v = 0.3f;
  p.skinPresetIndex = 1;
  p.curveLumaPoints = {0, 0, 0.5f, 0.6f, 1, 1};
  return p;
}

// The every-adjustment look's families, each over the usual look: the
// face's and hair's shape, the body's, the skin stage's steps, the colour
// and detail steps.
PortraitRetouchParams family_look(const std::string& name) {
  PortraitRetouchParams p = usual_look();
  if (name == "face") {
    p.faceSlimmingDegree = p.eyeSizeLeft = p.eyeSizeRight = 0.3f;
    p.noseSizeAdjust = p.mouthSizeAdjust = p.browThicknessLeft = p.browThicknessRight = 0.3f;
    p.hairVolumeLeft = p.hairVolumeRight = p.hairlineAdjust = 0.3f;
  } else if (name == "body") {
    p.aiBodyReshaping = p.neckSlimming = p.armSlimming = p.waistSlimming = p.legSlimming = 0.3f;
    p.neckLengthAdjust = p.waistLengthAdjust = p.upperBodyLengthAdjust = p.legLengthening = p.longLegs = 0.3f;
  } else if (name == "skin") {
    p.retouchBodyDegree = p.neutralGraySkinDegree = p.skinBrightnessDegree = p.skinClarityDegree = 0.3f;
    p.skinToneUnifyBodyDegree = p.teethWhiteningDegree = p.eyeBrighteningDegree = 0.3f;
    p.skinPresetIndex = 1;
  } else if (name == "colour") {
    p.globalTemperature = p.globalTint = p.colorBrightness = p.whites = p.blacks = p.dehaze = 0.3f;
    p.colorSaturation = p.curveLights = p.hslRedSat = p.hslBlueLum = p.cgMidtoneLum = p.ceSatShift = 0.3f;
    p.noiseReduction = p.colorNoiseReduction = p.grainAmount = p.calibRedHue = 0.3f;
    p.lensDistortion = p.lensVignette = p.lensDefringePurple = p.lensDefringeGreen = 0.3f;
  }
  return p;
}

PortraitRetouchParams look_named(const std::string& name) {
  if (name == "usual") return usual_look();
  if (name == "blemish") return blemish_look();
  if (name == "every") return every_adjustment();
  return family_look(name);
}

// ---- the child: one export, measured ---------------------------------------

std::string model_file(const std::string& id) {
  const std::string made = real_models() + "/" + id + ".onnx";
  return fs::exists(made) ? made : inference_testing::model_path(id + ".onnx");
}

// The models the program loads for a retouch export: the set-up's made
// ones, the stand-ins where it has none.
bool load_models() {
  for (const char* id : {"face_detection", "skin_seg", "face_parsing", "landmark_106", "face_mesh", "rtmpose",
                         "flaw_detection", "flaw_inpainting"})
    if (!api::load_model(id, model_file(id), "").ok()) return false;
  for (const char* id : {"portrait_generator", "fbbr"})
    if (!api::load_model(id, inference_testing::model_path(std::string(id) + ".onnx"), "").ok()) return false;
  return true;
}

uint64_t high_water_bytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmHWM:") {
      uint64_t kib = 0;
      status >> kib;
      return kib << 10;
    }
  return 0;
}

// With ZV_EXPORT_MEMORY_TRACE=1 the child prints every move of its resident
// size by 16 MiB and more, on the log's clock, to set beside the export's
// own log lines (ZV_LOG=info) and see which step it came in.
class ResidentTrace {
 public:
  ResidentTrace() {
    if (std::getenv("ZV_EXPORT_MEMORY_TRACE")) thread_ = std::thread([this] { loop(); });
  }
  ~ResidentTrace() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    uint64_t shown = 0;
    while (!done_) {
      const uint64_t now = system::resident_bytes();
      if (now > shown + (16u << 20) || now + (16u << 20) < shown) {
        shown = now;
        const auto t = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(stderr, "[resident] %.3f s %llu MiB\n", std::chrono::duration<double>(t).count(),
                     (unsigned long long)(now >> 20));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Exports the photo of `kind` with `look` on `road` ("whole", "banded" or
// "budget") and writes "<plan bytes> <peak bytes> <banded> <band rows>
// <budget bytes> <over budget>" to `out`.
int run_child(const std::string& kind, const std::string& look, const std::string& road, const std::string& out) {
  if (!load_models()) return 3;
  retouch_export::ExportRequest request;
  request.source_path = photo_of(kind_named(kind));
  request.output_path = folder() + "/out_" + kind + "_" + look + "_" + road + ".jpg";
  request.params = look_named(look);
  request.jpeg_quality = 95;
  // The whole road with room for it; the banded one just under what the
  // whole image would take, as a photo the budget barely refuses; "budget"
  // the program's own budget.
  if (road == "whole") {
    request.memory_budget_bytes = 64ull << 30;
  } else if (road == "banded") {
    auto size = image_utils::image_dimensions(request.source_path);
    if (!size) return 4;
    const retouch_export::ExportPlan whole =
        retouch_export::plan_export(size->first, size->second, request.params, kind_named(kind).camera_raw,
                                    system::resident_bytes(), 64ull << 30);
    request.memory_budget_bytes = whole.resident_bytes + whole.need_bytes - (64ull << 20);
  }
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  std::optional<ResidentTrace> trace(std::in_place);
  auto done = retouch_export::export_retouched_image(request);
  const uint64_t peak = high_water_bytes();
  trace.reset();
  if (!done) {
    std::fprintf(stderr, "export failed: %s\n", done.message().c_str());
    return 5;
  }
  std::error_code gone;
  fs::remove(done->final_path, gone);  // only its memory is measured
  const retouch_export::ExportPlan& plan = done->plan;
  std::ofstream(out) << plan.resident_bytes + plan.need_bytes << ' ' << peak << ' ' << plan.banded << ' '
                     << plan.band_rows << ' ' << plan.budget_bytes << ' ' << !plan.over_budget.empty() << '\n';
  return 0;
}

// ---- the cases -------------------------------------------------------------

struct Case {
  const char* kind;
  const char* look;
  const char* road;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.kind << ' ' << c.look << ' ' << c.road; }

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.kind) + "_" + info.param.look + "_" + info.param.road;
}

struct Measured {
  double plan_mib = 0, peak_mib = 0, budget_mib = 0;
  bool banded = false, over_budget = false;
  int band_rows = 0;
};

// Runs the case in a child of this program; false when it did not finish.
bool measure(const Case& c, Measured& m, std::string& failure) {
  // A camera RAW is read where it lies: the folder may not exist yet.
  fs::create_directories(folder());
  const std::string out = folder() + "/" + c.kind + "_" + c.look + "_" + c.road + ".figures";
  fs::remove(out);
  const std::string value = std::string(c.kind) + " " + c.look + " " + c.road + " " + out;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kChildVariable, value.c_str(), 1);
    ::execl("/proc/self/exe", "export_memory_child", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = "the child ended with status " + std::to_string(status);
    return false;
  }
  std::ifstream in(out);
  uint64_t plan = 0, peak = 0, budget = 0;
  in >> plan >> peak >> m.banded >> m.band_rows >> budget >> m.over_budget;
  if (!in) {
    failure = "no figures in " + out;
    return false;
  }
  m.plan_mib = double(plan) / 1048576.0;
  m.peak_mib = double(peak) / 1048576.0;
  m.budget_mib = double(budget) / 1048576.0;
  return true;
}

// How far the plan may stand above the export's peak.
constexpr double kMostPlanOverPeak = 1.15;

// Measures the case until one run's peak comes within kMostPlanOverPeak of
// its plan, at most three runs (more with ZV_EXPORT_MEMORY_RUNS, to read a
// case's spread): a run whose threads happened not to overlap holds less
// than the export can. Every run must stay within its plan; the plan is
// judged against the highest peak. Returns the runs made.
std::vector<Measured> measure_against_plan(const Case& c) {
  const char* asked = std::getenv("ZV_EXPORT_MEMORY_RUNS");
  const int least = asked ? std::max(1, std::atoi(asked)) : 1;
  const int most = std::max(3, least);
  std::vector<Measured> runs;
  double closest = 0;  // the highest peak's share of its plan
  for (int run = 0; run < most; ++run) {
    Measured m;
    std::string failure;
    if (!measure(c, m, failure)) {
      ADD_FAILURE() << failure;
      return runs;
    }
    std::printf("[memory] %s × %s × %s: plan %.0f MiB, measured %.0f MiB (%.3f)%s%s\n", c.kind, c.look, c.road,
                m.plan_mib, m.peak_mib, m.plan_mib / m.peak_mib,
                m.banded ? (", bands of " + std::to_string(m.band_rows) + " rows").c_str() : "",
                m.over_budget ? ", over the budget by the plan's own account" : "");
    EXPECT_LE(m.peak_mib, m.plan_mib) << "run " << run + 1 << ": the export held more than its plan allowed";
    closest = std::max(closest, m.peak_mib / m.plan_mib);
    runs.push_back(m);
    if (run + 1 >= least && closest * kMostPlanOverPeak >= 1.0) break;
  }
  EXPECT_GE(closest * kMostPlanOverPeak, 1.0)
      << "the plan stands " << (1.0 / closest - 1.0) * 100 << " % above the highest of " << runs.size()
      << " peaks: it pads what the export holds";
  return runs;
}

class ExportMemoryBound : public ::testing::TestWithParam<Case> {};

TEST_P(ExportMemoryBound, PeakStaysWithinThePlanAndThePlanCloseAboveIt) {
  const Case& c = GetParam();
  const Kind& kind = kind_named(c.kind);
  if (!fs::exists(real_models() + "/face_detection.onnx")) GTEST_SKIP() << "the set-up's models are missing";
  if (photo_of(kind).empty()) GTEST_SKIP() << kind.source << " is missing";
  for (const Measured& m : measure_against_plan(c)) EXPECT_EQ(m.banded, std::string(c.road) == "banded");
}

// Every kind with each look on both roads; the every-adjustment look's
// families one at a time on the portrait's whole road, where each counts
// on its own in the plan.
std::vector<Case> all_cases() {
  std::vector<Case> out;
  for (const char* kind : {"jpeg24", "group24", "png24", "cr2", "jpeg45"})
    for (const char* look : {"usual", "blemish", "every"})
      for (const char* road : {"whole", "banded"}) out.push_back({kind, look, road});
  for (const char* look : {"face", "body", "skin", "colour"}) out.push_back({"jpeg24", look, "whole"});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Photos, ExportMemoryBound, ::testing::ValuesIn(all_cases()), case_name);

// A 100-megapixel photo under the program's budget: it keeps to it, or the
// plan says in its own words why it cannot.
class HundredMegapixels : public ::testing::TestWithParam<Case> {};

TEST_P(HundredMegapixels, KeepsToTheBudgetOrSaysWhy) {
  const Case& c = GetParam();
  if (!fs::exists(real_models() + "/face_detection.onnx")) GTEST_SKIP() << "the set-up's models are missing";
  if (photo_of(kind_named(c.kind)).empty()) GTEST_SKIP() << kind_named(c.kind).source << " is missing";
  for (const Measured& m : measure_against_plan(c)) {
    EXPECT_TRUE(m.banded);
    if (!m.over_budget) {
      EXPECT_LE(m.peak_mib, m.budget_mib) << "over the budget, and the plan did not say why";
    }
  }
}

// Five faces at 100 megapixels with every adjustment cannot keep to the
// budget (their crops and warp fields alone take 1144 MiB, and computing the
// largest face's field holds more): the plan says so, and still bounds it.
INSTANTIATE_TEST_SUITE_P(Photos, HundredMegapixels,
                         ::testing::Values(Case{"jpeg100", "usual", "budget"}, Case{"jpeg100", "blemish", "budget"},
                                           Case{"raw100", "usual", "budget"}, Case{"jpeg100", "every", "budget"}),
                         case_name);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (const char* child = std::getenv(zv::kChildVariable)) {
    std::istringstream words(child);
    std::string kind, look, road, out;
    words >> kind >> look >> road >> out;
    return zv::run_child(kind, look, road, out);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  zv::testing_support::armExitWatchdog();
  return failed;
}
