// The day's stages through the engine, each called as the program calls it:
// the face batch over every photo then its stored result taken (the
// persons page), the smart-pick analysis three photos in flight (the
// import), the pick thumbnails at the project's default edge four at a time
// (the pick server's engine gate), the retouch exports one photo after
// another (the export run), and one merged PDF. A photo that fails is named
// with the engine's text, and the stage goes on with the rest. The pick
// thumbnails may instead be made from the face batch's own decodes, one
// decode a photo for both (BatchThumbnails).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/image/operations/image_to_pdf.hpp"
#include "common/pick_watermark/pick_thumbnail.hpp"
#include "day_figures.hpp"
#include "face_cluster/cluster_result_slot.hpp"
#include "face_cluster/face_batch_run.hpp"
#include "in_flight.hpp"
#include "portrait_retouching/export/export_pipeline.hpp"
#include "smart_pick/analysis.hpp"
#include "../smart_pick/sp_analysis_models.hpp"

namespace zv::bench::day {

inline constexpr unsigned kSmartPickInFlight = zv::bench::kInFlight;
inline constexpr unsigned kThumbsAtOnce = 4;     // the pick server's engine gate
inline constexpr uint32_t kThumbEdge = 1280;     // a pick project's default edge
inline constexpr uint8_t kThumbQuality = 82;
inline constexpr double kSimilarity = 0.55;      // the persons page's threshold

inline constexpr const char* kClusteringStage = "face clustering";
inline constexpr const char* kAnalysisStage = "smart-pick analysis";
inline constexpr const char* kThumbnailsStage = "pick thumbnails";
inline constexpr const char* kExportsStage = "retouch exports";
inline std::string pdf_stage_name(size_t pages) { return "PDF of " + std::to_string(pages); }

inline std::vector<std::string> paths_of(const std::vector<const DayPhoto*>& photos) {
  std::vector<std::string> out;
  for (const DayPhoto* p : photos) out.push_back(p->path);
  return out;
}

// Faces found and persons formed, for the run's log.
struct FaceCounts {
  uint64_t faces = 0, persons = 0;
};

// The pick thumbnails made from the face batch's decodes: each photo's
// thumbnail as the pick server makes it, on the batch's producer threads,
// with the thread time they took.
class BatchThumbnails {
 public:
  void make(const std::string& path, const DecodedImage& photo) {
    const auto t0 = std::chrono::steady_clock::now();
    auto jpeg = pick_watermark::pick_thumb_of_decoded(path, photo, kThumbEdge, kThumbQuality, std::nullopt);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::lock_guard guard(lock_);
    seconds_ += took;
    if (jpeg && !jpeg->empty()) made_.insert(path);
    else failed_.push_back({path, jpeg ? "an empty thumbnail" : jpeg.message()});
  }

  // The stage's figures once the batch has ended: a photo the batch could
  // not decode is named with the batch's text for it.
  StageFigures figures(const std::vector<const DayPhoto*>& photos, const StageFigures& clustering) const {
    const std::lock_guard guard(lock_);
    StageFigures f;
    f.name = kThumbnailsFromBatch;
    f.photos = photos.size();
    f.seconds = seconds_;
    f.cpu_seconds = f.child_cpu_seconds = f.peak_mib = f.step_mib = f.in_use_at_peak_mib = NAN;
    f.failures = failed_;
    std::set<std::string> named;
    for (const PhotoFailure& p : failed_) named.insert(p.path);
    for (const DayPhoto* p : photos) {
      if (made_.count(p->path) || named.count(p->path)) continue;
      const auto batch = std::find_if(clustering.failures.begin(), clustering.failures.end(),
                                      [&](const PhotoFailure& c) { return c.path == p->path; });
      f.failures.push_back({p->path, batch != clustering.failures.end() ? batch->text : "no thumbnail was made"});
    }
    return f;
  }

  static constexpr const char* kThumbnailsFromBatch = "pick thumbnails of the face batch's decodes";

 private:
  mutable std::mutex lock_;
  double seconds_ = 0;
  std::set<std::string> made_;
  std::vector<PhotoFailure> failed_;
};

// The face batch's reply as the stage's figures: its failure, or each
// photo it could not read and the faces and persons it found.
inline void take_batch_reply(const Result<bridge::ClusterResult>& reply, FaceCounts& counts, StageFigures& f) {
  if (!reply) {
    f.error = reply.message();
    return;
  }
  if (!reply->success) {
    f.error = reply->message.value_or("the batch did not succeed");
    return;
  }
  auto stored = face_cluster::service::take_cluster_result();
  if (!stored) {
    f.error = stored.message();
    return;
  }
  for (const auto& image : stored->imageResults)
    if (image.error) f.failures.push_back({image.path, *image.error});
  counts.faces = stored->totalFaces;
  counts.persons = stored->totalClusters;
}

// `thumbnails`, when given, makes the pick thumbnails from the batch's decodes.
inline StageFigures face_clustering(const std::vector<const DayPhoto*>& photos, FaceCounts& counts,
                                    BatchThumbnails* thumbnails = nullptr) {
  return measure_stage(kClusteringStage, photos.size(), [&](StageFigures& f) {
    const bridge::ProgressSink<bridge::ClusterProgress> sink{bridge::StreamSink(1)};  // no listener
    face_cluster::service::FaceBatchOptions options;
    if (thumbnails)
      options.on_decoded = [thumbnails](const std::string& path, const DecodedImage& photo) {
        thumbnails->make(path, photo);
      };
    take_batch_reply(face_cluster::service::run_face_batch(paths_of(photos), kSimilarity, false, sink, options),
                     counts, f);
  });
}

// Each photo's verdicts, in the day's order: what two runs (before and
// after a change to the analysis) compare.
struct PickVerdicts {
  std::vector<std::optional<bridge::SpSmartPickAnalysisOutput>> photos;
  size_t count(bool bridge::SpSmartPickAnalysisOutput::*flag) const {
    size_t n = 0;
    for (const auto& p : photos) n += p && (*p).*flag ? 1 : 0;
    return n;
  }
};

// Photo i's verdicts, or its failure.
inline void analyse_one(const std::vector<const DayPhoto*>& photos, size_t i, PickVerdicts& verdicts,
                        FailureList& failed) {
  auto out = smart_pick::analyze_image_for_smart_pick(photos[i]->path, every_test());
  if (!out) failed.add(photos[i]->path, out.message());
  else verdicts.photos[i] = std::move(*out);
}

inline StageFigures smart_pick_analysis(const std::vector<const DayPhoto*>& photos, PickVerdicts& verdicts) {
  verdicts.photos.assign(photos.size(), std::nullopt);
  return measure_stage(kAnalysisStage, photos.size(), [&](StageFigures& f) {
    FailureList failed;
    in_flight(photos.size(), kSmartPickInFlight, [&](size_t i) { analyse_one(photos, i, verdicts, failed); });
    f.failures = failed.take();
  });
}

// One line a photo: its name, the four verdicts and the hash.
inline void write_verdicts(const std::vector<const DayPhoto*>& photos, const PickVerdicts& verdicts,
                           const std::string& file) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) {
    std::printf("cannot write the verdicts to %s\n", file.c_str());
    return;
  }
  for (size_t i = 0; i < photos.size(); ++i) {
    const auto& v = verdicts.photos[i];
    const std::string name = std::filesystem::path(photos[i]->path).filename().string();
    if (!v) std::fprintf(out, "%s failed\n", name.c_str());
    else
      std::fprintf(out, "%s blurry=%d closed=%d over=%d under=%d hash=%016llx\n", name.c_str(), v->blurry,
                   v->closedEyes, v->overexposed, v->underexposed,
                   static_cast<unsigned long long>(v->perceptualHash));
  }
  std::fclose(out);
}

inline StageFigures pick_thumbnails(const std::vector<const DayPhoto*>& photos) {
  return measure_stage(kThumbnailsStage, photos.size(), [&](StageFigures& f) {
    FailureList failed;
    in_flight(photos.size(), kThumbsAtOnce, [&](size_t i) {
      auto jpeg = pick_watermark::resize_pick_thumb_with_watermark_json(photos[i]->path, kThumbEdge, kThumbQuality,
                                                                        std::nullopt);
      if (!jpeg) failed.add(photos[i]->path, jpeg.message());
    });
    f.failures = failed.take();
  });
}

// The grade of the k-th of n exports, 0 to 1: the day's photos get brighter
// and harder as the light goes.
inline double grade_of(size_t k, size_t n) { return n > 1 ? double(k) / double(n - 1) : 0.5; }

// The export's history at `grade`: the stages darktable's like history has
// (day_anchors.hpp), exposure in stops and contrast graded.
inline bridge::PortraitRetouchParams graded_history(double grade) {
  bridge::PortraitRetouchParams p;
  p.globalTemperature = 0.15f;
  p.exposure = float(-0.6 + 1.2 * grade);
  p.contrast = float(0.1 + 0.3 * grade);
  p.highlights = -0.3f, p.shadows = 0.3f;
  p.vibrance = 0.3f, p.hslRedSat = 0.2f;
  p.clarity = 0.3f, p.sharpenAmount = 0.4f;
  p.noiseReduction = 0.3f, p.colorNoiseReduction = 0.3f;
  p.lensVignette = -0.3f;
  return p;
}

inline constexpr uint32_t kExportQuality = 95;

inline StageFigures retouch_exports(const std::vector<const DayPhoto*>& photos, const std::string& out_dir) {
  std::filesystem::create_directories(out_dir);
  return measure_stage(kExportsStage, photos.size(), [&](StageFigures& f) {
    for (size_t k = 0; k < photos.size(); ++k) {
      retouch_export::ExportRequest request;
      request.source_path = photos[k]->path;
      request.output_path = out_dir + "/" + std::filesystem::path(photos[k]->path).filename().string();
      request.params = graded_history(grade_of(k, photos.size()));
      request.jpeg_quality = kExportQuality;
      auto done = retouch_export::export_retouched_image(request);
      if (!done) f.failures.push_back({photos[k]->path, done.message()});
    }
  });
}

// One line an export: its name and its file's FNV-1a hash, "missing" where
// none was written: what two builds' runs compare, byte for byte.
inline void write_export_hashes(const std::vector<const DayPhoto*>& photos, const std::string& out_dir,
                                const std::string& file) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) {
    std::printf("cannot write the exports' hashes to %s\n", file.c_str());
    return;
  }
  for (const DayPhoto* p : photos) {
    const std::string name = std::filesystem::path(p->path).filename().string();
    std::FILE* in = std::fopen((out_dir + "/" + name).c_str(), "rb");
    if (!in) {
      std::fprintf(out, "%s missing\n", name.c_str());
      continue;
    }
    uint64_t hash = 1469598103934665603ull;
    unsigned char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
      for (size_t i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    std::fclose(in);
    std::fprintf(out, "%s %016llx\n", name.c_str(), static_cast<unsigned long long>(hash));
  }
  std::fclose(out);
}

inline StageFigures merged_pdf(const std::vector<const DayPhoto*>& photos, const std::string& output) {
  return measure_stage(pdf_stage_name(photos.size()), photos.size(), [&](StageFigures& f) {
    const bridge::StreamSink sink(1);  // no listener
    auto made = image_to_pdf::export_images_to_pdf(paths_of(photos), output, {0, 0, 0, 0}, sink);
    if (!made) f.error = made.message();
  });
}

}  // namespace zv::bench::day
