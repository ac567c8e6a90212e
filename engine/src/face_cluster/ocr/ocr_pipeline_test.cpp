// Text recognition of photos on the real models (from the set-up) and on
// small generated ones for the error paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "face_cluster/ocr/ocr_batch.hpp"
#include "face_cluster/ocr/recognize_text_lines.hpp"
#include "face_cluster/ocr/run_det_rec.hpp"
#include "model/real_ocr_models.h"

namespace zv {
namespace {

using testing_models::real_ocr_models;

// Draws the lines into a PNG with a Python script and returns its path; no lines gives a blank
// card. Name and lines are wrapped in single quotes for the shell, so they must not contain one. A
// failing script aborts the whole test run, as no test could go on without its picture.
std::string card(const std::string& name, const std::vector<std::string>& lines) {
  const std::string out = inference_testing::tmp_dir("ocr_cards") + "/" + name + ".png";
  std::string cmd = std::string("/usr/bin/python3 '") + ZV_SOURCE_DIR +
                    "/engine/src/face_cluster/ocr/write_name_card.py' '" + out + "'";
  for (const auto& l : lines) cmd += " '" + l + "'";
  if (std::system(cmd.c_str()) != 0) std::abort();
  return out;
}

// Server and mobile paths point to the same files, so the fast and the normal lane can be expected
// to read the same text.
OcrLiteConfig real_config() {
  const auto& m = *real_ocr_models();
  OcrLiteConfig c;
  c.det_server_path = c.det_mobile_path = m.detector;
  c.cls_path = m.classifier;
  c.rec_server_path = c.rec_mobile_path = m.recogniser;
  return c;
}

// Each test starts from an empty registry with freshly loaded models, so a lane cleared or a lock
// marked by one test can't affect the next. Without the real models the tests are skipped, not
// failed.
class RealOcrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!real_ocr_models()) GTEST_SKIP() << testing_models::kRealOcrModelsMissing;
    inference_testing::reset_registry();
    ASSERT_TRUE(api::load_ocr(real_config()).ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }
};

const std::vector<std::string> kCard = {"张伟", "李娜", "高三（2）班", "2024年6月18日"};

// Lines come back ordered by score, which depends on the model, so the tests compare contents
// without order.
std::set<std::string> as_set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST_F(RealOcrTest, ReadsEveryCharacterOfANameCard) {
  auto lines = ocr::ocr_detect_image(card("card", kCard), false);
  ASSERT_TRUE(lines.ok()) << lines.message();
  EXPECT_EQ(as_set(*lines), as_set(kCard));
  // The fast lane and the fallback engine (no lanes) read the same.
  auto fast = ocr::ocr_detect_image(card("card", kCard), true);
  ASSERT_TRUE(fast.ok());
  EXPECT_EQ(as_set(*fast), as_set(kCard));
  // With the lanes gone, ocr_detect_image has to take its fallback branch. The capture starts only
  // afterwards, so the single load message counted below belongs to this read.
  model_registry::clear_ocr_lanes();
  log::testing::ScopedCapture capture;
  auto lite = ocr::ocr_detect_image(card("card", kCard), true);
  ASSERT_TRUE(lite.ok()) << lite.message();
  EXPECT_EQ(as_set(*lite), as_set(kCard));
  EXPECT_EQ(capture.count("[OCR] 按需加载 OcrLite 回退 (ocr_fast)"), 1u);
}

TEST_F(RealOcrTest, CharacterTableHasTheBlankFirstAndTheSpaceLast) {
  const auto lane = model_registry::ocr_engines(false);
  ASSERT_TRUE(lane && !lane->empty());
  // Position in this table is the class number the model puts out. Checking both ends and the
  // first dictionary entry catches a table shifted by one, which would turn every character into
  // its neighbour.
  const auto& table = (*lane)[0]->rec[0]->net.characters;
  ASSERT_EQ(table.size(), 6625u);  // the model's class count
  EXPECT_EQ(table.front(), "#");
  EXPECT_EQ(table.back(), " ");
  EXPECT_EQ(table[1], "'");  // the dictionary's first line
}

TEST_F(RealOcrTest, TextWithoutBoxesAndAnUnreadableFile) {
  const std::string blank = card("blank", {});
  // Finding no text is a success with an empty list, whereas a missing file is an error. The
  // photo's path may appear in the debug message only.
  log::testing::ScopedCapture capture;
  auto none = ocr::ocr_detect_image(blank, false);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(capture.count(log::Level::Info, "[OCR] 未检出任何文本框"), 1u);
  EXPECT_EQ(capture.count(log::Level::Debug, "[OCR] 未检出任何文本框: " + blank), 1u);
  EXPECT_EQ(capture.count(log::Level::Info, blank), 0u) << "file names stay at debug level";
  EXPECT_FALSE(ocr::ocr_detect_image(blank + ".missing", false).ok());
}

TEST_F(RealOcrTest, APoisonedNetLockRebuildsThePipelineInsteadOfFailingForGood) {
  // This copy keeps the old pipelines alive through the rebuild. Their addresses therefore can't
  // be reused, and the pointer comparison further down really proves that a new pipeline was
  // built.
  const auto before = model_registry::ocr_engines(false);
  ASSERT_TRUE(before && !before->empty());
  {
    // The inner scope releases the lock before the photo is read; otherwise detection would wait
    // for it on this same thread.
    auto g = (*before)[0]->det->mu.lock();
    (*before)[0]->det->mu.mark_poisoned_for_testing();
  }
  log::testing::ScopedCapture capture;
  auto lines = ocr::ocr_detect_image(card("card", kCard), false);
  ASSERT_TRUE(lines.ok()) << lines.message();
  EXPECT_EQ(as_set(*lines), as_set(kCard));
  EXPECT_EQ(capture.count(log::Level::Error, "互斥锁已中毒，继续恢复"), 1u);
  const auto after = model_registry::ocr_engines(false);
  EXPECT_NE((*after)[0].get(), (*before)[0].get());

  // A recognition net's lock too, on the parallel path.
  {
    // The card has four lines, so recognition goes through the worker threads, and the error code
    // has to travel back through the reply channel to trigger the rebuild.
    auto g = (*after)[0]->rec[1]->mu.lock();
    (*after)[0]->rec[1]->mu.mark_poisoned_for_testing();
  }
  auto again = ocr::ocr_detect_image(card("card", kCard), false);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(as_set(*again), as_set(kCard));
}

TEST_F(RealOcrTest, BatchesReportProgressAndKeepTheirResultOnce) {
  const std::string a = card("card", kCard), blank = card("blank", {});
  std::mutex mu;
  std::vector<std::pair<uint32_t, uint32_t>> posts;
  // The mutex lets the callback be called from any thread.
  auto record = [&](uint32_t done, uint32_t total) {
    std::lock_guard<std::mutex> l(mu);
    posts.emplace_back(done, total);
  };
  auto stored = ocr::detect_batch_and_store({blank, a}, false, record);
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_EQ((*stored)[0], "[]");
  EXPECT_NE((*stored)[1].find("\"张伟\""), std::string::npos);
  // One post comes before the first photo and one after each finished photo, so two photos give
  // three posts.
  EXPECT_EQ(posts, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(*ocr::take_last_batch(), *stored);
  EXPECT_EQ(ocr::take_last_batch().message(), "no OCR batch result");

  // A missing second photo fails the batch after one post and keeps the slot.
  posts.clear();
  // An empty batch succeeds, posts nothing and leaves an empty result in the slot. That empty
  // result is what take_last_batch must still return after the failing batch below.
  ASSERT_TRUE(ocr::detect_batch_and_store({}, false, record).ok());
  EXPECT_TRUE(posts.empty());
  EXPECT_FALSE(ocr::detect_batch_and_store({blank, "/nowhere.png", a}, false, record).ok());
  // The blank card finishes and is posted as 1 of 3; the missing file then ends the batch, so
  // neither 2 nor 3 is ever posted.
  EXPECT_EQ(posts, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {1, 3}}));
  auto kept = ocr::take_last_batch();
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(kept->empty());
}

TEST(OcrRecognitionStage, LinesComeBackInIndexOrderAndErrorsPassOn) {
  inference_testing::reset_registry();
  OcrLiteConfig c;
  // Detector and classifier only have to load here, as the test calls the recognition stage
  // directly; just the recogniser model is run.
  c.det_server_path = c.det_mobile_path = c.cls_path = inference_testing::model_path("double.onnx");
  c.rec_server_path = c.rec_mobile_path = inference_testing::model_path("ocr_rec.onnx");
  ASSERT_TRUE(api::load_ocr(c).ok());
  const auto lane = model_registry::ocr_engines(false);
  // Crops of different widths: the stand-in model's steps follow the width.
  std::vector<Rgb8Image> crops;
  for (uint32_t w : {48u, 96u, 144u}) crops.push_back({w, 48, std::vector<uint8_t>(size_t(w) * 48 * 3, 200)});
  auto lines = ocr::recognize_text_lines(*(*lane)[0], crops);
  ASSERT_TRUE(lines.ok()) << lines.message();
  ASSERT_EQ(lines->size(), 3u);

  auto broken = std::make_shared<DetRecPipeline>();
  // These nets have no session. Three crops take the worker path and one crop the direct path, and
  // both must hand on the net's own message unchanged.
  broken->rec = {std::make_shared<LockedOcrNet>(), std::make_shared<LockedOcrNet>()};
  EXPECT_EQ(ocr::recognize_text_lines(*broken, crops).message(), "Session not initialized");
  EXPECT_EQ(ocr::recognize_text_lines(*broken, {crops[0]}).message(), "Session not initialized");
  inference_testing::reset_registry();
}

TEST(OcrLines, SizeLimitAndDetectionScale) {
  struct Limit {
    uint32_t w, h, ow, oh;
  };
  // 2800 is the last size left alone and 2801 the first one reduced. 1x5000 checks the minimum of
  // 1, and 2801x10 checks rounding, as 10 * 2048 / 2801 is about 7.3.
  for (const Limit& c : {Limit{2800, 2000, 2800, 2000}, Limit{2801, 2000, 2048, 1462}, Limit{1, 5000, 1, 2048},
                         Limit{4000, 3000, 2048, 1536}, Limit{2801, 10, 2048, 7}}) {
    const Rgb8Image out = ocr::limit_ocr_image_size({c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h * 3, 9)});
    EXPECT_EQ(out.width, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(out.height, c.oh) << c.w << "x" << c.h;
  }
  struct Scale {
    uint32_t w, h, dw, dh;
  };
  // 600x400 is under the cap: the target is 700, the ratio 1, and 700x500 steps down to 672x480.
  // 10x10 gives 110, then 96.
  for (const Scale& c : {Scale{2048, 1536, 1120, 832}, Scale{600, 400, 672, 480}, Scale{10, 10, 96, 96}}) {
    const auto s = ocr::detection_scale(c.w, c.h, c.w + 100, c.h + 100);
    EXPECT_EQ(s.dst_width, c.dw) << c.w;
    EXPECT_EQ(s.dst_height, c.dh) << c.w;
    EXPECT_FLOAT_EQ(s.ratio_width, float(c.dw) / float(c.w + 100));
  }
}

TEST(OcrLines, FilterKeepsBestFirstAndDropsBlankAndWeakSingleCharacters) {
  using L = ocr::OcrTextLine;
  struct Case {
    const char* name;
    std::vector<L> lines;
    std::vector<std::string> kept;
  };
  // Expected texts keep their outer blanks, since trimming only serves the decision and the log.
  // The equal scores of 0.8 need the stable sort to stay in box order.
  const std::vector<Case> cases = {
      {"weak single character dropped, blanks kept on the word", {{"张", 0.30f, 0.9f}, {" 李小明 ", 0.90f, 0.8f}},
       {" 李小明 "}},
      {"single character at exactly 0.35 stays", {{"王", 0.35f, 0.9f}}, {"王"}},
      {"two characters at 0.01 stay", {{"王五", 0.01f, 0.9f}}, {"王五"}},
      {"blanks and ideographic spaces dropped", {{"   ", 0.99f, 0.9f}, {"\u3000", 0.99f, 0.9f}}, {}},
      {"best first, ties in box order", {{"甲乙", 0.6f, 0}, {"丙丁", 0.9f, 0}, {"戊己", 0.8f, 0}, {"庚辛", 0.8f, 0}},
       {"丙丁", "戊己", "庚辛", "甲乙"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ocr::filter_text_boxes(c.lines, "p.jpg"), c.kept);
  }
}

TEST(OcrLines, JsonIsCompactWithChineseUnescaped) {
  EXPECT_EQ(*ocr::lines_json({"say \"hi\"", "张三", "a\tb\x01"}), "[\"say \\\"hi\\\"\",\"张三\",\"a\\tb\\u0001\"]");
  EXPECT_EQ(*ocr::lines_json({}), "[]");
  // A lone 0xFF byte is never valid UTF-8, so this must come back as an error and not as an
  // exception.
  EXPECT_FALSE(ocr::lines_json({"\xff"}).ok());
}

}  // namespace
}  // namespace zv
