/*
 * Runs the OCR loader against small fixture models and checks its results through log lines,
 * registry state and error messages. The cases cover load, skip, fallback engine and release;
 * bundle entries against missing files; and the move from a failing GPU to the CPU. Loader state
 * is process-wide, so the fixture resets it around each test.
 */
#include "common/inference/ocr/ocr_loader.hpp"

#include <gtest/gtest.h>

#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"

namespace zv {
namespace {

using inference_testing::model_path;
using log::Level;

// Leaves the entry names empty, which forces every network to come from disk.
OcrLiteConfig files_only() {
  OcrLiteConfig c;
  c.det_server_path = c.det_mobile_path = c.cls_path = model_path("double.onnx");
  c.rec_server_path = c.rec_mobile_path = model_path("ocr_rec.onnx");
  return c;
}

class OcrLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded_models::set_bundle_key(inference_testing::kTestBundleKey);
    inference_testing::reset_registry();
  }
  void TearDown() override { inference_testing::reset_registry(); }
};

TEST_F(OcrLoaderTest, LoadsBothLanesOnceAndReleasesThem) {
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_ocr(files_only()).ok());
  // This line appears only if all six sessions were built, the mobile lane's second rec being the
  // last.
  EXPECT_EQ(capture.count(Level::Info, "[OCR] 加载 6/6: mobile lane 1 rec 2/2"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "[OCR] det/rec 管线加载完成"), 1u);
  auto lane = model_registry::ocr_engines(false);
  ASSERT_TRUE(lane && lane->size() == 1);
  // Five entries: the leading "#", three characters from the model metadata and the closing space.
  EXPECT_EQ((*lane)[0]->rec[1]->net.characters, (std::vector<std::string>{"#", "张", "王", "李", " "}));
  EXPECT_EQ((*lane)[0]->det->net.input_names, std::vector<std::string>{"input"});

  capture.clear();
  OcrLiteConfig gone;
  gone.det_server_path = "/gone";
  ASSERT_TRUE(api::load_ocr(gone).ok());  // loaded: no file is looked at
  EXPECT_EQ(capture.count("OCR 已加载，跳过"), 1u);
  // The working set is trimmed even when the load is skipped.
  EXPECT_EQ(capture.count("已释放工作集内存"), 1u);

  auto lite = model_registry::get_or_load_ocr_lite(true);
  ASSERT_TRUE(lite.ok()) << lite.message();
  EXPECT_EQ(model_registry::get_model_handle("ocr_fast")->kind, ModelKind::OcrLite);
  EXPECT_EQ(capture.count("[OCR] 按需加载 OcrLite 回退 (ocr_fast)"), 1u);
  ASSERT_TRUE(model_registry::get_or_load_ocr_lite(true).ok());
  EXPECT_EQ(capture.count("按需加载"), 1u);  // reused afterwards

  // Releasing "ocr" must also take the lanes, the "ocr_fast" handle and the stored configuration
  // with it.
  model_registry::release_deferred("ocr");
  EXPECT_FALSE(model_registry::ocr_engines(true).has_value());
  EXPECT_FALSE(model_registry::get_model_handle("ocr_fast").has_value());
  EXPECT_EQ(model_registry::get_or_load_ocr_lite(false).message(), "OCR 未加载");
}

// The paths lead nowhere, so a successful load proves that the padded entry names were trimmed and
// found in the bundle.
TEST_F(OcrLoaderTest, BundleEntriesAreTrimmedAndMissingFilesFailTagged) {
  embedded_models::init_embedded_bundle(inference_testing::write_bundle(
      "ocr.bin", R"("entries": [{"path": "paddle_ocr/det.onnx", "file": ")" + model_path("double.onnx") + R"("},
                  {"path": "paddle_ocr/rec.onnx", "file": ")" + model_path("ocr_rec.onnx") + "\"}]"));
  OcrLiteConfig c;
  c.det_server_path = c.det_mobile_path = c.cls_path = c.rec_server_path = "/gone.onnx";
  c.rec_mobile_path = "/gone.onnx";
  c.det_server_entry = c.det_mobile_entry = " paddle_ocr/det.onnx ";
  c.rec_server_entry = c.rec_mobile_entry = "paddle_ocr/rec.onnx\t";
  ASSERT_TRUE(api::load_ocr(c).ok());
  EXPECT_EQ(model_registry::ocr_lite_config()->det_server_entry, "paddle_ocr/det.onnx");
  // The classifier is neither in the bundle nor on disk: all three from files.
  EXPECT_EQ(model_registry::get_or_load_ocr_lite(false).message(), "OCR 检测模型不存在: /gone.onnx");
  // Needed before the next load, which would otherwise be skipped as already loaded and never see
  // the missing file.
  model_registry::release_ocr();

  OcrLiteConfig missing = files_only();
  missing.det_server_path = "/no/det.onnx";
  const Status st = api::load_ocr(missing);
  ASSERT_FALSE(st.ok());
  // rfind with position 0 matches only at the start, so this tests that the message begins with
  // the tag.
  EXPECT_EQ(st.message().rfind("[AI_ENGINE_MODEL_LOAD_FAILED:cause=missing_file:model=ocr] ", 0), 0u);
  EXPECT_FALSE(model_registry::ocr_engines(false).has_value());
}

// The GPU backend refuses to be appended, so the first det session already fails. The load must
// still succeed, with the model pinned and its sessions on the CPU.
TEST_F(OcrLoaderTest, GpuFailureRebuildsAllSixSessionsOnTheNextProvider) {
  inference_testing::ScopedFailingGpu gpu;
  gpu.backend->fail_append = true;
  system::set_onnx_gpu_enabled(true);
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(api::load_ocr(files_only()).ok());
  EXPECT_EQ(capture.count(Level::Warn, "[onnx] ocr DirectML 不可用，降级: "), 1u);
  EXPECT_EQ(capture.count("[OCR] 加载 1/6: server lane 1 det"), 1u);  // only the CPU attempt got that far
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu("ocr"));
  // GPU acceleration stays switched on, yet no GPU session may be reported.
  EXPECT_FALSE(system::onnx_gpu_session_active());
  EXPECT_EQ((*model_registry::ocr_engines(false))[0]->det->net.session->ep(), EpKind::Cpu);
}

}  // namespace
}  // namespace zv
