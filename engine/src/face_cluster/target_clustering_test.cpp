// Target persons among photo faces, and the same-photo split.
#include <gtest/gtest.h>

#include "face_cluster/same_photo_split.hpp"
#include "face_cluster/target_clustering.hpp"

namespace zv::face_cluster {
namespace {

// Unit vector along component k with a small tilt in component 7, so k should stay below 7. The
// cosine of axis(0) with axis(0, 0.02f) is about 0.9998, while two different axes give almost 0,
// so a threshold of 0.9 parts them clearly.
std::vector<float> axis(size_t k, float tilt = 0) {
  std::vector<float> v(8, 0.0f);
  v[k] = 1.0f;
  v[7] = tilt;
  return v;
}

bridge::ImageFaceResult photo(std::string path, std::vector<std::vector<float>> embeddings) {
  bridge::ImageFaceResult r;
  r.path = std::move(path);
  for (size_t i = 0; i < embeddings.size(); ++i) {
    bridge::FaceDetection f;
    f.box = {float(10 * i), 0, 50, 50};
    f.score = 0.9f;
    r.faces.push_back(f);
  }
  // Moved only after the loop, which still reads its size to make one detection per embedding.
  r.embeddings = std::move(embeddings);
  return r;
}

TEST(TargetClustering, TargetsGetTheirFacesAndTheRestIsUnclassifiedLast) {
  // Targets 0 and 1 look alike; target 2 is someone else; one photo has nobody known.
  const std::vector<std::vector<float>> targets = {axis(0), axis(0, 0.01f), axis(1)};
  std::vector<bridge::ImageFaceResult> results;
  // Faces number on through the photos: a0 to a4 hold 0 to 4, b0 holds 5, b1 holds 6 and 7.
  for (int i = 0; i < 5; ++i) results.push_back(photo("a" + std::to_string(i), {axis(0, 0.02f)}));
  results.push_back(photo("b0", {axis(1, 0.01f)}));
  results.push_back(photo("b1", {axis(1, 0.02f), axis(3)}));
  results.push_back(photo("none", {}));
  auto out = service::cluster_with_targets(0.9, targets, results);
  ASSERT_TRUE(out.ok()) << out.message();
  ASSERT_EQ(out->clusters.size(), 3u);
  std::map<uint64_t, uint64_t> faces_of;
  for (size_t i = 0; i + 1 < out->clusters.size(); ++i) {
    const auto& c = out->clusters[i];
    EXPECT_EQ(c.clusterId, i);
    ASSERT_TRUE(c.targetPersonIndex.has_value());
    EXPECT_FALSE(c.isUnassigned);
    faces_of[*c.targetPersonIndex] = c.faceCount;
  }
  // Target 2 gets face 5 from b0 and face 6 from b1.
  EXPECT_EQ(faces_of, (std::map<uint64_t, uint64_t>{{0, 5}, {2, 2}}));  // target 1 shares target 0's cluster
  const auto& last = out->clusters.back();
  EXPECT_TRUE(last.isUnassigned);
  EXPECT_TRUE(last.isIsolated);
  EXPECT_FALSE(last.targetPersonIndex.has_value());
  EXPECT_EQ(last.clusterId, 2u);
  EXPECT_EQ(last.faceCount, 1u);
  // The photo without faces is dropped; members count only kept faces.
  ASSERT_EQ(out->kept.size(), 7u);
  uint64_t total = 0;
  for (const auto& c : out->clusters) total += c.faceCount;
  // 5 + 2 + 1: only photo faces are counted, the target embeddings are not.
  EXPECT_EQ(total, 8u);
  EXPECT_EQ(last.faceIndices, std::vector<uint64_t>{7});
}

// Both faces match the target almost perfectly, so only their shared photo keeps the second one
// out.
TEST(TargetClustering, TwoFacesOfOnePhotoNeverShareATarget) {
  auto out = service::cluster_with_targets(0.9, {axis(0)}, {photo("p", {axis(0, 0.01f), axis(0, 0.02f)})});
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->clusters.size(), 2u);
  EXPECT_EQ(out->clusters[0].faceCount, 1u);
  EXPECT_TRUE(out->clusters[1].isUnassigned);
}

// Face 0 opens a part, face 1 shares p1 and opens a second, face 2 fits the first, and face 3
// clashes with both and opens a third. The result {0, 2} leads by size; the clusters of one face
// follow in input order, so {4} precedes {1} and {3}.
TEST(SamePhotoSplit, FirstFitPartsThenSizeOrder) {
  std::vector<std::string> paths = {"p1", "p1", "p2", "p1", "q"};
  std::vector<bridge::FaceDetection> dets(5);
  std::vector<float> conf(5, 0.5f);
  bridge::FaceCluster mixed;
  mixed.faceIndices = {0, 1, 2, 3};
  mixed.faceCount = 4;
  mixed.isIsolated = true;
  mixed.targetPersonIndex = 3;
  bridge::FaceCluster single;
  single.faceIndices = {4};
  single.faceCount = 1;
  single.isIsolated = true;
  const auto out = ogp_clustering::split_same_photo_clusters({single, mixed}, conf, dets, paths);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].faceIndices, (std::vector<uint64_t>{0, 2}));
  EXPECT_FALSE(out[0].isIsolated);
  // The parts of a split cluster lose the target index 3 and the isolated flag that the mixed
  // cluster carried.
  EXPECT_FALSE(out[0].targetPersonIndex.has_value());
  EXPECT_EQ(out[1].faceIndices, std::vector<uint64_t>{4});  // unchanged cluster keeps its flags
  EXPECT_TRUE(out[1].isIsolated);
  EXPECT_EQ(out[2].faceIndices, std::vector<uint64_t>{1});
  EXPECT_EQ(out[3].faceIndices, std::vector<uint64_t>{3});
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].clusterId, i);
}

}  // namespace
}  // namespace zv::face_cluster
