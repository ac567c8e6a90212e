// The pairing of person photos with group faces: threshold, one to one,
// highest similarity first, and the choice of the face on a person photo.
#include "controller/group_photo_roster/gpr_id_matching.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

std::vector<double> xAxis() { return {1.0, 0.0}; }

TEST(GprIdMatchingTest, CosineIsZeroForMismatchedEmptyOrZeroVectors) {
  EXPECT_DOUBLE_EQ(gprCosineSimF32ToList({1, 0}, {1, 0}), 1.0);
  EXPECT_NEAR(gprCosineSimF32ToList({1, 1}, {1, 0}), std::sqrt(0.5), 1e-12);
  EXPECT_EQ(gprCosineSimF32ToList({1, 0}, {1, 0, 0}), 0.0);
  EXPECT_EQ(gprCosineSimF32ToList({}, {}), 0.0);
  EXPECT_EQ(gprCosineSimF32ToList({0, 0}, {1, 0}), 0.0);
}

TEST(GprIdMatchingTest, HalfBindsAndJustBelowDoesNot) {
  struct Case {
    std::vector<float> face;
    std::vector<double> photo;
    bool binds;
  };
  const double below = 0.4999;
  const Case cases[] = {
      // (1,0,0,0) against (1,1,1,1): exactly one half.
      {{1, 0, 0, 0}, {1, 1, 1, 1}, true},
      {{1, 0}, {below, std::sqrt(1 - below * below)}, false},
      {{1, 0}, {0.9, std::sqrt(1 - 0.81)}, true},
      {{1, 0}, {0, 1}, false},
  };
  for (const Case& c : cases) {
    const std::vector<GprFaceAssignment> out = gprUniqueIdIndexPerFace({c.face}, {c.photo});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].photo.has_value(), c.binds) << c.photo[0];
    if (c.binds) {
      EXPECT_NEAR(*out[0].similarity, gprCosineSimF32ToList(c.face, c.photo), 1e-12);
    }
  }
  EXPECT_EQ(gprCosineSimF32ToList({1, 0, 0, 0}, {1, 1, 1, 1}), 0.5);
}

TEST(GprIdMatchingTest, TwoPhotosCompetingForOneFaceTheHigherWinsTheOtherTakesItsNextBest) {
  // Face 0 is liked by both photos; photo 1 likes face 1 enough, photo 0
  // does not.
  const std::vector<std::vector<float>> faces{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
  const std::vector<std::vector<double>> photos{{0.95, 0.0, 0.312}, {0.8, 0.6, 0.0}};
  const std::vector<GprFaceAssignment> out = gprUniqueIdIndexPerFace(faces, photos);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(out[0].photo);
  EXPECT_EQ(*out[0].photo, 0);
  ASSERT_TRUE(out[1].photo);
  EXPECT_EQ(*out[1].photo, 1);
  EXPECT_NEAR(*out[1].similarity, 0.6, 1e-6);

  // When the loser's next best is under the threshold it stays unbound.
  const std::vector<std::vector<double>> weaker{{0.95, 0.0, 0.312}, {0.8, 0.45, 0.39}};
  const std::vector<GprFaceAssignment> second = gprUniqueIdIndexPerFace(faces, weaker);
  EXPECT_EQ(*second[0].photo, 0);
  EXPECT_FALSE(second[1].photo);
}

TEST(GprIdMatchingTest, AnEmptyFeatureNeverBinds) {
  const std::vector<GprFaceAssignment> out = gprUniqueIdIndexPerFace({{}, {1.0f, 0.0f}}, {xAxis(), xAxis()});
  EXPECT_FALSE(out[0].photo);
  ASSERT_TRUE(out[1].photo);
  EXPECT_FALSE(gprUniqueIdIndexPerFace({{1.0f, 0.0f}}, {{}})[0].photo);
}

TEST(GprIdMatchingTest, TheFaceOfAPersonPhotoByScoreOrByBox) {
  bridge::ImageFaceResult image;
  const auto detection = [](float side, float score) {
    bridge::FaceDetection d;
    d.box = bridge::FaceBox{0, 0, side, side};
    d.score = score;
    return d;
  };
  image.faces = {detection(100, 0.8f), detection(50, 0.9f)};
  EXPECT_EQ(gprBestIdFaceIndex(image, false), 1);
  EXPECT_EQ(gprBestIdFaceIndex(image, true), 0);
  // Equal boxes: the higher score; equal both: the earlier.
  image.faces = {detection(80, 0.5f), detection(80, 0.7f), detection(80, 0.7f)};
  EXPECT_EQ(gprBestIdFaceIndex(image, true), 1);
  EXPECT_EQ(gprBestIdFaceIndex(image, false), 1);
  image.faces.clear();
  EXPECT_EQ(gprBestIdFaceIndex(image, false), 0);
}

TEST(GprIdMatchingTest, ProgressLabelCountsWhileDetectingAndShowsTheTotalAfter) {
  bridge::ClusterProgress p;
  p.stage = "detecting";
  p.current = 2;
  EXPECT_EQ(gprMatchingFaceProgressLabel(p, 3), QStringLiteral("正在匹配人脸 2/3"));
  p.current = 9;
  EXPECT_EQ(gprMatchingFaceProgressLabel(p, 3), QStringLiteral("正在匹配人脸 3/3"));
  p.stage = "clustering";
  p.current = 0;
  EXPECT_EQ(gprMatchingFaceProgressLabel(p, 3), QStringLiteral("正在匹配人脸 3/3"));
  EXPECT_EQ(gprMatchingFaceProgressLabel(p, 0), QStringLiteral("正在匹配人脸 1/1"));
}

// A workbook of five heads bound in part names the count and each cause;
// all bound says nothing here (the run says "匹配完成").
TEST(GprIdMatchingTest, APartMatchSaysHowManyNamesWereBoundAndWhyTheOthersWereNot) {
  EXPECT_TRUE(gprPartialMatchText(5, 0, 5, false).isEmpty());
  EXPECT_EQ(gprPartialMatchText(5, 3, 2, false), QStringLiteral("已绑定 2/5 个姓名，3 张头像未找到匹配的人脸（3 张未检测到人脸）"));
  EXPECT_EQ(gprPartialMatchText(5, 1, 2, false),
            QStringLiteral("已绑定 2/5 个姓名，3 张头像未找到匹配的人脸（1 张未检测到人脸，2 张与合影中未绑定的人脸都不够相似）"));
  EXPECT_EQ(gprPartialMatchText(2, 0, 0, true),
            QStringLiteral("已绑定 0/2 个姓名，2 张头像未找到匹配的人脸（2 张因合影中已没有未绑定的人脸）"));
  // Photos the engine could not decode are not photos without a face.
  EXPECT_EQ(gprPartialMatchText(5, 1, 1, false, {}, 2),
            QStringLiteral("已绑定 1/5 个姓名，4 张头像未找到匹配的人脸（2 张图片已损坏或格式不受支持，1 张未检测到人脸，"
                           "1 张与合影中未绑定的人脸都不够相似）"));
  EXPECT_EQ(gprPartialMatchText(1, 0, 0, true, {}, 1),
            QStringLiteral("已绑定 0/1 个姓名，1 张头像未找到匹配的人脸（1 张图片已损坏或格式不受支持）"));
}

// The rows a workbook's import left out count with the names it sent: a
// named head with no face, a name without a head, a head without a name;
// everything sent bound is still not "匹配完成" when a row was left out.
TEST(GprIdMatchingTest, AWorkbooksRowsLeftOutAreToldWithTheMatch) {
  struct Case {
    int asked, withoutFace, bound;
    GprWorkbookLeftOut leftOut;
    const char* said;
  };
  const Case cases[] = {
      {3, 0, 3, {1, 0, 1}, "已绑定 3/4 个姓名，1 张头像未找到匹配的人脸（1 张未检测到人脸）；1 行姓名为空，其头像未导入"},
      {3, 0, 3, {0, 0, 2}, "已绑定 3/3 个姓名；2 行姓名为空，其头像未导入"},
      {4, 1, 2, {1, 1, 0},
       "已绑定 2/6 个姓名，4 张头像未找到匹配的人脸（2 张未检测到人脸，1 行没有嵌入头像，1 张与合影中未绑定的人脸都不够相似）"},
      {2, 0, 2, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gprPartialMatchText(c.asked, c.withoutFace, c.bound, false, c.leftOut), QString::fromUtf8(c.said))
        << c.said;
  }
}

}  // namespace
}  // namespace zv
