#include "portrait_retouching/face_inference/face_parsing_helper.hpp"

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"

namespace zv::face_parsing_helper {
namespace {

// Aborts when the fixture does not load, since a helper that returns a value cannot use the ASSERT
// macros.
SlotPtr slot_of(const char* file) {
  auto session = model_registry::build_session_from_source(kModelId, inference_testing::model_path(file), "");
  if (!session.ok()) std::abort();
  return std::make_shared<SessionSlot>(std::move(*session));
}

Rgb8Image grey(uint32_t w, uint32_t h, uint8_t v) { return {w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)}; }

TEST(FaceParsing, ScoresBecomeLabelsWithTiesToTheLowerClass) {
  // 3 classes over a 2 × 2 map: a clear winner, a tie of 1 and 2, a tie of
  // all three, and a NaN that never wins.
  FloatTensor out{{1, 3, 2, 2}, {0, 0, 5, 0.5f,  //
                                 1, 4, 5, 0.5f,  //
                                 0, 4, 5, std::nanf("")}};
  auto labels = labels_from_scores(out);
  ASSERT_FALSE(labels.ok());  // not 512 × 512, after the labels were made
  EXPECT_EQ(labels.message(), "face parsing 输出尺寸 2x2，期望 512x512");

  // The same pixels at the accepted size, so that the labels themselves can be read. Pixel 1
  // scores 0, 4, 4: class 1 beats 0, then class 2 only equals it, and the label stays 1.
  FloatTensor big{{1, 3, 512, 512}, std::vector<float>(3 * kPlaneSize, 0.0f)};
  const float pixels[4][3] = {{0, 1, 0}, {0, 4, 4}, {5, 5, 5}, {0.5f, 0.5f, std::nanf("")}};
  for (std::size_t p = 0; p < 4; ++p)
    for (std::size_t k = 0; k < 3; ++k) big.data[k * kPlaneSize + p] = pixels[p][k];
  auto ok = labels_from_scores(big);
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ((*ok)[0], 1);
  EXPECT_EQ((*ok)[1], 1);
  EXPECT_EQ((*ok)[2], 0);
  EXPECT_EQ((*ok)[3], 0);
  EXPECT_EQ((*ok)[4], 0);  // every class scores 0 there

  // With a single class the comparison loop never runs, and each pixel keeps the initial 0.
  FloatTensor one{{1, 1, 512, 512}, std::vector<float>(kPlaneSize, 3.0f)};
  auto single = labels_from_scores(one);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(*single, FaceLabelMap(kPlaneSize, 0));
}

TEST(FaceParsing, MalformedOutputsAreRefusedBeforeReading) {
  struct Case {
    std::vector<int64_t> shape;
    std::size_t values;
  };
  // In turn: three dimensions, one value too few, no classes, too many classes, no shape at all.
  // The 300 classes come with their full 300 · 2 · 2 = 1200 values, so the length check would let
  // them through and the class limit has to refuse them.
  for (const Case& c : {Case{{19, 512, 512}, 19 * kPlaneSize}, Case{{1, 19, 512, 512}, 19 * kPlaneSize - 1},
                        Case{{1, 0, 512, 512}, 0}, Case{{1, 300, 2, 2}, 1200}, Case{{}, 0}}) {
    SCOPED_TRACE(c.shape.size());
    auto labels = labels_from_scores(FloatTensor{c.shape, std::vector<float>(c.values, 0.0f)});
    EXPECT_FALSE(labels.ok());
  }
}

TEST(FaceParsing, ModelRunChecksSizesAndLabelsTheFace) {
  inference_testing::reset_switches({kModelId});
  auto slot = slot_of("face_parsing.onnx");
  auto wrong = parse_face(*slot, grey(511, 512, 0));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.message(), "face parsing 需要 512x512，实际 511x512");

  // Bright red is skin, black is hair in the stand-in.
  Rgb8Image face = grey(512, 512, 0);
  // Sets the red byte of the first 131072 pixels, which are rows 0 to 255. The first and the last
  // label therefore come from different halves.
  for (std::size_t p = 0; p < kPlaneSize / 2; ++p) face.data[p * 3] = 255;
  // Capturing starts after the refused image, so the one shape line counted below belongs to the
  // successful run.
  log::testing::ScopedCapture capture;
  auto labels = parse_face(*slot, face);
  ASSERT_TRUE(labels.ok()) << labels.message();
  EXPECT_EQ(capture.count(log::Level::Info, "人脸解析输出: [1, 19, 512, 512]"), 1u);
  EXPECT_EQ((*labels)[0], 1);
  EXPECT_EQ((*labels)[kPlaneSize - 1], 17);

  // The model runs here and its scores are complete; the refusal comes from the 256 × 256 size of
  // the map.
  auto small = parse_face(*slot_of("face_parsing_256.onnx"), face);
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.message(), "face parsing 输出尺寸 256x256，期望 512x512");
}

TEST(FaceParsing, ClassMapsKeepListedClassesThatOccur) {
  FaceLabelMap labels(kPlaneSize, 0);
  labels[10] = 1;
  labels[11] = 9;   // earring: never kept
  labels[12] = 17;
  labels[13] = 14;  // neck: never kept
  const auto maps = labels_to_class_maps(labels);
  // Four ids besides 0 are set, but 9 and 14 are not in the kept list, which leaves 1 and 17 in
  // list order.
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].first, 1u);
  EXPECT_EQ(maps[1].first, 17u);
  EXPECT_EQ(maps[0].second->array.values[10], 1.0f);
  // Pixel 12 is hair, so the skin plane holds 0 there: a pixel belongs to one class plane at most.
  EXPECT_EQ(maps[0].second->array.values[12], 0.0f);
  EXPECT_EQ(maps[0].second->array.rows, 512u);

  EXPECT_TRUE(labels_to_class_maps(FaceLabelMap(kPlaneSize, 0)).empty());
  EXPECT_TRUE(labels_to_class_maps(FaceLabelMap(100, 1)).empty());  // too short to be a map
  // The single-class lookup tells a class that occurs once from one that is absent.
  ASSERT_TRUE(labels_to_class_map(labels, 17).has_value());
  EXPECT_FALSE(labels_to_class_map(labels, 18).has_value());
}

}  // namespace
}  // namespace zv::face_parsing_helper
