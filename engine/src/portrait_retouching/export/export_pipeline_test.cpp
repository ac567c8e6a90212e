// The export from a photo file to the written file, on the CPU: which stages
// ran, the analyses asked for, sizes, errors, and the operation's reply
// through the dispatcher.
#include "portrait_retouching/export/export_pipeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <limits>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/resample.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/export/export_test_support.hpp"
#include "portrait_retouching/face_inference/testing/counted_blemish_search.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"

namespace zv::retouch_export {
namespace {

namespace ti = testing_image;
namespace fs = std::filesystem;

std::string pipeline_dir() { return ti::temp_dir("export_pipeline"); }

// The width and height are those stored in the file, before the orientation is applied: 600x400
// with orientation 6 is read as 400x600.
std::string source_jpeg(const std::string& name, uint32_t w, uint32_t h, uint16_t orientation = 1) {
  const std::string path = pipeline_dir() + "/" + name;
  ti::write_file(path, ti::with_orientation(ti::make_jpeg(ti::pattern(w, h)), orientation));
  return path;
}

class ExportPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::testing::reset_gpu_context_slot();  // the CPU road; the GPU chain has its own tests
    // Loaded anew for each test and removed after it, because one test below takes models away to
    // provoke errors.
    testing::load_export_models(true);
  }
  void TearDown() override { testing::remove_export_models(); }
};

// Gives nothing for a stage the export never recorded, so comparing with an expected outcome then
// fails instead of passing by accident.
std::optional<StageOutcome> outcome(const ExportOutcome& o, std::string_view name) {
  for (const StageRecord& r : o.stages)
    if (r.name == name) return r.outcome;
  return std::nullopt;
}

// With untouched parameters no analysis is needed, yet the colour stage still runs and a file is
// written. The log is checked as well as the record: the needs line must name the analyses
// skipped, and no detection line may appear.
TEST_F(ExportPipeline, DefaultsSkipEveryAnalysisAndWriteTheGradedPhoto) {
  log::testing::ScopedCapture capture;
  ExportRequest request;
  request.source_path = source_jpeg("plain.jpg", 64, 48);
  request.output_path = pipeline_dir() + "/plain_out.jpg";
  auto done = export_retouched_image(request);
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_EQ(done->final_path, request.output_path);
  EXPECT_TRUE(capture.contains(
      "[cache/export] 推理需求: 跳过 人脸检测、106关键点、人脸解析、头发解析、皮肤分割、RTMPose、全身祛瑕疵预计算"));
  EXPECT_TRUE(capture.contains("[export] GPU 驻留链跳过: GPU 不可用"));
  EXPECT_FALSE(capture.contains("[cache/export] 人脸检测: "));
  EXPECT_FALSE(capture.contains("尚未接入"));
  // Each timing line must appear exactly once, so a step run twice fails here just as a step left
  // out does.
  for (const char* line : {"[perf] 导出-读图: ", "[perf] 导出-推理缓存(流式人脸): ", "[pipeline/export] 完成: ",
                           "[perf] 导出-管线执行: ", "[perf] 导出-裁剪: ", "[perf] 导出-编码: ", "[perf] 导出-总耗时: "})
    EXPECT_EQ(capture.count(line), 1u) << line;
  EXPECT_EQ(outcome(*done, kStageColor), StageOutcome::Ran);
  EXPECT_EQ(outcome(*done, kStageFaceDetection), StageOutcome::NotNeeded);
  // A neutral panel: the written photo is the source within JPEG error.
  auto in = image_utils::open_image(request.source_path);
  auto out = image_utils::open_image(request.output_path);
  ASSERT_TRUE(in.ok() && out.ok());
  ASSERT_EQ(out->width, 64u);
  int worst = 0;
  // Takes the largest difference of any channel byte, not an average, so one damaged spot is
  // enough to fail: 120 against 126 passes, 120 against 127 does not.
  for (size_t i = 0; i < in->bytes.size(); ++i) worst = std::max(worst, std::abs(int(in->bytes[i]) - int(out->bytes[i])));
  EXPECT_LE(worst, 6);
}

// Each case sets a few sliders and compares the record with the stages those sliders should wake.
// Skin values leave stage A unneeded, for instance, while blemish removal runs it and leaves the
// teeth alone.
TEST_F(ExportPipeline, TheRecordSaysWhichStagesRanAndOnlyTheWarpPassesThrough) {
  struct Case {
    const char* name;
    void (*set)(bridge::PortraitRetouchParams&);
    // Stages not listed here are not checked, so a case names just those that matter to it.
    std::vector<std::pair<const char*, StageOutcome>> expect;
  } cases[] = {
      {"colour only", [](bridge::PortraitRetouchParams& p) { p.exposure = 0.5f; },
       {{kStageFaceDetection, StageOutcome::NotNeeded}, {kStagePrecompute, StageOutcome::NotNeeded},
        {kStageA, StageOutcome::NotNeeded}, {kStageWarp, StageOutcome::NotNeeded},
        {kStageSkinB, StageOutcome::NotNeeded}, {kStageColor, StageOutcome::Ran}}},
      {"blemishes and slimming",
       [](bridge::PortraitRetouchParams& p) { p.flawRemovalDegree = 0.5f, p.faceSlimmingDegree = 0.4f; },
       {{kStageFaceDetection, StageOutcome::Ran}, {kStagePrecompute, StageOutcome::Ran},
        {kStageA, StageOutcome::Ran}, {kStageWarp, StageOutcome::Ran},
        {kStageTeeth, StageOutcome::NotNeeded}, {kStageColor, StageOutcome::Ran}}},
      {"skin, teeth and eyes",
       [](bridge::PortraitRetouchParams& p) {
         p.skinWhiteningDegree = 0.3f, p.skinClarityDegree = 0.2f, p.teethWhiteningDegree = 0.5f;
         p.eyeBrighteningDegree = 0.5f;
       },
       {{kStageFaceDetection, StageOutcome::Ran}, {kStagePrecompute, StageOutcome::Ran},
        {kStageA, StageOutcome::NotNeeded}, {kStageClarity, StageOutcome::Ran}, {kStageSkinB, StageOutcome::Ran},
        {kStageTeeth, StageOutcome::Ran}, {kStageEyes, StageOutcome::Ran}, {kStageColor, StageOutcome::Ran}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::ScopedCapture capture;
    ExportRequest request;
    request.source_path = source_jpeg("stages.jpg", 96, 64);
    request.output_path = pipeline_dir() + "/stages_out.png";
    c.set(request.params);
    auto done = export_retouched_image(request);
    ASSERT_TRUE(done.ok()) << done.message();
    for (const auto& [stage, expected] : c.expect) EXPECT_EQ(outcome(*done, stage), expected) << stage;
    // Counted from the record and compared with the log, so the two must agree: a stage marked as
    // passed through without its log line fails, and so does a line without such a stage.
    size_t passed = 0;
    for (const StageRecord& r : done->stages) passed += r.outcome == StageOutcome::PassedThrough;
    EXPECT_EQ(capture.count("尚未接入，原样通过"), passed);
  }
}

// The stored 600x400 is turned to 400x600 before the limit applies. A limit of 200 then scales by
// a third, giving 200 for the height and 133.3, rounded to 133, for the width. Limiting before the
// turn would give 200x133. A limit of 0 or one above 600 leaves the size alone.
TEST_F(ExportPipeline, LongSideLimitTurnsFirstAndNeverEnlarges) {
  const std::string turned = source_jpeg("turned.jpg", 600, 400, 6);
  struct Case {
    uint32_t limit;
    uint32_t w, h;
    bool scale_line;
  } cases[] = {{200, 133, 200, true}, {0, 400, 600, false}, {5000, 400, 600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    log::testing::ScopedCapture capture;
    ExportRequest request;
    request.source_path = turned;
    request.output_path = pipeline_dir() + "/turned_out.jpg";
    request.max_long_side = c.limit;
    ASSERT_TRUE(export_retouched_image(request).ok());
    auto size = image_utils::image_dimensions(request.output_path);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->first, c.w);
    EXPECT_EQ(size->second, c.h);
    // Checked in both directions: the line must be there when the photo was reduced and absent
    // when it was not.
    EXPECT_EQ(capture.contains("导出缩放: 400x600 -> 133x200"), c.scale_line);
  }
}

// A thumbnail (a quarter of the photo's side or less, decoded at a reduced
// scale) has the look of the photo exported whole and then reduced, turned
// as the camera stored it: near it, and far from the ungraded photo.
TEST_F(ExportPipeline, AThumbnailHasTheLookOfTheWholeExportReduced) {
  // Orientation 6 makes this 1600x2400, so the limit of 300 below is an eighth of the long side
  // and the thumbnail comes out at 200x300.
  const std::string photo = source_jpeg("thumb_source.jpg", 2400, 1600, 6);
  bridge::PortraitRetouchParams look;
  look.exposure = 0.5f, look.contrast = 0.3f, look.colorSaturation = 0.3f, look.globalTemperature = 0.3f;
  // Uses EXPECT and an empty image on failure because ASSERT returns without a value and cannot
  // stand in a lambda that returns one. The size checks after the calls then stop the test.
  const auto exported = [&](uint32_t limit, const bridge::PortraitRetouchParams& params, const std::string& name) {
    ExportRequest request;
    request.source_path = photo;
    request.output_path = pipeline_dir() + "/" + name;
    request.params = params;
    request.max_long_side = limit;
    EXPECT_TRUE(export_retouched_image(request).ok()) << name;
    auto out = image_utils::open_image(request.output_path);
    EXPECT_TRUE(out.ok()) << name;
    return out.ok() ? Rgb8Image{out->width, out->height, std::move(out->bytes)} : Rgb8Image{};
  };
  const Rgb8Image thumb = exported(300, look, "thumb.jpg");
  ASSERT_EQ(thumb.width, 200u);
  ASSERT_EQ(thumb.height, 300u);
  // Brings a whole export to the thumbnail's size so that the two can be compared byte by byte.
  const auto reduced = [&](const Rgb8Image& whole) {
    return image_utils::resize(whole, thumb.width, thumb.height, image_utils::ResizeFilter::Lanczos3);
  };
  const Rgb8Image graded = reduced(exported(0, look, "thumb_whole.jpg"));
  const Rgb8Image plain = reduced(exported(0, {}, "thumb_plain.jpg"));
  ASSERT_EQ(graded.data.size(), thumb.data.size());
  ASSERT_EQ(plain.data.size(), thumb.data.size());
  const auto mean_difference = [&](const Rgb8Image& other) {
    double sum = 0;
    for (size_t i = 0; i < thumb.data.size(); ++i) sum += std::abs(int(thumb.data[i]) - int(other.data[i]));
    return sum / double(thumb.data.size());
  };
  // The two limits belong together. Nearness to the graded photo alone would also hold for a look
  // too weak to see; the distance from the plain photo shows that the sliders really change the
  // picture and that the thumbnail received them.
  EXPECT_LT(mean_difference(graded), 1.0);
  EXPECT_GT(mean_difference(plain), 15.0);
}

// A thumbnail's faces and body get no blemish search (a blemish is under a
// pixel there); the same photo exported larger searches them.
TEST_F(ExportPipeline, AThumbnailSearchesNoBlemishesALargerExportDoes) {
  const auto portrait = face_inference_testing::astronaut_with_stand_in_face();
  if (!portrait) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  const std::string photo = pipeline_dir() + "/thumb_blemishes.jpg";
  ti::write_file(photo, ti::make_jpeg(*portrait, 95));
  // The test counts searches and does not look at the retouched pixels, so both ids can load the
  // same model file.
  for (const char* id : {"flaw_detection", "flaw_inpainting"})
    ASSERT_TRUE(api::load_model(id, inference_testing::model_path("double.onnx"), "").ok()) << id;
  // The destructor removes both models however the test is left from here on, a failed ASSERT
  // included, so that later tests do not find them loaded.
  struct Unload {
    ~Unload() {
      for (const char* id : {"flaw_detection", "flaw_inpainting"}) {
        model_registry::remove_model_handle(id);
        model_registry::remove_session_slot(id);
      }
    }
  } unload;
  face_inference_testing::CountedBlemishSearch counted;
  // 320 is the last limit without a search, 321 the first with one, and 0 exports at full size. A
  // limit never enlarges, so the photo's long side must itself be above 320 for the last two to
  // hold.
  for (const uint32_t limit : {kThumbnailLongSide, kThumbnailLongSide + 1, 0u}) {
    SCOPED_TRACE(limit);
    counted.reset();
    ExportRequest request;
    request.source_path = photo;
    request.output_path = pipeline_dir() + "/thumb_blemishes_out.jpg";
    request.params.flawRemovalDegree = 1.0f;
    request.max_long_side = limit;
    auto done = export_retouched_image(request);
    ASSERT_TRUE(done.ok()) << done.message();
    // Stage A must run for the thumbnail too; otherwise a count of zero searches could simply mean
    // that the stage was skipped.
    EXPECT_EQ(outcome(*done, kStageA), StageOutcome::Ran);
    if (limit == kThumbnailLongSide) {
      EXPECT_EQ(counted.searches(), 0);
    } else {
      EXPECT_GE(counted.searches(), 1);  // the face's own at least
    }
  }
}

// Each case takes away one thing the export needs. The first sets no slider at all and still
// fails, because the models are checked before the needs are worked out; the last has its models
// and fails on reading the photo.
TEST_F(ExportPipeline, MissingModelsAndUnreadablePhotosEndTheExportWithoutAFile) {
  const std::string photo = source_jpeg("errors.jpg", 32, 32);
  struct Case {
    const char* name;
    std::string source;
    bool generator, detector, skin;
    float eyes, whitening;
    std::string error_start;
  } cases[] = {
      {"no generator", photo, false, false, true, 0, 0, "portrait_generator 未加载"},
      {"faces needed, no detector", photo, true, false, true, 0.5f, 0, "人脸检测模型未加载"},
      {"skin values, no skin model", photo, true, true, false, 0, 0.5f, "无 skin_mask"},
      {"missing photo", pipeline_dir() + "/absent.jpg", true, true, true, 0, 0, "无法"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what SetUp or the previous case loaded, so a case has just the models its flags ask
    // for.
    testing::remove_export_models();
    if (c.generator) testing::load_export_models(c.detector, c.skin);
    ExportRequest request;
    request.source_path = c.source;
    request.output_path = pipeline_dir() + "/never_written.jpg";
    request.params.eyeBrighteningDegree = c.eyes;
    request.params.skinWhiteningDegree = c.whitening;
    // A file left from an earlier run would make the check for no output fail wrongly.
    fs::remove(request.output_path);
    auto done = export_retouched_image(request);
    ASSERT_FALSE(done.ok());
    // Compares the start of the message only, as details may follow it.
    EXPECT_EQ(done.message().rfind(c.error_start, 0), 0u) << done.message();
    EXPECT_FALSE(fs::exists(request.output_path));
  }
}

TEST_F(ExportPipeline, ACropThatFramesNothingIsRefusedBeforeAnyWork) {
  const std::string photo = source_jpeg("crop_refused.jpg", 32, 24);
  // NaN needs cases of its own: every ordered comparison with it is false, so a check such as
  // right <= left would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    ExportCrop crop;
  } cases[] = {
      {"NaN left", {nan, 0, 1, 1}},
      {"NaN angle", {0, 0, 1, 1, nan}},
      {"infinite bottom", {0, 0, 1, inf}},
      {"right left of left", {0.6, 0, 0.4, 1}},
      {"no height", {0, 0.5, 1, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRequest request;
    request.source_path = photo;
    request.output_path = pipeline_dir() + "/crop_refused_out.jpg";
    request.crop = c.crop;
    fs::remove(request.output_path);
    // Opened anew for each case, so the count of read lines below covers this one export.
    log::testing::ScopedCapture capture;
    auto done = export_retouched_image(request);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.message().rfind("裁剪参数无效: left=", 0), 0u) << done.message();
    EXPECT_FALSE(fs::exists(request.output_path));
    EXPECT_EQ(capture.count("[perf] 导出-读图"), 0u);  // refused before the photo is read
  }

  // The same photo with a valid crop goes through, which shows that the refusals above came from
  // the crops and not from the source.
  ExportRequest sound;
  sound.source_path = photo;
  sound.output_path = pipeline_dir() + "/crop_sound_out.jpg";
  sound.crop = {0.25, 0, 0.75, 1};
  auto done = export_retouched_image(sound);
  ASSERT_TRUE(done.ok()) << done.message();
  // A quarter to three quarters of 32 columns is 8 to 24, so 16 wide; the height keeps all 24
  // rows.
  EXPECT_EQ(*image_utils::image_dimensions(done->final_path), std::make_pair(16u, 24u));
}

// The two differ in size, values, orientation and output format, so a picture or size taken from
// the other export would show in the dimensions checked at the end.
TEST_F(ExportPipeline, TwoExportsAtOnceWriteIndependentFiles) {
  ExportRequest a, b;
  a.source_path = source_jpeg("first.jpg", 120, 80);
  a.output_path = pipeline_dir() + "/first_out.jpg";
  a.params.exposure = 0.4f;
  b.source_path = source_jpeg("second.jpg", 50, 90, 8);
  b.output_path = pipeline_dir() + "/second_out.png";
  b.params.lensVignette = -0.5f;
  // The async policy gives each export a thread of its own; the default one may put the work off
  // until get(), and the two would then run one after the other.
  auto first = std::async(std::launch::async, [&] { return export_retouched_image(a); });
  auto second = std::async(std::launch::async, [&] { return export_retouched_image(b); });
  const auto ra = first.get(), rb = second.get();
  ASSERT_TRUE(ra.ok()) << ra.message();
  ASSERT_TRUE(rb.ok()) << rb.message();
  auto sa = image_utils::image_dimensions(a.output_path), sb = image_utils::image_dimensions(b.output_path);
  ASSERT_TRUE(sa.ok() && sb.ok());
  EXPECT_EQ(*sa, std::make_pair(120u, 80u));
  EXPECT_EQ(*sb, std::make_pair(90u, 50u));  // orientation 8 turns it
}

}  // namespace
}  // namespace zv::retouch_export
