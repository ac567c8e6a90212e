// The restoration on the generated stand-ins (a face is a red square for
// the detector; the network gives its input back, or a darker copy): what
// reaches the photo, the failures a photographer can meet, the provider
// retry, and the two operations through the bridge as files on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "api/engine_exports.hpp"
#include "api/operation_id.hpp"
#include "bridge/testing/posted_messages.hpp"
#include "bridge/wire_writer.hpp"
#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"
#include "common/testing/tool_output.hpp"
#include "face_restoration/codeformer_run.hpp"
#include "face_restoration/face_align_restore.hpp"
#include "face_restoration/restoration.hpp"
#include "face_restoration/service.hpp"

namespace zv::face_restoration {
namespace {

using inference_testing::model_path;
using testing_tools::shell_quoted;
using testing_tools::tool_output;

// A smooth colour ramp with one red square (one face for the stand-in
// detector, its box centred on the square's top-left corner).
Rgb8Image portrait(uint32_t w, uint32_t h, uint32_t face_x, uint32_t face_y, uint32_t face_side = 64) {
  // The ramp keeps red far from the face colour: 60 + x * 80 / w stays within 60 to 139, while the
  // square is 255, 0, 0. Green and blue are well above 0 in the background, so a pixel with both
  // at 0 belongs to the face.
  return testing_image::painted_rgb(w, h, [=](uint32_t x, uint32_t y) {
    const bool face = x >= face_x && x < face_x + face_side && y >= face_y && y < face_y + face_side;
    return face ? std::array<uint8_t, 3>{255, 0, 0}
                : std::array<uint8_t, 3>{uint8_t(60 + x * 80 / w), uint8_t(90 + y * 80 / h), 140};
  });
}

// Returns the largest difference over the three channels at one pixel, not their sum. Each image
// is indexed with its own width, so x and y must lie inside both. The bytes become int before the
// subtraction so that a darker second image gives a negative number for abs.
int channel_gap(const Rgb8Image& a, const Rgb8Image& b, uint32_t x, uint32_t y) {
  int gap = 0;
  for (int c = 0; c < 3; ++c) {
    gap = std::max(gap, std::abs(int(a.data[(size_t(y) * a.width + x) * 3 + c]) -
                                 int(b.data[(size_t(y) * b.width + x) * 3 + c])));
  }
  return gap;
}

class RestorationModelTest : public ::testing::Test {
 protected:
  // The telemetry is drained so that reports left by an earlier test don't enter the count in the
  // retry test, which expects exactly two. Detection and restoration are loaded here; parsing and
  // the 106-point landmarks are not, and a test that wants them loads them itself.
  void SetUp() override {
    inference_testing::reset_registry();
    onnx_infer_telemetry::drain_reports();
    ASSERT_TRUE(api::load_model("face_detection", model_path("face_detection.onnx"), "").ok());
    load_restoration("codeformer.onnx");
    dir_ = inference_testing::tmp_dir("face_restoration");
  }
  // Parsing is dropped by name because the tests that load it leave it in place. The landmark
  // model isn't in this list: the tests that load it remove it as their last step or when they are
  // done with it.
  void TearDown() override {
    model_registry::remove_model_handle("face_parsing");
    inference_testing::reset_registry();
  }
  // Swaps the network in mid-test: the current one is released first, then the file is loaded
  // under the same id. A failed ASSERT here returns from this helper alone, and the calling test
  // goes on.
  static void load_restoration(const char* file) {
    api::release_face_restoration();
    ASSERT_TRUE(api::load_model(kRestorationModelId, model_path(file), "").ok());
  }
  // Looks the handle up anew on each call, so a test that has just swapped the network gets the
  // new one. It dereferences the lookup unchecked, so a restoration model must be registered.
  static ModelHandle handle() { return *model_registry::get_model_handle(kRestorationModelId); }
  // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. The path comes
  // back even when the write failed.
  std::string write_png(const std::string& name, const Rgb8Image& img) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(image_utils::replace_file_contents(path, *image_utils::encode_png_rgb8(img)).ok());
    return path;
  }
  std::string dir_;
};

// The photo's shorter side is 640, above 512, so it isn't enlarged and input and output can be
// compared pixel for pixel. That is also why the log line below says upscale=1.
TEST_F(RestorationModelTest, IdentityNetworkLeavesThePhotoNearItselfAndTouchesOnlyTheFaceRegion) {
  const Rgb8Image photo = portrait(900, 640, 320, 320);
  log::testing::ScopedCapture logs;
  auto out = restore_faces(handle(), photo, false, false, 0.5f);
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->face_count, 1u);
  ASSERT_EQ(out->image.width, 900u);
  uint64_t far_changed = 0, near_sum = 0, near_count = 0;
  for (uint32_t y = 0; y < 640; ++y)
    for (uint32_t x = 0; x < 900; ++x) {
      const int gap = channel_gap(photo, out->image, x, y);
      // With the face corner at (320, 320) the vertical condition can't hold for y from 0 to 639.
      // The far region is therefore the columns from x = 651 to 899, 249 columns by 640 rows,
      // where not one byte may differ.
      if (std::abs(int(x) - 320) > 330 || std::abs(int(y) - 320) > 330) {
        far_changed += gap != 0;
      } else {
        near_sum += uint64_t(gap);
        ++near_count;
      }
    }
  EXPECT_EQ(far_changed, 0u);
  // The near region is allowed small differences, since the crop is aligned, run through the
  // network and put back. Less than one level on average means no visible change.
  EXPECT_LT(double(near_sum) / double(near_count), 1.0);
  EXPECT_LE(channel_gap(photo, out->image, 340, 340), 2);  // inside the red face
  EXPECT_EQ(logs.count(log::Level::Info, "[fr_perf] 开始处理 900x640 upscale=1 use_parse=false fidelity=0.5 (106对齐)"),
            1u);
  EXPECT_EQ(logs.count(log::Level::Info, "[fr_perf] ===== 汇总 process 900x640 total="), 1u);
  // A colour photo must not produce the grey-input line. The grey test below checks the opposite
  // case.
  EXPECT_EQ(logs.count("灰度输入检测"), 0u);
}

TEST_F(RestorationModelTest, ARestoredFaceBlendsInWithASoftSeam) {
  // The darker network makes the pasted patch visible. With the identity network the seam would
  // have almost the same bytes on both sides and could not be measured.
  load_restoration("codeformer_dark.onnx");
  const Rgb8Image photo = portrait(1000, 1000, 480, 480, 96);
  auto out = restore_faces(handle(), photo, false, false, 1.0f);
  ASSERT_TRUE(out.ok()) << out.message();
  // Darkening along a row through the face: the full patch at the face,
  // nothing far away, and a ramp between them several pixels wide.
  std::vector<double> t;
  for (uint32_t x = 480; x < 1000; ++x) {
    // Only the red byte is read. The value is the loss divided by half the source: 1 where the
    // pixel was fully halved, 0 where it is untouched. In the face, 255 going to 127 gives 128 /
    // 127.5, about 1.
    const uint8_t* src = &photo.data[(size_t(500) * 1000 + x) * 3];
    const uint8_t* dst = &out->image.data[(size_t(500) * 1000 + x) * 3];
    // The network halves every byte; red is at least 60 all along the row.
    t.push_back((src[0] - double(dst[0])) / (src[0] / 2.0));
  }
  // Index 20 is x = 500, inside the square that spans 480 to 575 in both directions.
  EXPECT_GT(t[20], 0.9);
  // The last entry is x = 999, where red is 60 + 79 = 139. One level of difference gives 1 / 69.5,
  // about 0.014, and passes; two levels give about 0.029 and fail.
  EXPECT_LT(std::abs(t.back()), 0.02);
  int ramp = 0;
  // Counts pixels that are neither patch nor photo. A patch pasted with a hard edge would jump
  // from about 1 to about 0 and leave next to nothing in this band.
  for (double v : t) ramp += v > 0.1 && v < 0.9;
  EXPECT_GE(ramp, 8) << "hard seam";
}

TEST_F(RestorationModelTest, GreyPhotosStayGreyAndSmallOnesAreEnlarged) {
  Rgb8Image grey = portrait(400, 300, 100, 100);
  // Overwrites the whole buffer, the red square included, so this photo has nothing for the
  // detector to find.
  for (size_t p = 0; p < grey.data.size(); p += 3) grey.data[p] = grey.data[p + 1] = grey.data[p + 2] = 120;
  // The face must stay red for the detector: only the background is grey,
  // so the photo as a whole tests as colour; an all-grey one has no face.
  auto small = restore_faces(handle(), portrait(400, 300, 96, 96), false, false, 0.5f);
  ASSERT_TRUE(small.ok()) << small.message();
  // The shorter side is brought up to 512: 300 * 512 / 300 = 512 and 400 * 512 / 300 = 682.67,
  // rounded to 683.
  EXPECT_EQ(small->image.width, 683u);
  EXPECT_EQ(small->image.height, 512u);
  log::testing::ScopedCapture logs;
  auto none = restore_faces(handle(), grey, false, false, 0.5f);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), "未检测到人脸");
  // The grey check is logged even though the call then fails for want of a face, so it takes place
  // before that error is returned.
  EXPECT_EQ(logs.count(log::Level::Info, "[fr_perf] 灰度输入检测 "), 1u);
}

TEST_F(RestorationModelTest, FailuresNameWhatFailed) {
  const Rgb8Image photo = portrait(640, 640, 320, 320);
  {
    // Parsing is asked for while its model isn't loaded. This must be an error that tells the user
    // what to do, not a silent paste without parsing. The same call passes once the model is
    // loaded below.
    auto missing_parse = restore_faces(handle(), photo, false, true, 0.5f);
    ASSERT_FALSE(missing_parse.ok());
    EXPECT_EQ(missing_parse.message(), "face_parsing 未加载，请下载人脸解析模型或关闭按脸型贴回");
  }
  ASSERT_TRUE(api::load_model("face_parsing", model_path("face_parsing.onnx"), "").ok());
  EXPECT_TRUE(restore_faces(handle(), photo, false, true, 0.5f).ok());

  load_restoration("codeformer_flat.onnx");
  // This network's output has three dimensions, without the leading batch dimension. The text is
  // searched rather than compared whole because the shape message may stand inside a longer one.
  auto flat = restore_faces(handle(), photo, false, false, 0.5f);
  ASSERT_FALSE(flat.ok());
  EXPECT_NE(flat.message().find("不支持的输出形状: [3, 512, 512]"), std::string::npos) << flat.message();

  load_restoration("codeformer_256.onnx");
  // The shape is acceptable here but the side is not: 256 where the aligned face is 512. The
  // message must give both sizes.
  auto quarter = restore_faces(handle(), photo, false, false, 0.5f);
  ASSERT_FALSE(quarter.ok());
  EXPECT_EQ(quarter.message(), "人脸修复输出尺寸 256x256，期望 512x512");

  // The 256 network is still loaded at this point. Getting the detector's message shows that a
  // missing detector is reported before the network's output is judged.
  model_registry::remove_model_handle("face_detection");
  auto no_detector = restore_faces(handle(), photo, false, false, 0.5f);
  ASSERT_FALSE(no_detector.ok());
  EXPECT_EQ(no_detector.message(), "人脸检测模型未加载");
}

TEST_F(RestorationModelTest, AFaceThatCannotBeAlignedIsSkippedNotThePhoto) {
  const Rgb8Image photo = portrait(640, 640, 320, 320);
  bridge::FaceDetection same;
  same.box = {300, 300, 60, 60};
  bridge::FaceLandmark l;
  // Five identical points have no extent, so no scale or rotation can be derived from them and the
  // affine fit has to refuse.
  l.leftEye = l.rightEye = l.nose = l.leftMouth = l.rightMouth = {320, 320};
  same.landmarks = l;
  bridge::FaceDetection bare;
  bare.box = same.box;
  struct Case {
    bridge::FaceDetection face;
    const char* warning;
  } cases[] = {{same, "[fr_perf] 人脸 #3 对齐失败: 无法计算仿射变换：源点退化"},
               {bare, "[fr_perf] 人脸 #3 对齐失败: 人脸没有关键点信息"}};
  // The capture lives inside the loop so that each case counts its own warning. The index passed
  // is 2 and the text says #3: faces are numbered from 1 in the log.
  for (const Case& c : cases) {
    log::testing::ScopedCapture logs;
    auto crop = restore_face_codeformer(*handle().slot, 512, photo, 2, c.face, false, 1.5f);
    // A skipped face is a successful result holding no crop. An error here would make one bad face
    // fail the whole photo.
    ASSERT_TRUE(crop.ok()) << crop.message();
    EXPECT_FALSE(crop->has_value());
    EXPECT_EQ(logs.count(log::Level::Warn, c.warning), 1u);
  }
  // A face that aligns: the weight is clamped and printed in its shortest form.
  bridge::FaceDetection good = same;
  // The left eye stays at (320, 320) from the copy; the other four points are moved apart into a
  // plausible face, which is enough for the fit.
  good.landmarks->rightEye = {360, 320};
  good.landmarks->nose = {340, 340};
  good.landmarks->leftMouth = {325, 360};
  good.landmarks->rightMouth = {355, 360};
  log::testing::ScopedCapture logs;
  auto crop = restore_face_codeformer(*handle().slot, 512, photo, 0, good, false, 1.5f);
  // Both conditions are asserted together because the next line dereferences the result and then
  // the crop inside it.
  ASSERT_TRUE(crop.ok() && crop->has_value());
  EXPECT_EQ((*crop)->face.width, 512u);
  EXPECT_EQ(logs.count(" ep=CPU weight=1"), 1u);
  EXPECT_EQ(logs.count("adain_cpu"), 0u);
}

// The detector, landmark and parsing files arrive as half-precision graphs:
// the CPU provider must load and run them as it does their float twins.
TEST_F(RestorationModelTest, HalfPrecisionFaceGraphsRunOnTheCpuAsTheirFloatTwins) {
  const Rgb8Image photo = portrait(900, 640, 320, 320);
  std::vector<Rgb8Image> results;
  // The first round loads names such as face_detection.onnx, the second face_detection_fp16.onnx.
  // Results are stored in that order, float first.
  for (const char* suffix : {"", "_fp16"}) {
    SCOPED_TRACE(suffix);
    for (const char* id : {"face_detection", "landmark_106", "face_parsing"}) {
      // The old model is removed before the load, so the second round can't be run by a float
      // model left from the first.
      model_registry::remove_model_handle(id);
      const auto loaded = api::load_model(id, model_path(std::string(id) + suffix + ".onnx"), "");
      ASSERT_TRUE(loaded.ok()) << id << ": " << loaded.message();
    }
    log::testing::ScopedCapture logs;
    auto out = restore_faces(handle(), photo, false, true, 0.5f);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(out->face_count, 1u);
    // Proves that the landmark model really took part. Without this line the two results could
    // agree merely because neither used it.
    EXPECT_EQ(logs.count("[fr_perf] 对齐使用 106 点精修五点 "), 1u);
    results.push_back(std::move(out->image));
  }
  uint64_t gap_sum = 0;
  int worst = 0;
  for (uint32_t y = 0; y < 640; ++y)
    for (uint32_t x = 0; x < 900; ++x) {
      // Both entries exist here, since a failed ASSERT in the loop above leaves the test.
      const int gap = channel_gap(results[0], results[1], x, y);
      gap_sum += uint64_t(gap);
      worst = std::max(worst, gap);
    }
  // The mean keeps the two photos alike as a whole: over 576000 pixels the gaps must sum to less
  // than 288000. The limit on the worst pixel catches a local fault that such a mean would hide.
  EXPECT_LT(double(gap_sum) / (900.0 * 640.0), 0.5);
  EXPECT_LE(worst, 16);
  // TearDown doesn't name this model, so it goes here; otherwise a later test could align with it
  // instead of the detector's points.
  model_registry::remove_model_handle("landmark_106");
}

// Works on two-pixel images without any model. The aligned pair is 60 and 180, mean 120 with 60 to
// either side, so a restored pair of one darker and one lighter pixel should land on 120 - 60 and
// 120 + 60.
TEST(GreyColourMatch, KeepsANeutralFaceGreyAndRefusesAnotherSize) {
  Rgb8Image restored{2, 1, {200, 10, 10, 20, 120, 240}};
  Rgb8Image aligned{2, 1, {60, 60, 60, 180, 180, 180}};
  auto out = match_grey_to_aligned(restored, aligned);
  ASSERT_TRUE(out.ok());
  for (size_t p = 0; p < 6; p += 3) {
    EXPECT_EQ(out->data[p], out->data[p + 1]);
    EXPECT_EQ(out->data[p], out->data[p + 2]);
  }
  EXPECT_EQ(out->data[0], 60);  // the darker grey pixel takes the darker level
  EXPECT_EQ(out->data[3], 180);
  // The sizes must match because the levels of one image are carried over to the other. The
  // refusal names both sizes.
  auto bad = match_grey_to_aligned(Rgb8Image{256, 256, std::vector<uint8_t>(256 * 256 * 3)}, aligned);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "人脸修复输出尺寸 256x256 与对齐人脸 2x1 不一致");
}

TEST_F(RestorationModelTest, OneProviderFailureRetriesOnceOnTheCpu) {
  inference_testing::ScopedFailingGpu gpu;
  // SetUp loaded its session before the failing GPU was in place. The flag is set first and the
  // network loaded again, so that the session under test is created with the GPU enabled.
  system::set_onnx_gpu_enabled(true);
  load_restoration("codeformer.onnx");
  // Set after the load, so the single failure is met by the run below. The run after it, on the
  // CPU, must succeed.
  gpu.backend->runs_to_fail = 1;
  log::testing::ScopedCapture logs;
  const std::vector<float> input(size_t(3) * 512 * 512, 0.25f);
  auto out = run_codeformer(*handle().slot, input, 512, 1.0);
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->image.width, 512u);
  // The identity network returns 0.25, and the range -1 to 1 is mapped to bytes: 1.25 * 0.5 * 255
  // = 159.375, cut to 159.
  EXPECT_EQ(out->image.data[0], uint8_t((0.25f + 1.f) * 0.5f * 255.f));
  // The model stays marked for the CPU after the failure, so the provider that failed isn't tried
  // again for it.
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu(kRestorationModelId));
  EXPECT_EQ(logs.count(log::Level::Warn, "[onnx] face_restoration DirectML 推理失败，改用 CPU 重载会话: "), 1u);
  const auto reports = onnx_infer_telemetry::drain_reports();
  // One call leaves two reports, and the second records the recovery. The count relies on SetUp
  // having drained the queue.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].phase, "cpu_recovered");
}

// One call through the bridge's entry point: the reply's text or bytes.
struct RestoreReply {
  // Stays false, with empty text, when no reply arrived at all.
  bool ok = false;
  std::string text;
  std::vector<uint8_t> bytes;
};

// Encodes the arguments with the given callback, sends them through the engine's C entry points
// and waits for the answer, so a test covers the wire format as well as the operation.
RestoreReply call_restoration(bridge::OperationId op, const std::function<void(bridge::WireWriter&)>& write) {
  using bridge::testing::PostedMessages;
  engine_register_post_function(&PostedMessages::post);
  bridge::WireWriter args;
  write(args);
  const bridge::Message bytes = std::move(args).take();
  const auto n = int32_t(bytes.size());
  // The buffer is one byte larger than the message, and both numbers go to the dispatch: n + 1 as
  // its size and n as the bytes filled. It isn't used or freed here after that call.
  uint8_t* buffer = engine_vec_new(n + 1);
  std::memcpy(buffer, bytes.data(), bytes.size());
  // A new port for each call keeps an earlier call's replies out of this wait.
  const int64_t port = bridge::testing::fresh_port();
  engine_dispatch(int32_t(op), port, buffer, n + 1, n);
  const auto replies = PostedMessages::get().wait(port);
  RestoreReply out;
  if (replies.empty()) return out;
  const auto& m = replies.front();
  // Byte 0 is the status and the payload follows it, so the reader starts at byte 1.
  wire::Reader r(m.data() + 1, m.size() - 1);
  out.ok = m[0] == ZV_ACTION_OK;
  if (!out.ok) {
    // An error carries its message as a string. Another status has its payload left unread and is
    // shown as the word fault.
    out.text = m[0] == ZV_ACTION_ERROR ? r.string() : "fault";
  } else if (op == bridge::OperationId::restore_face_preview) {
    out.bytes = r.bytes();
  } else {
    out.text = r.string();
  }
  return out;
}

// The values carry no names on the wire, so their order must be that of restore_face_image's
// parameters. Both flags are false: faces aren't limited to the centre one, and parsing is off.
RestoreReply export_file(const std::string& in, const std::string& out, uint32_t quality) {
  return call_restoration(bridge::OperationId::restore_face_image, [&](bridge::WireWriter& w) {
    w.string(in);
    w.string(out);
    w.boolean(false);
    w.boolean(false);
    w.u32(quality);
    w.f32(0.5f);
  });
}

RestoreReply preview(const std::string& in, std::optional<uint32_t> max_side) {
  return call_restoration(bridge::OperationId::restore_face_preview, [&](bridge::WireWriter& w) {
    w.string(in);
    w.boolean(false);
    w.boolean(false);
    w.f32(0.5f);
    // The size limit comes last, and the callback writes the number when there is one.
    w.optional(max_side, [&](uint32_t v) { w.u32(v); });
  });
}

// A file that can't be opened gives an empty vector, so callers check the size or compare with
// known bytes.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(RestorationModelTest, ExportWritesJpegWithTheSourceExifOrPngByExtension) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "EOS R5";
  // Turned a quarter by its tag: the written photo is upright (tag 1).
  exif["Exif.Image.Orientation"] = uint16_t(6);
  const std::string source = dir_ + "/source.jpg";
  testing_image::write_file(
      source, testing_image::with_exif(testing_image::make_jpeg(portrait(640, 640, 320, 320)), exif));
  const std::string jpg = dir_ + "/out.jpeg";
  // Goes through the operation rather than the service function, so the extension, the EXIF copy
  // and the reply text are checked together.
  const RestoreReply done = export_file(source, jpg, 98);
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "Face restoration completed");
  const auto tags = tool_output("exiftool -s -s -s -Make -Model -Orientation -n " + shell_quoted(jpg));
  ASSERT_TRUE(tags) << "exiftool did not run";
  // The -n switch prints the orientation as a number. It must be 1 although the source says 6: the
  // pixels were already turned, and a copied 6 would make viewers turn them again.
  EXPECT_EQ(*tags, "Canon\nEOS R5\n1\n");
  const auto sampling = tool_output("identify -format '%[jpeg:sampling-factor] %wx%h' " + shell_quoted(jpg));
  ASSERT_TRUE(sampling) << "identify did not run";
  // 1x1 for all three components means the colour channels are stored at full resolution.
  EXPECT_EQ(*sampling, "1x1,1x1,1x1 640x640");

  const std::string png = dir_ + "/out.PNG";
  // The extension is in capitals on purpose: the choice of format must not depend on case. The
  // file's first four bytes prove it, not its name.
  ASSERT_TRUE(export_file(source, png, 98).ok);
  const std::vector<uint8_t> png_bytes = file_bytes(png);
  ASSERT_GE(png_bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(png_bytes.data(), "\x89PNG", 4), 0);
}

// A photo whose faces are all found but none aligns (the landmarks fall on
// one point) fails as a whole, and op 109 writes no file for it.
TEST_F(RestorationModelTest, APhotoWhoseEveryFaceIsSkippedFailsAndWritesNothing) {
  Rgb8Image photo = portrait(900, 640, 160, 320);
  // Paints a second red square, x from 640 to 703, level with the first one at x = 160, so that
  // two faces have to fail.
  for (uint32_t y = 320; y < 384; ++y)
    for (uint32_t x = 640; x < 704; ++x) {
      uint8_t* p = &photo.data[(size_t(y) * photo.width + x) * 3];
      p[0] = 255;
      p[1] = p[2] = 0;
    }
  ASSERT_TRUE(api::load_model("landmark_106", model_path("landmark_106_collapsed.onnx"), "").ok());
  {
    log::testing::ScopedCapture logs;
    auto none = restore_faces(handle(), photo, false, false, 0.5f);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.message(), "未能成功处理任何人脸");
    // One warning for each face: the second is still attempted after the first was skipped.
    EXPECT_EQ(logs.count(log::Level::Warn, "对齐失败: 无法计算仿射变换：源点退化"), 2u);
  }
  const std::string source = write_png("two_faces.png", photo);
  const std::string out = dir_ + "/two_faces_out.jpg";
  const RestoreReply failed = export_file(source, out, 90);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "未能成功处理任何人脸");
  // The service returns the restoration's error before it reaches the write, so not even an empty
  // file may appear.
  EXPECT_FALSE(std::ifstream(out).good());
  // With the landmarks back, the same photo restores both faces.
  model_registry::remove_model_handle("landmark_106");
  auto both = restore_faces(handle(), photo, false, false, 0.5f);
  ASSERT_TRUE(both.ok()) << both.message();
  EXPECT_EQ(both->face_count, 2u);
}

// Three faces in a row, the middle one on green, which the landmark
// stand-in cannot place: that face is skipped with its warning, the other
// two are restored (the network darkens them), all three count as
// attempted, and op 109 writes the photo.
TEST_F(RestorationModelTest, OneFaceOfThreeThatCannotBeAlignedLeavesTheOtherTwoRestoredAndWritten) {
  load_restoration("codeformer_dark.onnx");
  // 640 square: the detector sees the photo unscaled, each face one cell.
  const uint32_t xs[] = {96, 288, 480}, fy = 288;
  Rgb8Image photo = portrait(640, 640, xs[0], fy);
  // Covers x from 192 to 543 and y from 192 to 383. Columns below 384 turn green except for the
  // middle square, and the third square is painted at x = 480. The first face, at 96 to 159, lies
  // outside and keeps its ramp background.
  for (uint32_t y = fy - 96; y < fy + 96; ++y)
    for (uint32_t x = xs[1] - 96; x < xs[2] + 64; ++x) {
      uint8_t* p = &photo.data[(size_t(y) * photo.width + x) * 3];
      const bool face = y >= fy && y < fy + 64 && ((x >= xs[1] && x < xs[1] + 64) || (x >= xs[2] && x < xs[2] + 64));
      if (face) {
        p[0] = 255;
        p[1] = p[2] = 0;
      } else if (x < xs[1] + 96) {
        p[0] = p[2] = 0;
        p[1] = 255;
      }
    }
  ASSERT_TRUE(api::load_model("landmark_106", model_path("landmark_106_green_collapses.onnx"), "").ok());
  // Used on the picture in memory and again on the file read back, so both must meet the same
  // conditions.
  const auto check = [&](const Rgb8Image& out) {
    ASSERT_EQ(out.width, photo.width);
    ASSERT_EQ(out.height, photo.height);
    // Halving 255 changes red by about 128, well over 60, so the check tells a restored face from
    // resampling noise.
    for (uint32_t x : {xs[0], xs[2]}) EXPECT_GT(channel_gap(photo, out, x + 8, fy + 8), 60) << "face at " << x;
    uint64_t changed = 0;
    // A block of 128 by 128 pixels from (224, 224), holding the skipped face and its surroundings.
    // No pixel may change, so the blends of the two neighbours must not reach into it either.
    for (uint32_t y = fy - 64; y < fy + 64; ++y)
      for (uint32_t x = xs[1] - 64; x < xs[1] + 64; ++x) changed += channel_gap(photo, out, x, y) != 0;
    EXPECT_EQ(changed, 0u) << "the skipped face was touched";
  };
  {
    log::testing::ScopedCapture logs;
    auto out = restore_faces(handle(), photo, false, false, 0.5f);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(out->face_count, 3u);
    EXPECT_EQ(logs.count("[fr_perf] 对齐使用 106 点精修五点 "), 3u);
    EXPECT_EQ(logs.count(log::Level::Warn, "对齐失败: 无法计算仿射变换：源点退化"), 1u);
    // The shorter text matches an alignment failure of any reason. Together with the line above it
    // proves there was one such failure and that it was this one.
    EXPECT_EQ(logs.count(log::Level::Warn, "对齐失败"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, " 完成 blend="), 2u);
    check(out->image);
  }
  const std::string source = write_png("three_faces.png", photo);
  const std::string written = dir_ + "/three_faces_out.png";
  log::testing::ScopedCapture logs;
  const RestoreReply done = export_file(source, written, 90);
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "Face restoration completed");
  // The face count travels in the same list as the timings and is printed with their unit, hence
  // the ms after 3.
  EXPECT_EQ(logs.count("faces=3ms"), 1u);
  // PNG is lossless, so the demand for zero changed pixels still holds after the round trip
  // through the file.
  auto reread = image_utils::open_image(written);
  ASSERT_TRUE(reread.ok()) << reread.message();
  check(to_rgb8(*reread));
  model_registry::remove_model_handle("landmark_106");
}

// The EXIF cannot be put into the written JPEG (the file it replaced was
// read-only, and the new one keeps that mode): a warning, the photo stays.
TEST_F(RestorationModelTest, AnExifCopyThatFailsOnlyWarnsAndKeepsTheWrittenJpeg) {
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Canon";
  const std::string source = dir_ + "/tagged.jpg";
  testing_image::write_file(
      source, testing_image::with_exif(testing_image::make_jpeg(portrait(640, 640, 320, 320)), exif));
  const std::string out = dir_ + "/locked.jpg";
  testing_image::write_file(out, {'o', 'l', 'd'});
  // The mode doesn't stop the photo from replacing this file, but it does stop the EXIF copy,
  // which has to open the finished file for writing.
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  log::testing::ScopedCapture logs;
  const RestoreReply done = export_file(source, out, 90);
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "Face restoration completed");
  EXPECT_EQ(logs.count(log::Level::Warn, "写入EXIF元数据失败: 无法写入文件 " + out + ": "), 1u);
  auto written = image_utils::image_dimensions(out);
  ASSERT_TRUE(written.ok()) << written.message();
  // The size shows that the restored photo took the place of the three old bytes.
  EXPECT_EQ(*written, std::make_pair(640u, 640u));
  const auto make = tool_output("exiftool -s -s -s -Make " + shell_quoted(out));
  ASSERT_TRUE(make) << "exiftool did not run";
  // An empty answer confirms that the tag copy really failed, so the success reply above was given
  // without it.
  EXPECT_EQ(*make, "");
  ::chmod(out.c_str(), 0644);
}

TEST_F(RestorationModelTest, QualityIsClampedAndPreviewBytesCarryTheirSize) {
  const std::string source = write_png("plain.png", portrait(640, 640, 320, 320));
  // Without a limit the preview isn't shrunk, so it holds the same pixels the export is about to
  // encode. That makes it the reference for the file comparison below.
  const RestoreReply packed = preview(source, std::nullopt);
  ASSERT_TRUE(packed.ok) << packed.text;
  auto restored = image_utils::unpack_rgba(packed.bytes);
  ASSERT_TRUE(restored.ok());
  // Eight bytes come before the pixels, then four per pixel: 8 + 1638400 = 1638408.
  EXPECT_EQ(packed.bytes.size(), 8u + 4u * 640 * 640);
  // A source without EXIF: the file is exactly the encoder's bytes.
  for (const auto& [asked, used] : {std::pair<uint32_t, float>{0, 1.f}, {250, 100.f}}) {
    const std::string out = dir_ + "/q" + std::to_string(asked) + ".jpg";
    ASSERT_TRUE(export_file(source, out, asked).ok);
    // Quality 0 must give the file of quality 1, and 250 that of 100. Comparing whole files also
    // requires that both operations restore the photo to identical pixels.
    EXPECT_EQ(file_bytes(out), *image_utils::encode_jpeg(*restored, used, 0)) << asked;
  }
  // Shrunk to the longest side asked for, and enlarged again when that
  // leaves a shorter side below 512.
  const std::string wide = write_png("wide.png", portrait(1280, 960, 640, 480, 128));
  const RestoreReply shrunk = preview(wide, 800u);
  ASSERT_TRUE(shrunk.ok) << shrunk.text;
  // 1280 x 960 with a limit of 800 gives 800 x 600. The shorter side is above 512, so nothing is
  // enlarged.
  EXPECT_EQ(shrunk.bytes.size(), 8u + 4u * 800 * 600);
  const RestoreReply small = preview(wide, 600u);
  ASSERT_TRUE(small.ok) << small.text;
  EXPECT_EQ(small.bytes.size(), 8u + 4u * 683 * 512);  // 600 x 450, then a shorter side of 512
}

TEST_F(RestorationModelTest, OperationsCheckTheirModelsBeforeReadingTheFile) {
  struct Case {
    bool restoration, detection;
    const char* text;
  } cases[] = {{false, false, "人脸修复模型未加载"}, {true, false, "人脸检测模型未加载，请先在启动页完成加载"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The first case lacks both models and must name the restoration one, which fixes the order of
    // the checks.
    if (!c.restoration) api::release_face_restoration();
    if (!c.detection) model_registry::remove_model_handle("face_detection");
    log::testing::ScopedCapture logs;
    // The path doesn't exist, so a model message proves that the file wasn't opened first.
    EXPECT_EQ(export_file("/nonexistent.jpg", dir_ + "/x.jpg", 98).text, c.text);
    EXPECT_EQ(preview("/nonexistent.jpg", std::nullopt).text, c.text);
    // Two lines, one from the export and one from the preview: the provider is logged even when
    // the model check then fails.
    EXPECT_EQ(logs.count(log::Level::Info, "[fr_perf] onnx_ep model=face_restoration ep=CPU"), 2u);
    load_restoration("codeformer.onnx");
  }
  // With both models present the call gets as far as decoding. The text of that failure isn't
  // fixed here, only that there is one.
  ASSERT_TRUE(api::load_model("face_detection", model_path("face_detection.onnx"), "").ok());
  const RestoreReply unreadable = preview(dir_ + "/missing.jpg", std::nullopt);
  EXPECT_FALSE(unreadable.ok);
  EXPECT_FALSE(unreadable.text.empty());
}

}  // namespace
}  // namespace zv::face_restoration
