#include "common/inference/model_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/inference/embedded_models.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_registry.hpp"
#include "ner_chinese/ner_tokenizer.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;
using inference_testing::model_path;
using log::Level;
using model_registry::get_model_handle;

size_t occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class ModelLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded_models::set_bundle_key(inference_testing::kTestBundleKey);
    inference_testing::reset_registry();
  }
  void TearDown() override { inference_testing::reset_registry(); }
};

TEST_F(ModelLoaderTest, LoadsTrimmedIdOnceAndSkipsAfterwards) {
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_model(" face_detection\u3000", model_path("double.onnx"), "  ").ok());
  auto h = get_model_handle("face_detection");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->kind, ModelKind::FaceDetection);
  EXPECT_EQ(capture.count(Level::Info, "加载人脸检测模型: " + model_path("double.onnx")), 1u);
  EXPECT_EQ(capture.count(Level::Info, "已释放工作集内存"), 1u);
  auto src = model_registry::model_source("face_detection");
  ASSERT_TRUE(src && std::holds_alternative<model_registry::source::Single>(*src));

  capture.clear();
  ASSERT_TRUE(api::load_model("face_detection", "/no/such/file.onnx", "").ok());
  EXPECT_EQ(capture.count(Level::Info, "模型 face_detection 已加载，跳过: /no/such/file.onnx"), 1u);
  EXPECT_EQ(capture.count("[onnx] model="), 0u);
}

TEST_F(ModelLoaderTest, FailuresCarryOneTagWithTheirCause) {
  struct Case {
    const char* id;
    std::string path;
    const char* tag;
    const char* detail;
  } cases[] = {
      {"face_detection", "/no/such/model.onnx", "[AI_ENGINE_MODEL_LOAD_FAILED:cause=missing_file:model=face_detection]",
       "|detail=模型文件不存在: /no/such/model.onnx"},
      {"saliency", model_path("corrupt.onnx"), "[AI_ENGINE_MODEL_LOAD_FAILED:cause=corrupt_model:model=saliency]", ""},
      {"ocr", model_path("double.onnx"), "[AI_ENGINE_MODEL_LOAD_FAILED:cause=missing_file:model=ocr]",
       "|detail=不支持的模型 id: ocr"},
      {"ocr", "/no/ocr.onnx", "[AI_ENGINE_MODEL_LOAD_FAILED:cause=missing_file:model=ocr]",
       "|detail=模型文件不存在: /no/ocr.onnx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Status st = api::load_model(c.id, c.path, "");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message().rfind(c.tag, 0), 0u) << st.message();
    EXPECT_NE(st.message().find(c.detail), std::string::npos) << st.message();
    EXPECT_EQ(occurrences(st.message(), "AI_ENGINE_"), 1u);
    EXPECT_FALSE(get_model_handle(c.id).has_value());
    EXPECT_FALSE(model_registry::model_source(c.id).has_value());
  }
}

TEST_F(ModelLoaderTest, BundleEntryWinsOverMissingFile) {
  embedded_models::init_embedded_bundle(inference_testing::write_bundle(
      "loader.bin", R"("entries": [{"path": "antelopev2/double.onnx", "file": ")" + model_path("double.onnx") + "\"}]"));
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_model("face_quality", "/gone/double.onnx", "antelopev2/double.onnx").ok());
  EXPECT_EQ(capture.count("[onnx] model=face_quality ep=CPU"), 1u);
  EXPECT_EQ(capture.count(" (embedded)"), 1u);
  auto src = model_registry::model_source("face_quality");
  ASSERT_TRUE(src.has_value());
  const auto& single = std::get<model_registry::source::Single>(*src);
  EXPECT_EQ(single.model_path, "/gone/double.onnx");
  EXPECT_EQ(single.relative_key, "antelopev2/double.onnx");
}

TEST_F(ModelLoaderTest, HandlesCarryTheirFixedSizes) {
  ASSERT_TRUE(api::load_model("landmark_106", model_path("double.onnx"), "").ok());
  ASSERT_TRUE(api::load_model("rtmpose", model_path("double.onnx"), "").ok());
  ASSERT_TRUE(api::load_model("face_parsing", model_path("double.onnx"), "").ok());
  EXPECT_EQ(get_model_handle("landmark_106")->input_width, 192u);
  EXPECT_EQ(get_model_handle("rtmpose")->input_width, 192u);
  EXPECT_EQ(get_model_handle("rtmpose")->input_height, 256u);
  EXPECT_EQ(get_model_handle("face_parsing")->kind, ModelKind::PlainSession);
  EXPECT_EQ(model_registry::session_slot("face_parsing"), get_model_handle("face_parsing")->slot);
}

TEST_F(ModelLoaderTest, SuperResolutionReloadsWhenTheScaleChanges) {
  const std::string path = model_path("double.onnx");
  ASSERT_TRUE(api::load_model("super_resolution", path, "real_esrgan/RealESRGAN_x2.onnx").ok());
  EXPECT_EQ(get_model_handle("super_resolution")->scale, 0);
  ASSERT_TRUE(api::load_model("super_resolution", path, "real_esrgan\\RealESRGAN_x4.onnx").ok());
  EXPECT_EQ(get_model_handle("super_resolution")->scale, 1);
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_model("super_resolution", path, "real_esrgan\\RealESRGAN_x4.onnx").ok());
  EXPECT_EQ(capture.count("模型 super_resolution 已加载，跳过"), 1u);

  const Status bad = api::load_model("super_resolution", path, "esrgan/other.onnx");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("relative_key 须为 real_esrgan/RealESRGAN_x2.onnx 或 RealESRGAN_x4.onnx，实际 "
                               "esrgan/other.onnx"),
            std::string::npos);
  EXPECT_FALSE(get_model_handle("super_resolution").has_value());
  EXPECT_FALSE(model_registry::session_slot("super_resolution"));
}

TEST_F(ModelLoaderTest, ChineseNerTakesTokenizerBesideFileOrFromBundle) {
  const fs::path dir = inference_testing::tmp_dir("ner");
  fs::copy_file(model_path("double.onnx"), dir / "model_quantized.onnx", fs::copy_options::overwrite_existing);
  fs::remove(dir / "tokenizer.json");
  embedded_models::init_embedded_bundle(inference_testing::write_bundle(
      "ner.bin", R"("entries": [{"path": "chinese_ner/model_quantized.onnx", "file": ")" + model_path("double.onnx") +
                     R"("}, {"path": "chinese_ner/tokenizer.json", "text": "{\"model\": {\"vocab\": {\"[UNK]\": 0, \"张\": 7}}}"}])"));
  const std::string file = (dir / "model_quantized.onnx").string();

  const Status no_tok = api::load_model("chinese_ner", file, "");
  ASSERT_FALSE(no_tok.ok());
  EXPECT_NE(no_tok.message().find("cause=missing_file"), std::string::npos);
  EXPECT_NE(no_tok.message().find("|detail=中文 NER tokenizer 不存在"), std::string::npos);

  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_model("chinese_ner", "/gone/model_quantized.onnx", "chinese_ner/model_quantized.onnx").ok());
  auto h = get_model_handle("chinese_ner");
  ASSERT_TRUE(h && h->kind == ModelKind::ChineseNer);
  EXPECT_EQ(h->ner->tokenizer->encode("张").ids, std::vector<uint32_t>{7});
  EXPECT_EQ(h->ner->slot, model_registry::session_slot("chinese_ner"));
  EXPECT_EQ(capture.count("✓ 中文 NER 模型加载成功"), 1u);
  const auto src = std::get<model_registry::source::ChineseNer>(*model_registry::model_source("chinese_ner"));
  EXPECT_EQ(src.tokenizer, "bundle:chinese_ner/tokenizer.json");
}

TEST_F(ModelLoaderTest, BrokenTokenizerLeavesSlotAndSourceWithoutHandle) {
  const fs::path dir = inference_testing::tmp_dir("ner_bad");
  fs::copy_file(model_path("double.onnx"), dir / "model_quantized.onnx", fs::copy_options::overwrite_existing);
  inference_testing::write_bytes((dir / "tokenizer.json").string(), {0xFF, 0xFE, 0x00});
  const Status st = api::load_model("chinese_ner", (dir / "model_quantized.onnx").string(), "");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("|detail=加载 tokenizer 失败: stream did not contain valid UTF-8"), std::string::npos) << st.message();
  EXPECT_FALSE(get_model_handle("chinese_ner").has_value());
  EXPECT_TRUE(model_registry::session_slot("chinese_ner"));
  EXPECT_TRUE(model_registry::model_source("chinese_ner").has_value());
}

TEST_F(ModelLoaderTest, LivePortraitLoadsSixPartsAndOptionalLandmark) {
  const fs::path dir = inference_testing::tmp_dir("live_portrait");
  fs::remove(dir / "landmark.onnx");
  for (const char* part : LivePortraitModels::kParts) {
    fs::copy_file(model_path("double.onnx"), dir / part, fs::copy_options::overwrite_existing);
  }
  const std::string first = (dir / LivePortraitModels::kParts[0]).string();
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_model("live_portrait", first, "live_portrait/appearance_feature_extractor.onnx").ok());
  auto h = get_model_handle("live_portrait");
  ASSERT_TRUE(h && h->kind == ModelKind::LivePortrait);
  for (const auto& slot : h->live_portrait->parts) EXPECT_TRUE(slot);
  EXPECT_FALSE(h->live_portrait->landmark);
  EXPECT_EQ(capture.count("未找到 live_portrait/landmark.onnx，智能替换裁切使用 2d106 点（可放入模型目录）"), 1u);
  EXPECT_EQ(capture.count("加载 live_portrait stitching_lip.onnx: " + (dir / "stitching_lip.onnx").string()), 1u);

  model_registry::release_deferred("live_portrait");
  fs::copy_file(model_path("double.onnx"), dir / "landmark.onnx", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(api::load_model("live_portrait", first, "").ok());
  EXPECT_TRUE(get_model_handle("live_portrait")->live_portrait->landmark);

  fs::remove(dir / "motion_extractor.onnx");
  model_registry::release_deferred("live_portrait");
  EXPECT_FALSE(api::load_model("live_portrait", first, "").ok());
  EXPECT_FALSE(get_model_handle("live_portrait").has_value());
}

// A note in the landmark network's place says the set has none: one line,
// no load failure; a damaged network there is still a load failure.
TEST_F(ModelLoaderTest, LivePortraitTellsANoteInTheLandmarkPlaceFromADamagedNetwork) {
  const fs::path dir = inference_testing::tmp_dir("live_portrait_note");
  for (const char* part : LivePortraitModels::kParts) {
    fs::copy_file(model_path("double.onnx"), dir / part, fs::copy_options::overwrite_existing);
  }
  const std::string first = (dir / LivePortraitModels::kParts[0]).string();
  const std::string note_line = "live_portrait/landmark.onnx 是一段说明而非模型";
  const std::string failure = "[onnx] live_portrait 加载失败";
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t note_lines, failures;
  };
  const Case cases[] = {
      {"note", "zorvik stand-in: no 203-point landmark network is made for the expression set; "
               "this file is not a model\n", 1, 0},
      {"chinese note", "此处没有 landmark 网络\n", 1, 0},
      {"damaged network", std::string("\x08\x07\x12\x04zv\xff\x00", 9), 0, 1},
  };
  for (const Case& c : cases) {
    inference_testing::write_bytes((dir / "landmark.onnx").string(),
                                   std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    model_registry::release_deferred("live_portrait");
    log::testing::ScopedCapture capture;
    ASSERT_TRUE(api::load_model("live_portrait", first, "").ok()) << c.name;
    EXPECT_FALSE(get_model_handle("live_portrait")->live_portrait->landmark) << c.name;
    EXPECT_EQ(capture.count(note_line), c.note_lines) << c.name;
    EXPECT_EQ(capture.count(failure), c.failures) << c.name;
    EXPECT_EQ(capture.count("未找到 live_portrait/landmark.onnx"), 1u - c.note_lines) << c.name;
  }
}

TEST_F(ModelLoaderTest, ReleasesAndClearingFollowTheLists) {
  const std::string path = model_path("double.onnx");
  for (const char* id : {"face_detection", "eye_classifier", "fbbr", "portrait_matting"}) {
    ASSERT_TRUE(api::load_model(id, path, "").ok()) << id;
  }
  ASSERT_TRUE(api::load_model("super_resolution", path, "real_esrgan/RealESRGAN_x2.onnx").ok());
  log::testing::ScopedCapture capture;

  api::release_deferred_model("face_detection");
  EXPECT_TRUE(get_model_handle("face_detection").has_value());
  EXPECT_EQ(capture.count("已释放延后模型"), 0u);
  EXPECT_EQ(capture.count("已释放工作集内存"), 1u);

  api::release_deferred_model("  fbbr ");
  EXPECT_FALSE(get_model_handle("fbbr").has_value());
  EXPECT_FALSE(model_registry::session_slot("fbbr"));
  EXPECT_EQ(capture.count("已释放延后模型: fbbr"), 1u);

  EXPECT_EQ(api::release_eye_detection(), "闭眼检测模型为基础模型，启动后常驻");
  EXPECT_TRUE(get_model_handle("eye_classifier").has_value());

  // A handle taken before the clear keeps its session working.
  auto held = get_model_handle("face_detection");
  model_registry::clear_basic_models();
  EXPECT_EQ(capture.count("[onnx] 已清空基础与延后模型注册表"), 1u);
  EXPECT_FALSE(get_model_handle("face_detection").has_value());
  EXPECT_FALSE(get_model_handle("eye_classifier").has_value());
  EXPECT_TRUE(get_model_handle("portrait_matting").has_value());
  EXPECT_TRUE(get_model_handle("super_resolution").has_value());
  auto guard = held->slot->lock();
  EXPECT_TRUE(guard->run_f32({FloatTensor{{1, 3, 4, 4}, std::vector<float>(48, 1.f)}}).ok());
  EXPECT_EQ(model_registry::basic_model_ids().size(), 9u);
  EXPECT_EQ(model_registry::deferred_model_ids().front(), "ocr");

  EXPECT_EQ(api::release_super_resolution(), "已释放超分模型");
  EXPECT_EQ(api::release_super_resolution(), "已释放超分模型");
  EXPECT_EQ(capture.count("已释放可选模型: super_resolution"), 2u);
  EXPECT_FALSE(model_registry::model_source("super_resolution").has_value());
  EXPECT_EQ(api::release_portrait_matting(), "已释放人像抠图模型");
  EXPECT_FALSE(get_model_handle("portrait_matting").has_value());
}

}  // namespace
}  // namespace zv
