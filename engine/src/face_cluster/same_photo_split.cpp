#include "face_cluster/same_photo_split.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/log/log.hpp"

namespace zv::ogp_clustering {

namespace {

struct Lists {
  const std::vector<float>& confidences;
  const std::vector<bridge::FaceDetection>& detections;
  const std::vector<std::string>& paths;

  std::string path(uint64_t i) const { return i < paths.size() ? paths[i] : std::string(); }
  float area(uint64_t i) const { return i < detections.size() ? detections[i].box.width * detections[i].box.height : 0; }
  float confidence(uint64_t i) const { return i < confidences.size() ? confidences[i] : 0; }
};

uint64_t representative(const std::vector<uint64_t>& members, const Lists& l) {
  std::map<std::string, int> counts;
  for (uint64_t m : members) ++counts[l.path(m)];
  const auto unique = [&](uint64_t m) { return counts[l.path(m)] == 1; };
  uint64_t best = members.front();
  for (size_t k = 1; k < members.size(); ++k) {
    const uint64_t m = members[k];
    const bool mu = unique(m), bu = unique(best);
    const float ma = l.area(m), ba = l.area(best);
    const float mc = l.confidence(m), bc = l.confidence(best);
    const bool areas_undecided = ma == ba || std::isnan(ma) || std::isnan(ba);
    if ((mu && !bu) || (mu == bu && ma > ba) ||
        (mu == bu && areas_undecided && (mc >= bc || std::isnan(mc) || std::isnan(bc)))) {
      best = m;
    }
  }
  return best;
}

}  // namespace

std::vector<bridge::FaceCluster> split_same_photo_clusters(std::vector<bridge::FaceCluster> clusters,
                                                           const std::vector<float>& confidences,
                                                           const std::vector<bridge::FaceDetection>& detections,
                                                           const std::vector<std::string>& photo_paths) {
  const Lists lists{confidences, detections, photo_paths};
  std::vector<bridge::FaceCluster> out;
  for (auto& c : clusters) {
    std::set<std::string> seen;
    bool repeated = false;
    for (uint64_t m : c.faceIndices) repeated = !seen.insert(lists.path(m)).second || repeated;
    if (c.faceIndices.size() < 2 || !repeated) {
      out.push_back(std::move(c));
      continue;
    }
    std::vector<std::vector<uint64_t>> groups;
    std::vector<std::set<std::string>> group_paths;
    for (uint64_t m : c.faceIndices) {
      const std::string p = lists.path(m);
      size_t g = 0;
      while (g < groups.size() && group_paths[g].count(p)) ++g;
      if (g == groups.size()) {
        groups.emplace_back();
        group_paths.emplace_back();
      }
      groups[g].push_back(m);
      group_paths[g].insert(p);
    }
    for (auto& members : groups) {
      bridge::FaceCluster part;
      part.representativeFaceIndex = representative(members, lists);
      part.faceCount = members.size();
      part.faceIndices = std::move(members);
      out.push_back(std::move(part));
    }
  }
  if (out.size() != clusters.size()) {
    log::info("zorvik_ai_native::optimal_group_photo::ogp_clustering",
              "[ogp_cluster] 同图互斥拆簇: " + std::to_string(clusters.size()) + " -> " + std::to_string(out.size()) +
                  " 簇");
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const bridge::FaceCluster& a, const bridge::FaceCluster& b) { return a.faceCount > b.faceCount; });
  for (size_t i = 0; i < out.size(); ++i) out[i].clusterId = i;
  return out;
}

}  // namespace zv::ogp_clustering
