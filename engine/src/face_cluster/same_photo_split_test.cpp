#include "face_cluster/same_photo_split.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"

namespace zv::ogp_clustering {
namespace {

bridge::FaceCluster cluster(std::vector<uint64_t> members) {
  bridge::FaceCluster c;
  c.faceCount = members.size();
  c.faceIndices = std::move(members);
  return c;
}

constexpr const char* kSplitLine = "[ogp_cluster] 同图互斥拆簇: ";

TEST(SamePhotoSplitEdges, EmptyListAndUnsplitListsLogNothingButAreRenumbered) {
  log::testing::ScopedCapture capture;
  EXPECT_TRUE(split_same_photo_clusters({}, {}, {}, {}).empty());
  const auto out = split_same_photo_clusters({cluster({0}), cluster({1, 2})}, {}, {}, {"a", "b", "c"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].faceIndices, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(out[0].clusterId, 0u);
  EXPECT_EQ(out[1].clusterId, 1u);
  EXPECT_EQ(capture.count(kSplitLine), 0u);
}

TEST(SamePhotoSplitEdges, ThreeClustersBecomingFiveAreLoggedOnce) {
  log::testing::ScopedCapture capture;
  const std::vector<std::string> paths = {"p", "p", "q", "q", "x"};
  const auto out = split_same_photo_clusters({cluster({0, 1}), cluster({2, 3}), cluster({4})}, {}, {}, paths);
  EXPECT_EQ(out.size(), 5u);
  EXPECT_EQ(capture.count(log::Level::Info, "[ogp_cluster] 同图互斥拆簇: 3 -> 5 簇"), 1u);
}

TEST(SamePhotoSplitEdges, FacesPastThePathListShareTheEmptyPath) {
  const auto out = split_same_photo_clusters({cluster({0, 7, 9})}, {}, {}, {"a"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].faceIndices, (std::vector<uint64_t>{0, 7}));
  EXPECT_EQ(out[1].faceIndices, std::vector<uint64_t>{9});
}

TEST(SamePhotoSplitEdges, RepresentativeTiesGoToConfidenceThenTheLaterMember) {
  std::vector<bridge::FaceDetection> dets(6);
  for (auto& d : dets) d.box = {0, 0, 10, 10};
  // Faces 0..2 on photos a, b, c and a twin of face 0 to force the split.
  const std::vector<std::string> paths = {"a", "b", "c", "a", "e", "f"};
  struct Case {
    std::vector<float> confidences;
    uint64_t representative;
  } cases[] = {{{0.5f, 0.9f, 0.7f, 0, 0, 0}, 1}, {{0.5f, 0.5f, 0.5f, 0, 0, 0}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.representative);
    const auto out = split_same_photo_clusters({cluster({0, 1, 2, 3})}, c.confidences, dets, paths);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].faceIndices, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(out[0].representativeFaceIndex, c.representative);
  }
  // A larger box wins over a higher confidence.
  dets[0].box = {0, 0, 20, 20};
  const auto out = split_same_photo_clusters({cluster({0, 1, 2, 3})}, {0.1f, 0.9f, 0.9f, 0}, dets, paths);
  EXPECT_EQ(out[0].representativeFaceIndex, 0u);
}

}  // namespace
}  // namespace zv::ogp_clustering
