/*
 * Checks the blur verdict from the pure threshold rules up to whole decisions on synthetic photos.
 * Checkerboards stand for sharp content and flat grey for blurred content, so the expected answers
 * follow from the geometry of the boxes. Because many paths end in the same boolean, the tests
 * also capture the log and use its text to prove which branch ran, so changing a log message can
 * break them.
 */
#include "smart_pick/blur_verdict.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "smart_pick/smart_pick_fixtures.hpp"

namespace zv::smart_pick::analysis {
namespace {

bridge::FaceDetection face(float x, float y, float w, float h, float score = 0.9f) {
  bridge::FaceDetection f;
  f.box = {x, y, w, h};
  f.score = score;
  return f;
}

// Sharp checkerboard on the left half, flat grey on the right half.
DecodedImage half_sharp_photo() {
  return testing::grey_photo(600, 300, [](uint32_t x, uint32_t y) { return x < 300 ? testing::checker(x, y) : uint8_t(120); });
}

TEST(SmartPickBlur, CentreVetoCases) {
  struct Case {
    float face, centre;
    bool stays_blurred;
  };
  const Case cases[] = {
      {0.7f, 0.85f, false},   // centre not below 0.8
      {0.5f, 0.65f, true},    // below 0.68 though >= F + 0.1
      {0.5f, 0.7f, false},    // >= 0.68 and >= F + 0.1
      {0.75f, 0.78f, true},   // below 0.8 and below F + 0.1
  };
  for (const auto& c : cases) EXPECT_EQ(centre_confirms_blur(c.face, c.centre), c.stays_blurred) << c.face << "/" << c.centre;
}

TEST(SmartPickBlur, BlurTestAndThresholds) {
  EXPECT_EQ(blur_lap_threshold(-3), 82.0f);
  EXPECT_EQ(blur_lap_threshold(0), 82.0f);
  EXPECT_EQ(blur_lap_threshold(1), 120.0f);
  EXPECT_EQ(blur_lap_threshold(2), 175.0f);
  EXPECT_EQ(blur_lap_threshold(9), 175.0f);
  RegionSharpness m;
  m.kind = SharpnessKind::TwoFactors;
  // lap1 is far above the floor of 30, so this failure comes from the fused score alone.
  m.fused = 0.87f, m.lap1 = 1000;
  EXPECT_TRUE(fails_blur_test(m, 120));
  m.fused = 1.0f, m.lap1 = 29.9f;  // floor 30
  EXPECT_TRUE(fails_blur_test(m, 120));
  m.lap1 = 30.0f;
  EXPECT_FALSE(fails_blur_test(m, 120));
  // At exactly 1.25 the fused score clears the region whatever lap1 is, even 0.
  m.fused = 1.25f, m.lap1 = 0;
  EXPECT_FALSE(fails_blur_test(m, 120));
}

TEST(SmartPickBlur, LargestFaceFirstAndTheFirstBlurredFaceDecides) {
  // With their margins the crops cover columns 374 to 506 and 12 to 258, so each stays on its own
  // half of the photo and is purely flat or purely sharp.
  const DecodedImage photo = half_sharp_photo();
  // Detector order: the small flat face first, the large sharp face second.
  const std::vector<bridge::FaceDetection> faces = {face(400, 100, 80, 80), face(60, 60, 150, 150)};
  log::testing::ScopedCapture capture;
  EXPECT_TRUE(photo_blur_verdict(photo, faces, "p.jpg", 1, false, 0.5f));
  const auto records = capture.records();
  // The names follow the expected order of measurement, not the list: first_face looks for
  // face[1], the larger one. records.size() means "not found", which the ASSERT_LT below rules out
  // for it.
  size_t first_face = records.size(), second_face = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].message.find("face[1] scrfd_conf") != std::string::npos) first_face = std::min(first_face, i);
    if (records[i].message.find("face[0] scrfd_conf") != std::string::npos) second_face = std::min(second_face, i);
  }
  ASSERT_LT(first_face, records.size());
  EXPECT_LT(first_face, second_face);
  EXPECT_TRUE(capture.contains("清晰"));
  EXPECT_TRUE(capture.contains("结论: 人脸ROI判糊（face[0]）"));
  EXPECT_TRUE(capture.contains("中心亦糊(score=0.000)"));
  EXPECT_TRUE(capture.contains("path=p.jpg 最终 ai_blur=true"));

  // The sharp face alone: the flat background plays no part.
  EXPECT_FALSE(photo_blur_verdict(photo, {faces[1]}, "p.jpg", 2, false, 0.5f));
}

TEST(SmartPickBlur, ClearFaceSkipsTheMeasure) {
  const DecodedImage flat = testing::flat_photo(200, 200, 100);
  // Only the last score reaches the limit of 0.8, and one is enough. The flat photo would
  // otherwise be judged blurred, so a false result shows that the measurement was skipped.
  std::vector<bridge::FaceDetection> faces = {face(10, 10, 50, 50, 0.55f), face(80, 80, 50, 50, 0.62f),
                                              face(130, 10, 50, 50, 0.9f)};
  {
    log::testing::ScopedCapture capture;
    EXPECT_FALSE(photo_blur_verdict(flat, faces, "a.jpg", 1, true, 0.8f));
    EXPECT_TRUE(capture.contains("SCRFD人脸数=3 跳过模糊检测: blur_skip_if_any_face_clear=true 且存在 conf>=0.80 的人脸（最高 conf=0.900）"));
    // Neither the size line nor the final line may appear, since the shortcut returns before both.
    EXPECT_FALSE(capture.contains("img=200x200"));
    EXPECT_FALSE(capture.contains("最终 ai_blur"));
  }
  // The best score is now 0.7, below 0.8, so the same flat faces are measured and found blurred.
  faces[2].score = 0.7f;
  {
    log::testing::ScopedCapture capture;
    EXPECT_TRUE(photo_blur_verdict(flat, faces, "a.jpg", 1, true, 0.8f));
    EXPECT_FALSE(capture.contains("跳过模糊检测"));
  }
  // A limit of 0 or below acts as 0.01: any face qualifies.
  EXPECT_FALSE(photo_blur_verdict(flat, faces, "a.jpg", 1, true, -1.0f));
  // Without faces the photo is measured whole, at its own 200 px.
  log::testing::ScopedCapture capture;
  EXPECT_TRUE(photo_blur_verdict(flat, {}, "a.jpg", 1, true, 0.5f));
  EXPECT_TRUE(capture.contains("人脸分支未执行: SCRFD 框数=0"));
  EXPECT_TRUE(capture.contains("全图回退 gray=200x200"));
}

TEST(SmartPickBlur, SmallFacesBorderFacesAndTinyPhotos) {
  const DecodedImage sharp = testing::grey_photo(1000, 800, testing::checker);
  // The largest area is 10000 and the list ends up with ten faces, which puts the size limit at
  // 10000 / 20 = 500. The seven 25 x 25 boxes have 625 and pass.
  std::vector<bridge::FaceDetection> faces = {face(100, 100, 100, 100)};
  for (int i = 0; i < 7; ++i) faces.push_back(face(300 + 60 * float(i), 500, 25, 25));
  faces.push_back(face(300, 600, 20, 24));   // 480 < 500
  faces.push_back(face(400, 600, 25, 20));   // exactly 500: measured
  log::testing::ScopedCapture capture;
  EXPECT_FALSE(photo_blur_verdict(sharp, faces, "g.jpg", 1, false, 0.5f));
  // A count of one shows that only face[8] was dropped and that the box of exactly 500 was kept.
  EXPECT_EQ(capture.count("< a_max/(2n)=500.0"), 1u);
  EXPECT_TRUE(capture.contains("face[8] scrfd_conf=0.900 box=(300,600,20,24) 占图0.06% box面积=480"));
  EXPECT_TRUE(capture.contains("已评估的 SCRFD 人脸 ROI 均清晰"));

  // Entirely outside the photo: no region; the whole photo decides.
  log::testing::ScopedCapture outside;
  // With its margin the box starts at column 1184 while its right edge is held at 1000, so the
  // crop width is 0. The fallback then scales 1000 x 800 to a longer side of 900.
  EXPECT_FALSE(photo_blur_verdict(sharp, {face(1200, 100, 50, 50)}, "o.jpg", 1, false, 0.5f));
  EXPECT_TRUE(outside.contains("crop过小跳过"));
  EXPECT_TRUE(outside.contains("人脸分支无有效ROI"));
  EXPECT_TRUE(outside.contains("全图回退 gray=900x720"));

  log::testing::ScopedCapture tiny;
  // A width of 4 is under the minimum of 5, so the face is ignored although one is given. The
  // verdict itself is not checked, only that the final line is still logged.
  photo_blur_verdict(testing::flat_photo(4, 50, 10), {face(0, 0, 4, 4)}, "t.jpg", 1, false, 0.5f);
  EXPECT_TRUE(tiny.contains("人脸分支未执行: 图尺寸过小"));
  EXPECT_TRUE(tiny.contains("最终 ai_blur="));
}

}  // namespace
}  // namespace zv::smart_pick::analysis
