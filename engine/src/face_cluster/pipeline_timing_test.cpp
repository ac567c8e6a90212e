/*
 * Pins the exact wording, order and rounding of the timing reports by capturing the log records
 * they write. One test fills a timing by hand and compares the whole breakdown; the other runs the
 * overall report around its hint thresholds.
 */
#include "face_cluster/pipeline_timing.hpp"

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"

namespace zv::face_cluster::pipeline_timing {
namespace {

// Keeps the messages in capture order, so a comparison checks the order of lines as well as their
// text.
std::vector<std::string> lines(const log::testing::ScopedCapture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) out.push_back(r.message);
  return out;
}

TEST(PipelineTimingReport, StagesByShareWithTiesInTableOrder) {
  service::PipelineTiming t;
  // The three stages add up to 10 s, which makes the shares 60, 20 and 20 percent.
  t.decode_us = 2'000'000;
  t.detect_us = 6'000'000;
  t.phash_us = 2'000'000;  // ties with decoding: decoding is listed first
  t.images_succeeded = 4;
  t.images_failed = 1;
  t.tiled_images = 1;
  // Zero faces must drop the per-face average line.
  t.faces_embedded = 0;
  log::testing::ScopedCapture capture;
  log_detection_breakdown(t, "分片", 4.0, 5, 7, false, 3);
  // Comparing the full list also proves that stages left at zero print nothing. The decode average
  // is 2 s over 4 succeeded images, 500 ms; the factor is 10 s over 4 s of wall time, 2.5.
  const std::vector<std::string> expected = {
      "[fc_perf] 分片 检测阶段 | 墙钟=4.00s | 图片=5 成功=4 失败=1 人脸=7 | CPU模式 解码线程=3",
      "[fc_perf]   人脸检测           6.00s  累计 60.0%  (ONNX SCRFD（含大图滑窗）)",
      "[fc_perf]   解码加载           2.00s  累计 20.0%  (磁盘+解码)",
      "[fc_perf]   感知哈希           2.00s  累计 20.0%  (连拍判断)",
      "[fc_perf]   大图滑窗 1 张（耗时计入上方「人脸检测」「裁剪/质检」）",
      "[fc_perf]   解码均 500ms/张",
      "[fc_perf]   瓶颈提示: 「人脸检测」累计最高 (60.0%)；累计线程时间 10.00s vs 墙钟 4.00s（并行倍率 2.5x）",
      "[fc_perf]   说明: 累计时间为各线程之和，可大于墙钟；墙钟反映实际等待时长",
  };
  EXPECT_EQ(lines(capture), expected);
}

TEST(PipelineTimingReport, OverallHints) {
  using S = std::chrono::duration<double>;
  struct Case {
    double detect, cluster, total;
    uint64_t faces;
    const char* hint;  // null: none
  };
  const Case cases[] = {
      {1, 3, 4, 501, "O(N²)"},          // clustering 75 % with many faces
      {1, 3, 4, 500, nullptr},          // not many faces, detection only 25 %
      {9, 1, 10, 100, "检测阶段占主导"},  // detection 90 %
      {0, 0, 0, 0, nullptr},            // nothing measured
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the record count below covers one report.
    log::testing::ScopedCapture capture;
    log_overall(S(c.detect), S(c.cluster), S(c.total), c.faces, 2);
    EXPECT_EQ(capture.count("[fc_perf] 全流程 | 检测="), 1u);
    // The summary line is expected in each case; a hint adds exactly one more record.
    EXPECT_EQ(capture.records().size(), c.hint ? 2u : 1u) << c.faces;
    if (c.hint) {
      EXPECT_EQ(capture.count(c.hint), 1u);
    }
  }
  log::testing::ScopedCapture capture;
  log_overall(S(1), S(3), S(4), 501, 9);
  // Checks the full summary text once, since the table above looks at its prefix and the hint.
  EXPECT_EQ(capture.records()[0].message, "[fc_perf] 全流程 | 检测=1.00s(25%) 聚类=3.00s(75%) 总计=4.00s | 人脸=501 人物=9");
}

}  // namespace
}  // namespace zv::face_cluster::pipeline_timing
