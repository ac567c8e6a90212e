// Density clustering on hand-made point sets, the scene stage's parameters,
// merging and attaching, and the sensitivity the split works with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "common/log/log_capture.hpp"
#include "common/result.hpp"
#include "face_cluster/hdbscan.hpp"
#include "face_cluster/scene_clustering.hpp"
#include "face_cluster/scene_weighting.hpp"

namespace zv::face_cluster {
namespace {

std::vector<std::vector<float>> blob(float cx, float cy, int count, float spread) {
  std::vector<std::vector<float>> out;
  for (int i = 0; i < count; ++i) {
    const float a = float(i) * 2.399963f;  // golden angle: an even spread
    const float r = spread * std::sqrt(float(i + 1) / float(count));
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return out;
}

TEST(Hdbscan, TwoDenseBlobsAndAnOutlier) {
  auto points = blob(0, 0, 10, 0.5f);
  auto second = blob(10, 10, 8, 0.5f);
  points.insert(points.end(), second.begin(), second.end());
  points.push_back({50, -40});
  auto labels = hdbscan::cluster(points, {4, 3, false});
  ASSERT_TRUE(labels.ok()) << labels.message();
  const std::vector<int32_t>& l = *labels;
  for (int i = 1; i < 10; ++i) EXPECT_EQ(l[size_t(i)], l[0]);
  for (int i = 11; i < 18; ++i) EXPECT_EQ(l[size_t(i)], l[10]);
  EXPECT_GE(l[0], 0);
  EXPECT_GE(l[10], 0);
  EXPECT_NE(l[0], l[10]);
  EXPECT_EQ(l[18], -1);
}

TEST(Hdbscan, SingleClusterOnlyWhenAllowed) {
  const auto points = blob(0, 0, 12, 1.0f);
  auto relaxed = hdbscan::cluster(points, {2, 2, true});
  ASSERT_TRUE(relaxed.ok());
  EXPECT_TRUE(std::all_of(relaxed->begin(), relaxed->end(), [](int32_t v) { return v >= 0; }));
  // Two points can never make a cluster without the single-cluster allowance.
  auto pair = hdbscan::cluster({{0, 0}, {0, 1}}, {2, 2, false});
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(*pair, (std::vector<int32_t>{-1, -1}));
}

TEST(Hdbscan, RefusesBadPoints) {
  EXPECT_FALSE(hdbscan::cluster({{0, 0}, {1}}, {}).ok());
  EXPECT_FALSE(hdbscan::cluster({{0, NAN}, {1, 1}}, {}).ok());
  EXPECT_TRUE(hdbscan::cluster({}, {})->empty());
}

TEST(SceneParams, SensitivityTable) {
  struct Row {
    double s;
    size_t mcs, min_samples;
    float merge, attach;
  };
  const Row rows[] = {{0, 8, 4, 0.78f, 0.55f},      {0.1, 7, 3, 0.795f, 0.565f}, {0.25, 7, 3, 0.8175f, 0.5875f},
                      {0.3, 6, 3, 0.825f, 0.595f},  {0.5, 5, 2, 0.855f, 0.625f}, {0.6, 4, 2, 0.87f, 0.64f},
                      {0.75, 3, 2, 0.8925f, 0.6625f}, {0.9, 3, 2, 0.915f, 0.685f}, {1, 2, 2, 0.93f, 0.70f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.s);
    const auto p = scene::scene_params(0.35 + 0.4 * r.s, 20);
    EXPECT_EQ(p.min_cluster_size, r.mcs);
    EXPECT_EQ(p.min_samples, r.min_samples);
    EXPECT_NEAR(p.merge_threshold, r.merge, 1e-6);
    EXPECT_NEAR(p.attach_threshold, r.attach, 1e-6);
  }
  EXPECT_EQ(scene::scene_params(0.35, 5).min_cluster_size, 5u);
  EXPECT_EQ(scene::scene_params(0.35, 5).min_samples, 2u);
  EXPECT_EQ(scene::scene_params(0.35, 2).min_cluster_size, 2u);
}

std::vector<float> unit(float angle_deg) {
  const float a = angle_deg * 3.14159265f / 180.0f;
  return {std::cos(a), std::sin(a)};
}

TEST(SceneMerge, ClosestCentroidsMergeDownToTheThreshold) {
  // Clusters at 0, 10 and 90 degrees: cos(10) = 0.985 merges, cos(80) does not.
  const std::vector<std::vector<float>> e = {unit(0), unit(0), unit(10), unit(10), unit(90), unit(90)};
  const auto lists = scene::merge_close_clusters(e, {0, 0, 3, 3, 1, 1}, 0.9f);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists.at(0), (std::vector<size_t>{0, 1, 2, 3}));  // the smaller id survives
  EXPECT_EQ(lists.at(1), (std::vector<size_t>{4, 5}));
  const float exact = std::cos(10 * 3.14159265f / 180.0f);
  EXPECT_EQ(scene::merge_close_clusters(e, {0, 0, 1, 1, -1, -1}, exact + 0.0001f).size(), 2u);
}

TEST(SceneAttach, NoiseJoinsTheNearestCentroidWhenCloseEnough) {
  const std::vector<std::vector<float>> e = {unit(0), unit(0), unit(20), unit(80), unit(85)};
  const auto out = scene::attach_noise_images(e, {0, 0, -1, -1, -1}, 0.9f);
  EXPECT_EQ(out, (std::vector<int32_t>{0, 0, 0, -1, -1}));  // never to another noise photo
  EXPECT_EQ(scene::renumber_by_cluster_size({4, 4, 1, -3, 1, 1}), (std::vector<int32_t>{1, 1, 0, -1, 0, 0}));
}

TEST(SceneClustering, OnePhotoTwoPhotosAndTwoScenes) {
  EXPECT_EQ(*scene::cluster_scene_embeddings({unit(5)}, 0.55, {"a"}), (std::vector<int32_t>{0}));
  // Two near-identical photos: the relaxed retry makes them one scene.
  EXPECT_EQ(*scene::cluster_scene_embeddings({unit(0), unit(1)}, 0.55, {"a", "b"}),
            (std::vector<int32_t>{0, 0}));
  std::vector<std::vector<float>> e;
  for (int i = 0; i < 6; ++i) e.push_back(unit(float(i) * 0.5f));
  for (int i = 0; i < 4; ++i) e.push_back(unit(90 + float(i) * 0.5f));
  auto labels = scene::cluster_scene_embeddings(e, 0.75, std::vector<std::string>(10, "p"));
  ASSERT_TRUE(labels.ok());
  EXPECT_EQ(*labels, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(scene::cluster_scene_embeddings({{1, 0}, {1}}, 0.5, {"a", "b"}).message(), "场景 embedding 维数不一致");
}

// A blue frame around a red centre, with a mask that finds no subject.
TEST(SceneWeighting, AnEmptyMaskKeepsTheBackgroundAndPaintsTheSubjectFromTheCentre) {
  Rgb8Image img{40, 40, std::vector<uint8_t>(40 * 40 * 3, 0)};
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      const bool centre = x >= 10 && x < 30 && y >= 10 && y < 30;
      uint8_t* p = &img.data[(size_t(y) * 40 + x) * 3];
      p[0] = centre ? 255 : 0;
      p[2] = centre ? 0 : 255;
    }
  const saliency::GrayF32Image nothing{8, 8, std::vector<float>(64, 0.0f)};
  Rgb8Image background = img;
  scene::weight_by_saliency(background, nothing, scene::SceneMode::Background);
  EXPECT_EQ(background.data, img.data) << "every weight is at most 0.32";
  Rgb8Image subject = img;
  scene::weight_by_saliency(subject, nothing, scene::SceneMode::Subject);
  for (size_t i = 0; i < subject.data.size(); i += 3) {
    ASSERT_EQ(subject.data[i], 255) << i / 3;
    ASSERT_EQ(subject.data[i + 1], 0) << i / 3;
    ASSERT_EQ(subject.data[i + 2], 0) << i / 3;
  }
}

TEST(SceneLabel, ShortFileLabelKeepsTheEnd) {
  EXPECT_EQ(scene::short_file_label("/x/y/photo.jpg"), "photo.jpg");
  std::string longName;
  for (int i = 0; i < 90; ++i) longName += "照";
  const std::string label = scene::short_file_label("/d/" + longName);
  EXPECT_EQ(label.rfind("…", 0), 0u);
  EXPECT_EQ(label.size(), std::string("…").size() + 79 * std::string("照").size());
}

}  // namespace
}  // namespace zv::face_cluster

namespace zv::face_cluster::scene {
Status split_scenes(const std::string& model_path, int32_t mode, double sensitivity,
                    const std::vector<std::string>& paths,
                    const std::function<void(uint64_t, uint64_t, double, std::string)>& post);
}

namespace zv::face_cluster {
namespace {

TEST(SceneSplitSensitivity, AValueOutsideTheRangeIsNamedWithTheOneUsed) {
  struct Case {
    double given;
    const char* info;  // the expected line, or none
    bool warned;
  };
  for (const Case& k : {Case{-0.2, "[fc_scene_split] 敏感度 -0.2000 规范为 0.0000（有效范围 0～1）", false},
                        Case{1.3, "[fc_scene_split] 敏感度 1.3000 规范为 1.0000（有效范围 0～1）", false},
                        Case{std::nan(""), nullptr, true}, Case{0.5, nullptr, false}}) {
    SCOPED_TRACE(k.given);
    log::testing::ScopedCapture capture;
    // No photos: the split stops right after its set-up.
    ASSERT_TRUE(scene::split_scenes("", 0, k.given, {}, [](uint64_t, uint64_t, double, std::string) {}).ok());
    EXPECT_EQ(capture.count(log::Level::Info, "规范为"), k.info ? 1u : 0u);
    if (k.info) {
      EXPECT_TRUE(capture.contains(k.info));
    }
    EXPECT_EQ(capture.count(log::Level::Warn, "敏感度非有限值，改用 0.5"), k.warned ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zv::face_cluster
