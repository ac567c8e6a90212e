#include "face_cluster/scene_clustering.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "common/log/log.hpp"
#include "face_cluster/hdbscan.hpp"

namespace zv::face_cluster::scene {

namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::vector<float> centroid(const std::vector<std::vector<float>>& e, const std::vector<size_t>& members) {
  std::vector<float> c(e[members[0]].size(), 0.0f);
  for (size_t m : members)
    for (size_t i = 0; i < c.size(); ++i) c[i] += e[m][i];
  const float inv = 1.0f / float(members.size());
  float norm = 0;
  for (float& v : c) {
    v *= inv;
    norm += v * v;
  }
  norm = std::sqrt(norm);
  const float div = norm > 1e-12f ? norm : 1e-12f;
  for (float& v : c) v /= div;
  return c;
}

float dot(const std::vector<float>& a, const std::vector<float>& b) {
  float s = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) s += a[i] * b[i];
  return s;
}

std::map<int32_t, std::vector<size_t>> member_lists(const std::vector<int32_t>& labels) {
  std::map<int32_t, std::vector<size_t>> m;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] >= 0) m[labels[i]].push_back(i);
  }
  return m;
}

size_t distinct(const std::vector<int32_t>& labels) { return std::set<int32_t>(labels.begin(), labels.end()).size(); }

size_t noise(const std::vector<int32_t>& labels) {
  return size_t(std::count_if(labels.begin(), labels.end(), [](int32_t l) { return l < 0; }));
}

void log_scene_labels(const std::vector<std::string>& paths, const std::vector<int32_t>& labels, const char* tag) {
  // File names go to the debug log only.
  const size_t shown = std::min({labels.size(), paths.size(), size_t(120)});
  for (size_t i = 0; i < shown; ++i) {
    log::debug(kLogTarget, std::string("[fc_scene_split] ") + tag + " idx=" + std::to_string(i) +
                               " label=" + std::to_string(labels[i]) + " file=" + short_file_label(paths[i]));
  }
  if (labels.size() > 120) {
    log::debug(kLogTarget, std::string("[fc_scene_split] ") + tag + " … 余下 " + std::to_string(labels.size() - 120) +
                               " 条未打印（上限 120）");
  }
}

}  // namespace

std::string short_file_label(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.empty()) name = path;
  // Count Unicode scalar values (UTF-8 lead bytes).
  std::vector<size_t> starts;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((uint8_t(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.size() <= 80) return name;
  return "…" + name.substr(starts[starts.size() - 79]);
}

SceneParams scene_params(double internal_param, size_t n) {
  SceneParams s;
  s.p = std::clamp(internal_param, 0.35, 0.75);
  const double mcs_raw = std::round((0.75 - s.p) / 0.4 * 6 + 2);
  const size_t mcs = mcs_raw > 0 ? size_t(mcs_raw) : 0;
  s.min_cluster_size = std::max<size_t>(2, std::min({size_t(8), std::max<size_t>(n, 1), std::max<size_t>(2, mcs)}));
  s.min_samples = std::max<size_t>(2, s.min_cluster_size / 2);
  const double t = (s.p - 0.35) / 0.4;
  s.merge_threshold = float(t * (0.93 - 0.78) + 0.78);
  s.attach_threshold = float(t * (0.70 - 0.55) + 0.55);
  return s;
}

std::vector<int32_t> renumber_by_cluster_size(const std::vector<int32_t>& labels) {
  std::map<int32_t, size_t> counts;
  for (int32_t l : labels) {
    if (l >= 0) ++counts[l];
  }
  std::vector<std::pair<int32_t, size_t>> order(counts.begin(), counts.end());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::map<int32_t, int32_t> to;
  for (size_t i = 0; i < order.size(); ++i) to[order[i].first] = int32_t(i);
  std::vector<int32_t> out(labels.size(), -1);
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] >= 0) out[i] = to[labels[i]];
  }
  return out;
}

std::map<int32_t, std::vector<size_t>> merge_close_clusters(const std::vector<std::vector<float>>& e,
                                                            const std::vector<int32_t>& labels, float threshold) {
  auto lists = member_lists(labels);
  while (lists.size() >= 2) {
    std::vector<int32_t> ids;
    std::vector<std::vector<float>> c;
    for (const auto& [id, members] : lists) {
      ids.push_back(id);
      c.push_back(centroid(e, members));
    }
    float best = -std::numeric_limits<float>::infinity();
    size_t ba = 0, bb = 1;
    for (size_t a = 0; a < ids.size(); ++a) {
      for (size_t b = a + 1; b < ids.size(); ++b) {
        const float v = dot(c[a], c[b]);
        if (v > best) {
          best = v;
          ba = a;
          bb = b;
        }
      }
    }
    if (!(best >= threshold)) break;
    auto& keep = lists[ids[ba]];
    const auto gone = lists[ids[bb]];
    keep.insert(keep.end(), gone.begin(), gone.end());
    lists.erase(ids[bb]);
  }
  return lists;
}

std::vector<int32_t> attach_noise_images(const std::vector<std::vector<float>>& e, const std::vector<int32_t>& labels,
                                         float threshold) {
  const auto lists = member_lists(labels);
  if (lists.empty() || labels.size() != e.size()) return labels;
  std::vector<std::pair<int32_t, std::vector<float>>> centroids;
  for (const auto& [id, members] : lists) centroids.push_back({id, centroid(e, members)});
  std::vector<int32_t> out = labels;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] >= 0) continue;
    float best = -std::numeric_limits<float>::infinity();
    int32_t label = -1;
    for (const auto& [id, c] : centroids) {
      const float v = dot(c, e[i]);
      if (v > best) {
        best = v;
        label = id;
      }
    }
    if (best >= threshold) out[i] = label;
  }
  return out;
}

Result<std::vector<int32_t>> cluster_scene_embeddings(const std::vector<std::vector<float>>& e, double internal_param,
                                                      const std::vector<std::string>& paths) {
  const size_t n = e.size();
  if (n == 0) return std::vector<int32_t>{};
  const SceneParams sp = scene_params(internal_param, n);
  std::vector<int32_t> labels;
  if (n == 1) {
    labels = {0};
  } else {
    for (const auto& v : e) {
      if (v.size() != e[0].size()) return make_error("场景 embedding 维数不一致");
    }
    log::info(kLogTarget, "[fc_scene_split] HDBSCAN: n=" + std::to_string(n) + " dim=" + std::to_string(e[0].size()) +
                              " min_cluster_size=" + std::to_string(sp.min_cluster_size) +
                              " min_samples=" + std::to_string(sp.min_samples) + "（内参 " + fixed(sp.p, 2) +
                              "→mcs）");
    auto first = hdbscan::cluster(e, {sp.min_cluster_size, sp.min_samples, false});
    if (!first.ok()) return make_error("场景 HDBSCAN: " + first.message());
    labels = std::move(*first);
    if (!labels.empty() && std::all_of(labels.begin(), labels.end(), [](int32_t l) { return l < 0; })) {
      log::warn(kLogTarget, "[fc_scene_split] HDBSCAN 全为噪声，放宽为 min_cluster_size=2 min_samples=2 重试");
      auto retry = hdbscan::cluster(e, {2, 2, true});
      if (!retry.ok()) return make_error("场景 HDBSCAN 重试: " + retry.message());
      labels = std::move(*retry);
    }
    labels = renumber_by_cluster_size(labels);
    log::info(kLogTarget, "[fc_scene_split] 簇数=" + std::to_string(distinct(labels)));
    log_scene_labels(paths, labels, "hdbscan");
  }
  const size_t before_merge = distinct(labels);
  std::vector<int32_t> merged(n, -1);
  int32_t next = 0;
  for (const auto& [id, members] : merge_close_clusters(e, labels, sp.merge_threshold)) {
    for (size_t m : members) merged[m] = next;
    ++next;
  }
  labels = renumber_by_cluster_size(merged);
  const size_t after_merge = distinct(labels), noise_before = noise(labels);
  labels = renumber_by_cluster_size(attach_noise_images(e, labels, sp.attach_threshold));
  log::info(kLogTarget, "[fc_scene_split] 簇合并(仅正簇, 簇心余弦≥" + fixed(sp.merge_threshold, 3) + "): 不同标 " +
                            std::to_string(before_merge) + " → " + std::to_string(after_merge) +
                            "；噪声挂靠(单张余弦≥" + fixed(sp.attach_threshold, 3) + "): 其他 " +
                            std::to_string(noise_before) + "→" + std::to_string(noise(labels)) + " 张；最终不同标 " +
                            std::to_string(distinct(labels)));
  log_scene_labels(paths, labels, "final");
  return labels;
}

}  // namespace zv::face_cluster::scene
