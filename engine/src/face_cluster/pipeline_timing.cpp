/*
 * Turns the summed stage timers and counters of a face batch into Chinese log lines. The breakdown
 * copies the atomic counters into a small table, drops the stages with no time, sorts the rest,
 * and prints shares of the summed thread time, which can exceed wall time when threads overlap.
 * The overall report compares two durations with the total and adds a hint when a threshold is
 * passed. Neither report changes the counters.
 */
#include "face_cluster/pipeline_timing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "common/log/log.hpp"

namespace zv::face_cluster::pipeline_timing {

namespace {

// The texts are borrowed pointers, here to string literals; the time is in microseconds.
struct Stage {
  const char* label;
  const char* detail;
  uint64_t us;
};

// Values go through C varargs, so their types must match the pattern exactly. Output beyond 511
// bytes is cut, so long or caller-supplied text is joined as std::string instead.
std::string format(const char* pattern, auto... values) {
  char buf[512];
  std::snprintf(buf, sizeof buf, pattern, values...);
  return buf;
}

// Left-aligned and padded to `width` characters (not bytes).
std::string padded(const std::string& text, size_t width) {
  size_t chars = 0;
  // UTF-8 continuation bytes look like 10xxxxxx and are not counted: a label of four Chinese
  // characters is 12 bytes but counts 4, so a width of 10 adds 6 spaces.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return text + std::string(chars < width ? width - chars : 0, ' ');
}

}  // namespace

void log_detection_breakdown(const service::PipelineTiming& t, const std::string& label, double wall_seconds,
                             uint64_t image_count, uint64_t face_count, bool gpu, uint64_t pool_threads) {
  // Leaves before any string is built when the line would not be logged.
  if (!log::enabled(log::Level::Info, kLogTarget)) return;
  auto info = [](const std::string& line) { log::info(kLogTarget, line); };
  info("[fc_perf] " + label + " 检测阶段 | 墙钟=" + format("%.2f", wall_seconds) + "s | 图片=" +
       std::to_string(image_count) + " 成功=" + std::to_string(t.images_succeeded.load()) + " 失败=" +
       std::to_string(t.images_failed.load()) + " 人脸=" + std::to_string(face_count) + " | " + (gpu ? "GPU" : "CPU") +
       "模式 解码线程=" + std::to_string(pool_threads));
  // The row order decides ties after the sort. Waiting on the channel is a row like the others, so
  // it adds to the sum and can come out as the top stage.
  const std::array<Stage, 8> all{{
      {"解码加载", "磁盘+解码", t.decode_us.load()},
      {"感知哈希", "连拍判断", t.phash_us.load()},
      {"显著性检测", "ONNX", t.saliency_us.load()},
      {"Rgb8准备", "解码后转 Rgb8", t.rgb8_us.load()},
      {"人脸检测", "ONNX SCRFD（含大图滑窗）", t.detect_us.load()},
      {"裁剪/质检", "对齐+quality ONNX", t.crop_quality_us.load()},
      {"提特征", "ONNX 串行 consumer", t.extract_us.load()},
      {"通道等待", "consumer 等 producer", t.channel_wait_us.load()},
  }};
  uint64_t sum = 0;
  std::vector<Stage> stages;
  for (const Stage& s : all) {
    sum += s.us;
    if (s.us > 0) stages.push_back(s);
  }
  sum = std::max<uint64_t>(sum, 1);
  // Must be stable to keep table order among equal times; the bottleneck line below relies on the
  // largest being first.
  std::stable_sort(stages.begin(), stages.end(), [](const Stage& a, const Stage& b) { return a.us > b.us; });
  for (const Stage& s : stages) {
    info("[fc_perf]   " + padded(s.label, 10) + format(" %8.2fs  累计%5.1f%%  (", double(s.us) / 1e6,
                                                        double(s.us) / double(sum) * 100) +
         s.detail + ")");
  }
  if (t.tiled_images > 0) {
    info("[fc_perf]   大图滑窗 " + std::to_string(t.tiled_images.load()) + " 张（耗时计入上方「人脸检测」「裁剪/质检」）");
  }
  // The counter is the divisor of the average, so the line is left out at zero.
  if (t.faces_embedded > 0) {
    info("[fc_perf]   提特征 " + std::to_string(t.faces_embedded.load()) + " 张脸, 均 " +
         format("%.1f", double(t.extract_us) / 1e6 / double(t.faces_embedded) * 1000) + "ms/脸");
  }
  if (t.images_succeeded > 0) {
    info("[fc_perf]   解码均 " + format("%.0f", double(t.decode_us) / 1e6 / double(t.images_succeeded) * 1000) +
         "ms/张");
  }
  if (!stages.empty()) {
    // Summed thread time over wall time: 10 s of stage time in 4 s of wall time gives 2.5. A wall
    // time of zero gives 0 instead of a division.
    const double sum_s = double(sum) / 1e6;
    const double factor = wall_seconds > 0 ? sum_s / wall_seconds : 0;
    info(std::string("[fc_perf]   瓶颈提示: 「") + stages[0].label + "」累计最高 (" +
         format("%.1f", double(stages[0].us) / double(sum) * 100) + "%)；累计线程时间 " + format("%.2f", sum_s) +
         "s vs 墙钟 " + format("%.2f", wall_seconds) + "s（并行倍率 " + format("%.1f", factor) + "x）");
  }
  info("[fc_perf]   说明: 累计时间为各线程之和，可大于墙钟；墙钟反映实际等待时长");
}

void log_overall(std::chrono::duration<double> detect, std::chrono::duration<double> cluster,
                 std::chrono::duration<double> total, uint64_t face_count, uint64_t person_count) {
  // The floor of 1 ms keeps the percentages finite when nothing was measured.
  const double t = std::max(total.count(), 0.001);
  const double d = detect.count(), c = cluster.count();
  log::info(kLogTarget, "[fc_perf] 全流程 | 检测=" + format("%.2fs(%.0f%%)", d, d / t * 100) + " 聚类=" +
                            format("%.2fs(%.0f%%)", c, c / t * 100) + " 总计=" + format("%.2f", total.count()) +
                            "s | 人脸=" + std::to_string(face_count) + " 人物=" + std::to_string(person_count));
  // Clustering is tested first, so it wins if both conditions hold. Both limits are strict:
  // exactly 500 faces gives no clustering hint.
  if (c / t > 0.25 && face_count > 500) {
    log::info(kLogTarget, "[fc_perf]   聚类占比较高且人脸较多，O(N²) 相似度可能是主瓶颈");
  } else if (d / t > 0.75) {
    log::info(kLogTarget, "[fc_perf]   检测阶段占主导，优先看上方检测分解（解码/检测/大图滑窗）");
  }
}

}  // namespace zv::face_cluster::pipeline_timing
