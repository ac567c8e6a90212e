/*
 * Groups detected faces around given target persons by clustering both in one list. Targets take
 * the indices 0 to T - 1 and faces follow from T, so an index alone tells which kind a member is.
 * Clusters holding both kinds become records, and each target receives at most one record.
 * Clustered faces left over go into a final unassigned cluster. At the end the faces are
 * renumbered, so cluster members index the faces of the kept image results, counted in order.
 */
#include "face_cluster/target_clustering.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "common/log/log.hpp"
#include "face_cluster/clustering.hpp"
#include "face_cluster/same_photo_split.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {

// The useful part of one mixed cluster: target indices, and face numbers with the offset T already
// removed.
struct Record {
  std::vector<uint64_t> targets;
  std::vector<uint64_t> faces;
};

// The library call returns a position inside members, which is turned into a face number here.
// members must not be empty.
uint64_t pick(const std::vector<uint64_t>& members, const std::vector<float>& conf,
              const std::vector<bridge::FaceDetection>& dets, const std::vector<std::string>& paths) {
  return members[clustering::pick_representative_face(members, conf, dets, paths)];
}

}  // namespace

Result<TargetClustering> cluster_with_targets(double threshold, const std::vector<std::vector<float>>& targets,
                                              const std::vector<bridge::ImageFaceResult>& results) {
  const uint64_t T = targets.size();
  // Features, confidences, detections and keys are parallel lists with the targets in front; with
  // T = 2 the first face has index 2.
  std::vector<std::vector<float>> features = targets;
  std::vector<float> confidences(T, 1.0f);
  bridge::FaceDetection placeholder;
  placeholder.score = 1.0f;
  std::vector<bridge::FaceDetection> detections(T, placeholder);
  std::vector<std::string> keys;
  // A separate key per target keeps two targets from looking like two faces of one photo to the
  // same-photo split.
  for (uint64_t i = 0; i < T; ++i) keys.push_back("__TARGET_PERSON__" + std::to_string(i) + "__");
  // The same face data without the targets in front, for lookups by plain face number.
  std::vector<float> face_conf;
  std::vector<bridge::FaceDetection> face_dets;
  std::vector<std::string> face_paths;
  for (const auto& r : results) {
    // Embeddings and faces are appended by separate loops, so each image must hold equally many of
    // both or the lists drift apart.
    for (const auto& e : r.embeddings) features.push_back(e);
    for (const auto& f : r.faces) {
      confidences.push_back(f.score);
      detections.push_back(f);
      keys.push_back(r.path);
      face_conf.push_back(f.score);
      face_dets.push_back(f);
      face_paths.push_back(r.path);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  auto clustered = clustering::cluster_faces(threshold, features, confidences, detections, keys);
  if (!clustered.ok()) return clustered.error();
  char secs[32];
  std::snprintf(secs, sizeof secs, "%.2f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  log::info(kServiceTarget, std::string("混合聚类计算完成，耗时: ") + secs + "s");
  const auto clusters = ogp_clustering::split_same_photo_clusters(std::move(*clustered), confidences, detections, keys);

  std::vector<Record> records;
  for (const auto& c : clusters) {
    Record r;
    // With T = 2, members {0, 3, 5} split into target 0 and faces 1 and 3.
    for (uint64_t m : c.faceIndices) (m < T ? r.targets : r.faces).push_back(m < T ? m : m - T);
    // A cluster without a target or without a face makes no record; its faces are picked up by the
    // rest set below.
    if (!r.targets.empty() && !r.faces.empty()) records.push_back(std::move(r));
  }
  // Each target's choice: most faces, later record on a tie.
  std::map<uint64_t, std::pair<size_t, size_t>> choice;  // target -> (record, faces)
  for (size_t r = 0; r < records.size(); ++r) {
    for (uint64_t t : records[r].targets) {
      auto it = choice.find(t);
      if (it == choice.end() || records[r].faces.size() >= it->second.second) choice[t] = {r, records[r].faces.size()};
    }
  }
  struct Entry {
    size_t record;
    uint64_t target;
    size_t faces;
  };
  std::vector<Entry> entries;
  for (size_t r = 0; r < records.size(); ++r) {
    // A record proposes the first of its targets that chose it, or simply its first target if none
    // did. front() is valid because records without targets were dropped.
    uint64_t chosen = records[r].targets.front();
    for (uint64_t t : records[r].targets) {
      if (choice[t].first == r) {
        chosen = t;
        break;
      }
    }
    entries.push_back({r, chosen, records[r].faces.size()});
  }
  // Largest records come first, so a target claimed by several goes to the biggest. A record that
  // loses its target gets no other, and its faces end up unassigned.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.faces > b.faces; });
  std::map<uint64_t, size_t> target_map;
  std::set<size_t> used;
  for (const Entry& e : entries) {
    if (used.count(e.record)) continue;
    auto it = target_map.find(e.target);
    if (it == target_map.end()) {
      target_map[e.target] = e.record;
      used.insert(e.record);
    } else if (records[it->second].faces.size() < e.faces) {
      used.erase(it->second);
      it->second = e.record;
      used.insert(e.record);
    }
  }

  TargetClustering out;
  std::set<uint64_t> placed;
  // The map runs in ascending target order, so cluster ids count from 0 in that order, skipping
  // targets without a record.
  for (const auto& [target, r] : target_map) {
    bridge::FaceCluster c;
    c.clusterId = out.clusters.size();
    c.faceIndices = records[r].faces;
    c.faceCount = c.faceIndices.size();
    c.targetPersonIndex = target;
    c.representativeFaceIndex = pick(c.faceIndices, face_conf, face_dets, face_paths);
    placed.insert(c.faceIndices.begin(), c.faceIndices.end());
    out.clusters.push_back(std::move(c));
  }
  // The set removes duplicates and sorts the faces. A face in no cluster at all gets into neither
  // rest nor placed and is dropped below.
  std::set<uint64_t> rest;
  for (const auto& c : clusters) {
    for (uint64_t m : c.faceIndices) {
      if (m >= T && !placed.count(m - T)) rest.insert(m - T);
    }
  }
  if (!rest.empty()) {
    bridge::FaceCluster c;
    c.clusterId = out.clusters.size();
    c.faceIndices.assign(rest.begin(), rest.end());
    c.faceCount = c.faceIndices.size();
    c.isIsolated = true;
    c.isUnassigned = true;
    c.representativeFaceIndex = pick(c.faceIndices, face_conf, face_dets, face_paths);
    placed.insert(rest.begin(), rest.end());
    log::info(kServiceTarget, "创建未分类聚类，包含 " + std::to_string(c.faceCount) + " 个未匹配到目标人物的人脸");
    out.clusters.push_back(std::move(c));
  }
  // Keep the placed faces; renumber them in kept order.
  std::map<uint64_t, uint64_t> renumber;
  std::vector<float> kept_conf;
  std::vector<bridge::FaceDetection> kept_dets;
  std::vector<std::string> kept_paths;
  uint64_t global = 0;
  for (const auto& r : results) {
    // Copies the whole image result first so that its other fields survive, then refills just the
    // two lists.
    bridge::ImageFaceResult k = r;
    k.faces.clear();
    k.embeddings.clear();
    // global advances for dropped faces too, which keeps it equal to the face numbers used so far.
    for (size_t i = 0; i < r.faces.size(); ++i, ++global) {
      if (!placed.count(global)) continue;
      // Must precede the push_back, as the current size is the new number: if face 1 of 0..3 is
      // dropped, 2 becomes 1 and 3 becomes 2.
      renumber[global] = kept_conf.size();
      k.faces.push_back(r.faces[i]);
      if (i < r.embeddings.size()) k.embeddings.push_back(r.embeddings[i]);
      kept_conf.push_back(r.faces[i].score);
      kept_dets.push_back(r.faces[i]);
      kept_paths.push_back(r.path);
    }
    if (!k.faces.empty()) out.kept.push_back(std::move(k));
  }
  for (auto& c : out.clusters) {
    std::vector<uint64_t> members;
    for (uint64_t m : c.faceIndices) {
      if (auto it = renumber.find(m); it != renumber.end()) members.push_back(it->second);
    }
    c.faceIndices = std::move(members);
    c.faceCount = c.faceIndices.size();
    // The earlier representative is a number in the old counting, so it is picked again from the
    // kept lists.
    if (!c.faceIndices.empty()) c.representativeFaceIndex = pick(c.faceIndices, kept_conf, kept_dets, kept_paths);
  }
  return out;
}

}  // namespace zv::face_cluster::service
