#pragma once

// Progress records that long operations post to their sinks: the scene
// split, the group-photo eye batch, export batches and import images, and
// the OCR batch. Posts never block and never fail the operation.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge_records.hpp"
#include "bridge/stream_sink.hpp"

namespace zv::progress {

struct ImportImageProgressContext {
  std::string path;
  uint32_t count = 0;  // the import's count as the pipeline gives it
  std::shared_ptr<std::atomic<uint32_t>> finished;
  bridge::StreamSink sink;
};

// The records each post sends, for the posts and their tests.
bridge::ClusterProgress ogp_eye_batch_record(uint64_t total, uint64_t done, std::string_view message);
std::pair<bridge::ClusterProgress, bridge::ClusterProgress> ogp_export_batch_records(uint64_t total, double fraction);

void post_scene_split_progress(const bridge::StreamSink& sink, uint64_t current, uint64_t total, double fraction,
                               std::string_view message);
void post_ogp_eye_batch_progress(const bridge::StreamSink& sink, uint64_t total, uint64_t done,
                                 std::string_view message);
void post_ogp_export_batch_progress(uint64_t total, const bridge::StreamSink& sink, double fraction);
void post_ogp_import_image_started(const ImportImageProgressContext& image, double fraction);
// Counts the image as finished first.
void post_ogp_import_image_stage(const ImportImageProgressContext& image, std::string_view stage,
                                 std::string_view message);
void post_ocr_batch_progress(const bridge::StreamSink& sink, uint32_t done, uint32_t total);

}  // namespace zv::progress
