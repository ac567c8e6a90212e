// The face clustering, the smart-pick analysis and the pick thumbnails of
// the day's photos at once (ZV_DAY_SHARED_DECODE=1 with all three run): the
// thumbnails are made from the face batch's decodes, and the analysis runs
// beside the batch from decodes of its own, at the DCT's scale its tests
// read, so its verdicts are those of its own stage. Measured as one stage,
// with each line's seconds inside it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "day_stages.hpp"
#include "face_cluster/face_batch_beside.hpp"

namespace zv::bench::day {

inline constexpr const char* kOverlappedStage = "clustering, pick, thumbnails";
// Analyses in flight beside the batch's producers, and once it has ended.
inline constexpr unsigned kAnalysisBeside = 4, kAnalysisAfterBatch = 6;

struct OverlappedDay {
  StageFigures whole;
  // The lines inside the whole: their seconds, failures and errors.
  StageFigures clustering, analysis;
};

// A line of the overlapped stage: its own seconds, no memory of its own.
inline StageFigures line_inside(const char* name, size_t photos, double seconds) {
  StageFigures f;
  f.name = name;
  f.photos = photos;
  f.seconds = seconds;
  f.cpu_seconds = f.child_cpu_seconds = f.peak_mib = f.step_mib = f.in_use_at_peak_mib = NAN;
  return f;
}

inline OverlappedDay overlapped_day(const std::vector<const DayPhoto*>& photos, FaceCounts& counts,
                                    PickVerdicts& verdicts, BatchThumbnails& thumbnails) {
  verdicts.photos.assign(photos.size(), std::nullopt);
  FailureList analysis_failed;
  face_cluster::service::BesideRun run;
  OverlappedDay day;
  day.whole = measure_stage(kOverlappedStage, photos.size(), [&](StageFigures&) {
    const bridge::ProgressSink<bridge::ClusterProgress> sink{bridge::StreamSink(1)};  // no listener
    face_cluster::service::BesideWork work;
    work.lent = [&thumbnails](const std::string& path, const DecodedImage& photo) { thumbnails.make(path, photo); };
    work.beside = [&](size_t i) { analyse_one(photos, i, verdicts, analysis_failed); };
    work.threads = kAnalysisBeside;
    work.threads_after_batch = kAnalysisAfterBatch;
    run = face_cluster::service::run_face_batch_beside(paths_of(photos), kSimilarity, false, sink, {}, work);
  });
  day.clustering = line_inside(kClusteringStage, photos.size(), run.batch_seconds);
  take_batch_reply(run.batch, counts, day.clustering);
  day.analysis = line_inside(kAnalysisStage, photos.size(), run.beside_seconds);
  day.analysis.failures = analysis_failed.take();
  if (!run.beside_error.empty()) day.analysis.error = run.beside_error;
  else if (run.beside_done < photos.size())
    day.analysis.error = "stopped after " + std::to_string(run.beside_done) + " photos";
  day.whole.error = !day.clustering.error.empty() ? day.clustering.error : day.analysis.error;
  return day;
}

}  // namespace zv::bench::day
