#pragma once

// The per-photo work of a group-photo import batch: every worker of the
// import pool takes the next photo, waits for decode memory, develops a RAW
// source into its working JPEG when asked, opens and analyses the photo and
// leaves one result per photo in the photo's slot, posting the photo's
// progress as it goes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "face_cluster/preprocess_budget.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

inline constexpr uint64_t kPhotoFixedBytes = 120606720;  // 115 MiB and 20 KiB per photo
inline constexpr const char* kCancelledText = "任务已取消";
inline constexpr const char* kImportPoolName = "ogp-import";  // its threads: import_thread_name

struct ImportSlot {
  bridge::ImageFaceResult face;
  bridge::OgpEyeBatchOutput eye;
};

using ImportProgressPost = std::function<void(const bridge::OgpImportImageProgress&)>;
using PhotoAnalyser = std::function<Result<PhotoFaceResult>(PhotoFacesInput)>;

struct ImportBatchState {
  std::vector<bridge::OgpImportPipelineImageInput> inputs;
  std::atomic<uint64_t> next_index{0};
  std::atomic<uint32_t> done_count{0};
  std::mutex slots_mu;
  std::vector<std::optional<ImportSlot>> slots;  // slot i belongs to input i
  std::shared_ptr<face_cluster::preprocess_budget::DecodeBudget> budget;
  ImportProgressPost post;  // a post the sink refuses is dropped there
  uint64_t task_id = 0;
  ProgressRange range;
  uint32_t total = 0;
  float closed_eye_threshold = 0.9f;
  float min_face_quality = 0.4f;
  bool detect_closed_eyes = false;
  PhotoAnalyser analyse = process_photo_faces;  // tests script it

  ImportBatchState(std::vector<bridge::OgpImportPipelineImageInput> in, bool closed_eyes);
};

// 0.08 / 0.12 / 0.8 with the closed-eye check, else 0.1 / 0.15 / 0.75.
ProgressRange import_progress_range(bool detect_closed_eyes);

// Known width × height × 20 (both present and non-zero), else the header's
// estimate; plus the fixed share; saturating.
uint64_t photo_decode_request(const bridge::OgpImportPipelineImageInput& input);

// Runs until the batch's photos are used up.
void import_worker(ImportBatchState& state);

// One photo; never an error (failures are slot texts), may throw.
ImportSlot import_photos(const bridge::OgpImportPipelineImageInput& input, ImportBatchState& state,
                         std::atomic<bool>& final_posted);

ImportSlot failed_photo_result(const std::string& result_path, const std::string& error);
ImportSlot cancelled_photo_result(const std::string& result_path);
bridge::OgpEyeBatchOutput empty_eye_output(const std::string& path);

// "ogp-import-" + index.
std::string import_thread_name(size_t index);

// The value written with that many decimals.
std::string fixed_decimals(double v, int decimals);

// The information line "[ogp 导入][perf] ..." of a finished photo.
std::string import_perf_line(const std::string& progress_path, uint32_t width, uint32_t height,
                             const PhotoFaceResult& r, double decode_ms, double face_pipeline_ms, double total_ms);

}  // namespace zv::optimal_group_photo
