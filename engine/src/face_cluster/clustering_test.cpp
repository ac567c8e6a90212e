/*
 * Exercises grouping, ordering, the choice of representative, input errors and statistics, mostly
 * through small hand-made vectors whose similarities can be worked out on paper. Faces collects
 * the parallel lists and passes them to cluster_faces; larger cases use generated vectors around
 * random centres.
 */
#include "face_cluster/clustering.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/log/log_capture.hpp"

namespace zv::face_cluster::clustering {
namespace {

// Parallel per-face lists for cluster_faces.
struct Faces {
  std::vector<std::vector<float>> features;
  std::vector<float> confidences;
  std::vector<FaceDetection> detections;
  std::vector<std::string> paths;

  // An empty path becomes "p" plus the current count, giving each such face a photo of its own.
  // conf is stored both as confidence and as detection score, so the two clustering forms can be
  // fed the same data.
  void add(std::vector<float> f, std::string path = "", float w = 10, float h = 10, float conf = 0.9f) {
    features.push_back(std::move(f));
    confidences.push_back(conf);
    FaceDetection d;
    d.box = {0, 0, w, h};
    d.score = conf;
    detections.push_back(d);
    paths.push_back(path.empty() ? "p" + std::to_string(paths.size()) : path);
  }
  Result<std::vector<FaceCluster>> cluster(double threshold) const {
    return cluster_faces(threshold, features, confidences, detections, paths);
  }
};

// Keeps the cluster order, so comparing the result checks the sorting as well as the grouping.
std::vector<std::vector<uint64_t>> members(const std::vector<FaceCluster>& cs) {
  std::vector<std::vector<uint64_t>> m;
  for (const auto& c : cs) m.push_back(c.faceIndices);
  return m;
}

TEST(Clustering, NoFacesAndOneFace) {
  log::testing::ScopedCapture capture;
  Faces none;
  EXPECT_TRUE(none.cluster(0.5)->empty());
  Faces one;
  one.add({1, 2});
  auto c = one.cluster(5.0);  // even above 1
  ASSERT_TRUE(c.ok());
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ((*c)[0], (FaceCluster{0, {0}, 0, 1, false, false, std::nullopt}));
  // Both calls return before the timed stages, so no timing line is written.
  EXPECT_EQ(capture.count("[fc_perf]"), 0u);
}

TEST(Clustering, ThresholdAtAndJustAboveASimilarity) {
  struct Case {
    std::vector<float> a, b;
    double threshold;
    size_t clusters;
  };
  // The similarities are 1 for equal vectors, 0 for perpendicular ones, 24/25 = 0.96 for {3,4}
  // with {4,3} and -1 for opposite ones. The thresholds sit at or just below the value, then just
  // above, which shows that reaching the threshold exactly is enough for a link.
  for (const Case& c : {Case{{1, 0}, {1, 0}, 1.0, 1}, Case{{1, 0}, {1, 0}, 1.0001, 2}, Case{{1, 0}, {0, 1}, 0.0, 1},
                        Case{{1, 0}, {0, 1}, 1e-9, 2}, Case{{3, 4}, {4, 3}, 0.9599, 1}, Case{{3, 4}, {4, 3}, 0.9601, 2},
                        Case{{1, 0}, {-1, 0}, -1.0, 1}, Case{{1, 0}, {-1, 0}, -0.9999, 2}}) {
    Faces f;
    f.add(c.a);
    f.add(c.b);
    auto out = f.cluster(c.threshold);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->size(), c.clusters) << c.threshold;
  }
}

TEST(Clustering, ThresholdMinusTwoLinksAllButZeroVectors) {
  Faces f;
  f.add({1, 0});
  f.add({0, 0});
  f.add({-1, 0.5f});
  f.add({0.2f, -3});
  f.add({0, 0, 0});  // other length and zero: alone
  // No cosine lies below -1, so this threshold alone would link every pair; the zero vectors stay
  // apart all the same.
  auto out = f.cluster(-2.0);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(members(*out), (std::vector<std::vector<uint64_t>>{{0, 2, 3}, {1}, {4}}));
  for (size_t i = 0; i < out->size(); ++i) EXPECT_EQ((*out)[i].clusterId, i);
}

TEST(Clustering, ChainEndsInOneClusterAndEqualSizesOrderBySmallestIndex) {
  // a-b and b-c linked (cos 0.8), a-c not (cos 0.28); d-e a pair of their own.
  Faces f;
  f.add({0, 0, 1});   // 0: d
  f.add({1, 0, 0});   // 1: a
  f.add({0.8f, 0.6f, 0});  // 2: b
  f.add({0.28f, 0.96f, 0});  // 3: c
  f.add({0, 0.1f, 1});  // 4: e
  f.add({0, -1, 0});  // 5: alone
  auto out = f.cluster(0.75);
  ASSERT_TRUE(out.ok());
  // The group of three leads although {0, 4} holds the smallest index: size decides first, and the
  // index only between equal sizes.
  EXPECT_EQ(members(*out), (std::vector<std::vector<uint64_t>>{{1, 2, 3}, {0, 4}, {5}}));
  EXPECT_EQ((*out)[1].clusterId, 1u);
}

TEST(Clustering, LabelPropagationTiesGoToTheSmallerLabel) {
  // Face 4 is linked to 0 and 2 only: equal pull, label 0 wins. 0-1 and 2-3 are pairs.
  const std::vector<std::vector<size_t>> nb = {{1, 4}, {0}, {3, 4}, {2}, {0, 2}};
  const auto labels = propagate_labels(nb);
  EXPECT_EQ(labels, propagate_labels(nb));
  // Face 1 has face 0 as its only neighbour and so ends up with its label; faces 3 and 2 behave
  // alike. The label of face 4 itself is not asserted.
  EXPECT_EQ(labels[0], labels[1]);
  EXPECT_EQ(labels[2], labels[3]);
  // A face without neighbours keeps its own label.
  EXPECT_EQ(propagate_labels({{}, {2}, {1}})[0], 0u);
  // In-place updates keep the two from swapping labels forever: if face 0 goes first it takes
  // label 1, and face 1 then sees label 1 and keeps it.
  const auto pair = propagate_labels({{1}, {0}});
  EXPECT_EQ(pair[0], pair[1]);
}

TEST(Clustering, RepresentativePrefersSinglePhotoFacesThenAreaThenConfidenceThenLater) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<float> areas;  // width, height 1
    std::vector<float> conf;
    uint64_t rep;
  };
  // In the last row NaN ties with 10 and the confidences are equal, so each later member replaces
  // the best so far and position 2 wins.
  const Case cases[] = {
      {{"x", "x", "y"}, {900, 800, 10}, {0.9f, 0.9f, 0.1f}, 2},  // two faces of one photo never win
      {{"a", "b", "c"}, {10, 30, 20}, {0.9f, 0.1f, 0.9f}, 1},    // larger box
      {{"a", "b", "c"}, {10, 10, 10}, {0.5f, 0.8f, 0.7f}, 1},    // then confidence
      {{"a", "b", "c"}, {10, 10, 10}, {0.5f, 0.5f, 0.5f}, 2},    // full tie: the later member
      {{"a", "b", "c"}, {std::nanf(""), 10, 10}, {0.5f, 0.5f, 0.5f}, 2},
  };
  for (const Case& c : cases) {
    Faces f;
    // Identical vectors put all three faces into one cluster with members {0, 1, 2}. Position and
    // face index then coincide, so rep serves for both checks below.
    for (size_t i = 0; i < 3; ++i) f.add({1, 0}, c.paths[i], c.areas[i], 1, c.conf[i]);
    auto out = f.cluster(0.5);
    ASSERT_TRUE(out.ok());
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ((*out)[0].representativeFaceIndex, c.rep);
    EXPECT_EQ(pick_representative_face({0, 1, 2}, f.confidences, f.detections, f.paths), c.rep);
  }
  // The result is the position 0, not face 7. A single member is answered before the lists are
  // read, so they can be empty.
  EXPECT_EQ(pick_representative_face({7}, {}, {}, {}), 0u);
}

TEST(Clustering, InputErrors) {
  Faces f;
  f.add({1});
  f.add({1});
  f.add({1});
  // Leaves two detections against three of everything else.
  f.detections.pop_back();
  EXPECT_EQ(f.cluster(0.5).message(), "数据长度不一致: features=3, confidences=3, detections=2, face_index_to_image=3");
  Faces e;
  e.add({});
  e.add({1});
  EXPECT_EQ(e.cluster(0.5).message(), "特征向量为空");
}

// Face i belongs to person i % people: that person's random centre plus noise of 0.4 per value.
// Two faces of one person have a cosine near 1 / (1 + 0.16) = 0.86 and those of different people
// one around 0, so thresholds of 0.5 or 0.55 separate them clearly.
std::vector<std::vector<float>> generated(size_t n, size_t people, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0, 1);
  std::vector<std::vector<float>> centres(people, std::vector<float>(64));
  for (auto& c : centres)
    for (auto& v : c) v = g(rng);
  std::vector<std::vector<float>> out;
  for (size_t i = 0; i < n; ++i) {
    auto f = centres[i % people];
    for (auto& v : f) v += 0.4f * g(rng);
    out.push_back(f);
  }
  return out;
}

TEST(Clustering, SameInputSameClustersAndTimingLog) {
  Faces f;
  // The 300 faces are spread over 50 photo names, six to each, and over 12 people with 25 faces
  // each.
  for (auto& v : generated(300, 12, 5)) f.add(v, "img" + std::to_string(f.paths.size() % 50));
  log::testing::ScopedCapture capture;
  auto first = f.cluster(0.55);
  auto second = f.cluster(0.55);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);
  // One cluster for each generated person.
  EXPECT_EQ(first->size(), 12u);
  // Each of the two runs logs its stages in a single line.
  EXPECT_EQ(capture.count(log::Level::Info, "[fc_perf] 聚类子阶段 | N=300 | 邻接矩阵="), 2u);
}

TEST(Clustering, OwnedEntriesTakeTheSameRoad) {
  std::vector<FaceFeatureEntry> entries;
  Faces f;
  for (auto& v : generated(60, 4, 9)) {
    f.add(v, "im" + std::to_string(entries.size() / 3), 10, 10, 0.9f);
    // Built from what add has just stored, so both forms receive the same path, vector and score.
    // Three entries in a row share a photo name.
    entries.push_back({f.paths.back(), entries.size(), v, f.detections.back()});
  }
  auto a = cluster_face_features(entries, 0.5);
  auto b = f.cluster(0.5);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  // Entries 0 and 1 pass the check, so the message must name index 2.
  entries[2].featureVector.clear();
  EXPECT_EQ(cluster_face_features(entries, 0.5).message(), "特征向量为空: 索引 2");
  entries[2].featureVector = {1, 2};
  EXPECT_EQ(cluster_face_features(entries, 0.5).message(), "特征向量长度不一致: 索引 0 长度为 64, 索引 2 长度为 2");
  EXPECT_TRUE(cluster_face_features({}, 0.5)->empty());
}

TEST(Clustering, Stats) {
  // Only faceCount is filled in, as the statistics read nothing else.
  std::vector<FaceCluster> cs(3);
  cs[0].faceCount = 5;
  cs[1].faceCount = 2;
  cs[2].faceCount = 1;
  const ClusterStats s = compute_cluster_stats(cs);
  EXPECT_EQ(s.totalFaces, 8u);
  EXPECT_EQ(s.clusterCount, 3u);
  EXPECT_EQ(s.largestClusterSize, 5u);
  EXPECT_EQ(s.smallestClusterSize, 1u);
  EXPECT_DOUBLE_EQ(s.averageClusterSize, 8.0 / 3.0);
  // An empty list returns before the division, leaving zeros in all fields.
  const ClusterStats z = compute_cluster_stats({});
  EXPECT_EQ(z.totalFaces + z.clusterCount + z.largestClusterSize + z.smallestClusterSize, 0u);
  EXPECT_EQ(z.averageClusterSize, 0.0);
}

}  // namespace
}  // namespace zv::face_cluster::clustering
