/*
 * Turns face embeddings into numbered clusters. Both entry points check their input, obtain
 * neighbour lists, let propagate_labels settle a label for each face and hand the labels to
 * clusters_from_labels, which groups, sorts and numbers. Faces are identified throughout by their
 * index in the input, so the per-face lists must stay parallel. No state is kept between calls.
 */
#include "face_cluster/clustering.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "common/inference/neighbour_graph.hpp"
#include "common/log/log.hpp"
#include "face_cluster/chacha12.hpp"
#include "face_cluster/neighbour_rows.hpp"

namespace zv::face_cluster::clustering {

namespace {

// Any constant serves; it only has to be the same on every call.
constexpr std::array<uint8_t, 32> kShuffleSeed = {0x7a, 0x6f, 0x72, 0x76, 0x69, 0x6b, 0x2d, 0x66, 0x61, 0x63, 0x65,
                                                  0x2d, 0x63, 0x6c, 0x75, 0x73, 0x74, 0x65, 0x72, 0x2d, 0x6c, 0x61,
                                                  0x62, 0x65, 0x6c, 0x2d, 0x73, 0x65, 0x65, 0x64, 0x2d, 0x31};

// Ranking key of one cluster member, compared in field order. unique means that no other member of
// the same cluster comes from the same photo.
struct Candidate {
  bool unique;
  float area;
  float confidence;
};

// -1, 0, 1; NaN compares equal.
int compare_f(float a, float b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

// Positive when a ranks higher. Area matters only between members of equal uniqueness, confidence
// only when the areas tie as well.
int compare(const Candidate& a, const Candidate& b) {
  if (a.unique != b.unique) return a.unique ? 1 : -1;
  if (int c = compare_f(a.area, b.area)) return c;
  return compare_f(a.confidence, b.confidence);
}

size_t representative_position(const std::vector<uint64_t>& members, const std::vector<float>& confidences,
                               const std::vector<FaceDetection>& detections,
                               const std::vector<std::string>& paths) {
  // Counts cover this cluster only, so other people in the same photo do not matter. The keys are
  // views into paths, which outlives the map.
  std::unordered_map<std::string_view, size_t> per_path;
  for (uint64_t m : members) {
    if (m < paths.size()) ++per_path[paths[m]];
  }
  size_t best = 0;
  std::optional<Candidate> best_c;
  for (size_t pos = 0; pos < members.size(); ++pos) {
    const uint64_t m = members[pos];
    Candidate c{false, 0.0f, 0.0f};
    // A member index beyond any of the three lists keeps the zero key, so a position still comes
    // out when the lists are short.
    if (m < paths.size() && m < detections.size() && m < confidences.size()) {
      c.unique = per_path[paths[m]] == 1;
      c.area = detections[m].box.width * detections[m].box.height;
      c.confidence = confidences[m];
    }
    if (!best_c || compare(*best_c, c) <= 0) {  // ties go to the later member
      best = pos;
      best_c = c;
    }
  }
  return best;
}

// For inputs of exactly one face, which skip the neighbour search, so the threshold has no effect
// on them.
FaceCluster single_cluster() {
  FaceCluster c;
  c.faceIndices = {0};
  c.faceCount = 1;
  return c;
}

// Groups, clusters, order and numbering shared by both forms.
std::vector<FaceCluster> clusters_from_labels(const std::vector<size_t>& labels, const std::vector<float>& confidences,
                                              const std::vector<FaceDetection>& detections,
                                              const std::vector<std::string>& paths) {
  std::unordered_map<size_t, std::vector<uint64_t>> groups;
  // Indices are added in ascending order, so front() of each group is its smallest face index; the
  // sort below relies on that.
  for (size_t i = 0; i < labels.size(); ++i) groups[labels[i]].push_back(i);
  std::vector<FaceCluster> clusters;
  clusters.reserve(groups.size());
  for (auto& [label, members] : groups) clusters.push_back(build_face_cluster(members, confidences, detections, paths));
  // The map yields groups in no fixed order. Since no face is in two groups, the smallest index
  // settles every tie in size and the result is repeatable: {0,4}, {5}, {1,2,3} becomes {1,2,3},
  // {0,4}, {5}.
  std::stable_sort(clusters.begin(), clusters.end(), [](const FaceCluster& a, const FaceCluster& b) {
    if (a.faceCount != b.faceCount) return a.faceCount > b.faceCount;
    return a.faceIndices.front() < b.faceIndices.front();
  });
  // Numbered after sorting, so that clusterId equals the position in the returned list.
  for (size_t i = 0; i < clusters.size(); ++i) clusters[i].clusterId = i;
  return clusters;
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

}  // namespace

// Each face starts with its own index as label and then takes the label most common among its
// neighbours. Updates happen in place, so faces visited later in a round already see them. Labels
// are always face indices below n, which lets a plain vector do the counting; the neighbour
// indices must be below n too.
std::vector<size_t> propagate_labels(const std::vector<std::vector<size_t>>& neighbours) {
  const size_t n = neighbours.size();
  std::vector<size_t> labels(n), order(n);
  std::iota(labels.begin(), labels.end(), size_t{0});
  std::iota(order.begin(), order.end(), size_t{0});
  ChaCha12 rng(kShuffleSeed);
  std::vector<uint32_t> count(n, 0);  // per label, reset after each face
  std::vector<size_t> seen;
  for (int round = 0; round < kMaxRounds; ++round) {
    // Shuffles the order left by the round before, while the fixed seed keeps the whole sequence
    // of orders repeatable.
    if (n > 1) rng.shuffle(order);
    bool changed = false;
    for (size_t u : order) {
      // Without neighbours seen would stay empty and front() would be undefined; the face keeps
      // its label.
      if (neighbours[u].empty()) continue;
      seen.clear();
      for (size_t w : neighbours[u]) {
        if (count[labels[w]]++ == 0) seen.push_back(labels[w]);
      }
      size_t winner = seen.front();
      for (size_t l : seen) {
        // A tie goes to the smaller label: neighbour labels 3, 1, 3, 1 count two each, so the
        // winner moves from 3 to 1. The face's own label has weight only where its neighbours
        // carry it.
        if (count[l] > count[winner] || (count[l] == count[winner] && l < winner)) winner = l;
      }
      // Clears just the entries touched, so the cost follows the number of neighbours and not n.
      for (size_t l : seen) count[l] = 0;
      if (winner != labels[u]) {
        labels[u] = winner;
        changed = true;
      }
    }
    // After a round without changes, further rounds would change nothing either. Otherwise
    // kMaxRounds ends the loop.
    if (!changed) break;
  }
  return labels;
}

FaceCluster build_face_cluster(const std::vector<uint64_t>& members, const std::vector<float>& confidences,
                               const std::vector<FaceDetection>& detections,
                               const std::vector<std::string>& face_index_to_image) {
  FaceCluster c;
  c.faceIndices = members;
  c.faceCount = members.size();
  if (!members.empty()) {
    // The helper returns a position, while this field holds a face index: for members {4, 7, 9},
    // position 1 gives 7.
    c.representativeFaceIndex = members[representative_position(members, confidences, detections, face_index_to_image)];
  }
  return c;
}

size_t pick_representative_face(const std::vector<uint64_t>& members, const std::vector<float>& confidences,
                                const std::vector<FaceDetection>& detections,
                                const std::vector<std::string>& face_index_to_image) {
  // The lists are not read here, so they may be empty. An empty member list also gives 0, which
  // then points at no member.
  if (members.size() < 2) return 0;
  return representative_position(members, confidences, detections, face_index_to_image);
}

Result<std::vector<FaceCluster>> cluster_faces(double threshold, const std::vector<std::vector<float>>& features,
                                               const std::vector<float>& confidences,
                                               const std::vector<FaceDetection>& detections,
                                               const std::vector<std::string>& face_index_to_image) {
  const size_t n = features.size();
  if (n == 0) return std::vector<FaceCluster>{};
  if (confidences.size() != n || detections.size() != n || face_index_to_image.size() != n) {
    return make_error("数据长度不一致: features=" + std::to_string(n) + ", confidences=" +
                      std::to_string(confidences.size()) + ", detections=" + std::to_string(detections.size()) +
                      ", face_index_to_image=" + std::to_string(face_index_to_image.size()));
  }
  // Only the first vector is checked; unlike cluster_face_features, this form does not reject
  // vectors of differing length.
  if (features.front().empty()) return make_error("特征向量为空");
  if (n == 1) return std::vector<FaceCluster>{single_cluster()};

  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  const Adjacency neighbours = neighbour_lists(features, threshold);
  const double adjacency_s = std::chrono::duration<double>(Clock::now() - t0).count();
  t0 = Clock::now();
  const std::vector<size_t> labels = propagate_labels(neighbours);
  const double propagation_s = std::chrono::duration<double>(Clock::now() - t0).count();
  t0 = Clock::now();
  std::vector<FaceCluster> clusters = clusters_from_labels(labels, confidences, detections, face_index_to_image);
  const double build_s = std::chrono::duration<double>(Clock::now() - t0).count();
  log::info(kLogTarget, "[fc_perf] 聚类子阶段 | N=" + std::to_string(n) + " | 邻接矩阵=" + seconds(adjacency_s) +
                            "s 标签传播=" + seconds(propagation_s) + "s 建簇=" + seconds(build_s) + "s");
  return clusters;
}

Result<std::vector<FaceCluster>> cluster_face_features(const std::vector<FaceFeatureEntry>& entries, double threshold) {
  // Runs before the shortcuts below, so a single entry with an empty vector is an error too. Index
  // 0 is tested first, which makes its length a valid reference for the others.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].featureVector.empty()) return make_error("特征向量为空: 索引 " + std::to_string(i));
    if (entries[i].featureVector.size() != entries[0].featureVector.size()) {
      return make_error("特征向量长度不一致: 索引 0 长度为 " + std::to_string(entries[0].featureVector.size()) + ", 索引 " +
                        std::to_string(i) + " 长度为 " + std::to_string(entries[i].featureVector.size()));
    }
  }
  if (entries.empty()) return std::vector<FaceCluster>{};
  if (entries.size() == 1) return std::vector<FaceCluster>{single_cluster()};
  std::vector<std::vector<float>> features;
  std::vector<float> confidences;
  std::vector<FaceDetection> detections;
  std::vector<std::string> paths;
  for (const auto& e : entries) {
    features.push_back(e.featureVector);
    // The detection score doubles as the confidence in this form.
    confidences.push_back(e.face.score);
    detections.push_back(e.face);
    paths.push_back(e.imagePath);
  }
  const std::vector<size_t> labels = propagate_labels(neighbour_lists(features, threshold));
  return clusters_from_labels(labels, confidences, detections, paths);
}

ClusterStats compute_cluster_stats(const std::vector<FaceCluster>& clusters) {
  ClusterStats s;
  if (clusters.empty()) return s;
  s.clusterCount = clusters.size();
  // Starts from a real cluster size, because a starting value of 0 would always win the minimum.
  s.smallestClusterSize = clusters.front().faceCount;
  for (const auto& c : clusters) {
    s.totalFaces += c.faceCount;
    s.largestClusterSize = std::max(s.largestClusterSize, c.faceCount);
    s.smallestClusterSize = std::min(s.smallestClusterSize, c.faceCount);
  }
  s.averageClusterSize = double(s.totalFaces) / double(s.clusterCount);
  return s;
}

}  // namespace zv::face_cluster::clustering
