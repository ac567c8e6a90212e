// A day's shoot through the engine: camera-like 24-megapixel photos, 300
// unless ZV_DAY_PHOTOS says otherwise (day_photos.hpp: a few with ICC
// profiles, a few CMYK, a few cut short) clustered by face, analysed for
// smart pick, given pick thumbnails, a fifth of them exported with a graded
// retouch history and 50 merged into one PDF,
// with the set-up's real networks, allocating through the program's own
// allocator. Each stage is printed with its time, its process's peak
// resident memory (with the bytes in use at that peak) and its anchor timed
// in the same run (day_anchors.hpp), then the whole against the sum of the anchors, and
// every photo a stage failed on, by name.
// The process holds itself to 8 of the processors it was started on, or to
// all of them when it has fewer: "taskset -c 2-9" for the goal's 8 cores,
// "taskset -c 2,3" for two. Goals, on 8 cores: the whole at most 1.5 times
// the sum of the anchors, peak resident memory at most 1.5 GB, and a day of
// 1,000 photos done within 15 minutes. On any count: every damaged photo
// named and the rest done, no whole photo failed.
// ZV_DAY_PHOTOS=1000 is the goal's day (about 9 GB of photos, made once),
// smaller days are for work between; ZV_DAY_STAGES runs only the stages it
// names, ZV_DAY_ANCHORS=0 none of the anchors, darktable's 200 exports of
// the goal's day among them (stage_choice.hpp); ZV_DAY_VERDICTS=<file> writes each
// photo's smart-pick verdicts there and ZV_DAY_EXPORT_HASHES=<file> each
// export's hash, to compare two builds' runs. Every
// stage takes the program's path; ZV_DAY_SHARED_DECODE=1 makes the pick
// thumbnails from the face batch's decodes instead, inside its stage, and
// runs the smart-pick analysis beside the batch (overlapped_day.hpp): a path
// of the benchmark's own whose day is not judged (stage_choice.hpp).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/process_cpus.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/smoke.hpp"
#include "bridge/message_post.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "day_anchors.hpp"
#include "day_figures.hpp"
#include "day_photos.hpp"
#include "day_stages.hpp"
#include "overlapped_day.hpp"
#include "stage_choice.hpp"

namespace {

using namespace zv::bench::day;

constexpr int kGoalCores = 8;
constexpr double kGoalWholeOverAnchors = 1.5;
constexpr double kGoalPeakMiB = 1536;
constexpr size_t kPdfPages = 50;
// The studio's day: its photos, and the minutes it may take on 8 cores.
constexpr size_t kGoalPhotos = 1000;
constexpr double kGoalMinutes = 15;

std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  f >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The set-up's real networks, loaded as the program loads them at start,
// and the retouch project's portrait generator, which has no real weights
// and is the stand-in (a colour-only history does not run it, but an export
// checks it is there); false, saying which is missing, when one is not.
bool load_models() {
  const std::string generator = zv::inference_testing::model_path("portrait_generator.onnx");
  if (auto loaded = zv::api::load_model("portrait_generator", generator, ""); !loaded.ok()) {
    std::printf("skipped: the stand-in portrait generator did not load: %s\n", loaded.message().c_str());
    return false;
  }
  const char* const ids[] = {"face_detection", "face_recognition", "face_quality",
                             "saliency",       "eye_classifier",   "face_mesh"};
  for (const char* id : ids) {
    const std::string path = std::string(ZV_REAL_MODELS_DIR) + "/" + id + ".onnx";
    if (!std::filesystem::exists(path)) {
      std::printf("skipped: %s is missing (the set-up makes it: scripts/run)\n", path.c_str());
      return false;
    }
    if (auto loaded = zv::api::load_model(id, path, ""); !loaded.ok()) {
      std::printf("skipped: %s did not load: %s\n", path.c_str(), loaded.message().c_str());
      return false;
    }
  }
  return true;
}

// The application's side of the progress messages: taken and let go.
bool discard_progress(int64_t, ZvMessage* message) {
  message->release(nullptr, message->holder);
  return true;
}

size_t photo_count() {
  const char* env = std::getenv("ZV_DAY_PHOTOS");
  if (env && *env) return size_t(std::max(1, std::atoi(env)));
  return zv::bench::smoke_or<size_t>(300, 12);
}

bool damaged(const DayPhoto& p) { return p.kind == PhotoKind::CutShort; }

// A stage made inside another's (the thumbnails of the face batch's
// decodes): its seconds are its threads' time there, counted in that stage's.
bool inside_another(const StageFigures& s) { return std::isnan(s.peak_mib); }

void print_stage(const StageFigures& s, const StageFigures* anchor) {
  if (inside_another(s) && s.name == BatchThumbnails::kThumbnailsFromBatch)
    std::printf("stage %-22s %3zu photos  %8.2f s of the face batch's threads, inside its stage", s.name.c_str(),
                s.photos, s.seconds);
  else if (inside_another(s))
    std::printf("stage %-22s %3zu photos  %8.2f s from the start of the stage it shares, inside it", s.name.c_str(),
                s.photos, s.seconds);
  else
    std::printf("stage %-22s %3zu photos  %8.2f s  cpu %8.2f s (+%.2f s in programs)  peak %7.1f MiB (rise %7.1f, "
                "in use at the peak %7.1f)",
                s.name.c_str(), s.photos, s.seconds, s.cpu_seconds, s.child_cpu_seconds, s.peak_mib, s.step_mib,
                s.in_use_at_peak_mib);
  if (anchor && anchor->error.empty() && anchor->seconds > 0 && !inside_another(s))
    std::printf("  anchor %s %.2f s: %.2fx", anchor->name.c_str(), anchor->seconds, s.seconds / anchor->seconds);
  std::printf("\n");
  if (!s.error.empty()) std::printf("stage %s did not finish: %s\n", s.name.c_str(), s.error.c_str());
  for (const PhotoFailure& f : s.failures)
    std::printf("damaged file: %s: %s: %s\n", s.name.c_str(), f.path.c_str(), f.text.c_str());
  std::fflush(stdout);
}

struct Day {
  std::vector<DayPhoto> photos;
  std::vector<const DayPhoto*> all, exports, pdf;
};

// Every fifth photo exported (a fifth of the day, as a studio delivers);
// the PDF takes 50 of the readable ones spread over the day, since a merged
// document stops at a page it cannot read.
Day plan_day(std::vector<DayPhoto> photos) {
  Day d;
  d.photos = std::move(photos);
  for (const DayPhoto& p : d.photos) d.all.push_back(&p);
  for (size_t i = 0; i < d.photos.size(); i += 5) d.exports.push_back(&d.photos[i]);
  std::vector<const DayPhoto*> readable;
  for (const DayPhoto& p : d.photos)
    if (!damaged(p)) readable.push_back(&p);
  const size_t stride = std::max<size_t>(1, readable.size() / kPdfPages);
  for (size_t i = 0; i < readable.size() && d.pdf.size() < kPdfPages; i += stride) d.pdf.push_back(readable[i]);
  return d;
}

struct GivenStage {
  const StageFigures& stage;
  const std::vector<const DayPhoto*>& photos;
};

// The photos each stage failed on against those it was given: a damaged
// one it did not name, and a whole one it failed on, both printed.
void judge_naming(const std::vector<GivenStage>& stages, const std::string& cores) {
  size_t unnamed = 0, whole_failed = 0;
  for (const GivenStage& s : stages) {
    if (!StageChoice::ran(s.stage)) continue;
    std::set<std::string> named;
    for (const PhotoFailure& f : s.stage.failures) named.insert(f.path);
    for (const DayPhoto* p : s.photos) {
      if (damaged(*p) && !named.count(p->path)) {
        ++unnamed;
        std::printf("damaged file not named: %s: %s\n", s.stage.name.c_str(), p->path.c_str());
      }
      if (!damaged(*p) && named.count(p->path)) {
        ++whole_failed;
        std::printf("whole file failed: %s: %s (%s)\n", s.stage.name.c_str(), p->path.c_str(), kind_name(p->kind));
      }
    }
  }
  zv::bench::print_goal((cores + " cores: damaged photos a stage did not name").c_str(), double(unnamed), 0);
  zv::bench::print_goal((cores + " cores: whole photos (ICC, CMYK, plain) a stage failed on").c_str(),
                        double(whole_failed), 0);
}

// A goal of the whole day: judged on 8 cores with every stage run (and
// every anchor, for a goal set against them).
void judge(const char* what, double value, double goal, int cores, bool every_stage,
           const char* unjudged = "the goal is set on the whole day and its anchors") {
  if (!every_stage)
    zv::bench::print_goal_not_judged(what, value, goal, true, unjudged);
  else if (cores == kGoalCores)
    zv::bench::print_goal(what, value, goal);
  else
    zv::bench::print_goal_not_judged(what, value, goal, true, "the goal is set on 8 cores");
}

}  // namespace

int main() {
  const StageChoice chosen;
  if (chosen.none()) return 2;
  const int cores = zv::bench::hold_process_to(std::min<int>(kGoalCores, int(zv::bench::start_cpus().size())));
  std::string held;
  for (int i = 0; i < cores; ++i) held += (i ? "," : "") + std::to_string(zv::bench::start_cpus()[size_t(i)]);
  std::printf("day's shoot on %d cores (processors %s); load average at the start %s\n", cores, held.c_str(),
              load_average().c_str());
  Day day = plan_day(day_photos(photo_count(), unsigned(cores)));
  std::printf("the day: %zu photos, %zu of them exported, a PDF of %zu, on %d cores\n", day.all.size(),
              day.exports.size(), day.pdf.size(), cores);
  if (!load_models()) return 0;
  zv::bridge::set_post_function(&discard_progress);
  // A folder of this run's own: two runs on separate processors may share
  // the photos.
  const std::string out = day_dir() + "/out_" + std::to_string(getpid());
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);

  // Each stage is printed as it ends, so a run stopped early keeps what it
  // measured; every anchor runs before the stage it bounds.
  const auto anchor = [](StageFigures f) {
    if (StageChoice::ran(f)) {
      std::printf("anchor ");
      print_stage(f, nullptr);
    }
    return f;
  };
  const auto stage = [](StageFigures f, const StageFigures& bound) {
    if (StageChoice::ran(f)) print_stage(f, &bound);
    return f;
  };
  // A stage or anchor measured when `run`, else said not to run.
  const auto measured_if = [](bool run, const std::string& name, size_t photos, auto&& measure) {
    return run ? measure() : StageChoice::not_run(name, photos);
  };
  const unsigned n = unsigned(cores);
  const bool floors_all =
      chosen.anchors() && (chosen.runs("clustering") || chosen.runs("analysis") || chosen.runs("thumbnails"));
  FaceCounts faces;
  const StageFigures floor_all =
      anchor(measured_if(floors_all, kFloorAll, day.all.size(), [&] { return djpeg_floor(kFloorAll, day.all, n); }));
  const bool shared = shared_decode(chosen);
  std::printf("%s\n", thumbnail_path_text(shared));
  BatchThumbnails batch_thumbnails;
  // With the analysis chosen too, the three run at once as one stage.
  const bool overlapped = shared && chosen.runs("analysis");
  PickVerdicts verdicts;
  OverlappedDay overlap{StageChoice::not_run(kOverlappedStage, day.all.size()), {}, {}};
  if (overlapped) overlap = overlapped_day(day.all, faces, verdicts, batch_thumbnails);
  if (overlapped) stage(overlap.whole, floor_all);
  const StageFigures clustering =
      overlapped ? stage(overlap.clustering, floor_all)
                 : stage(measured_if(chosen.runs("clustering"), kClusteringStage, day.all.size(),
                                     [&] { return face_clustering(day.all, faces, shared ? &batch_thumbnails : nullptr); }),
                         floor_all);
  if (chosen.runs("clustering"))
    std::printf("%llu faces in %llu persons\n", static_cast<unsigned long long>(faces.faces),
                static_cast<unsigned long long>(faces.persons));
  const StageFigures analysis =
      overlapped ? stage(overlap.analysis, floor_all)
                 : stage(measured_if(chosen.runs("analysis"), kAnalysisStage, day.all.size(),
                                     [&] { return smart_pick_analysis(day.all, verdicts); }),
                         floor_all);
  if (chosen.runs("analysis")) {
    using Out = zv::bridge::SpSmartPickAnalysisOutput;
    std::printf("smart pick: %zu blurred, %zu closed-eyed, %zu overexposed, %zu underexposed\n",
                verdicts.count(&Out::blurry), verdicts.count(&Out::closedEyes), verdicts.count(&Out::overexposed),
                verdicts.count(&Out::underexposed));
    if (const char* file = std::getenv("ZV_DAY_VERDICTS"); file && *file) write_verdicts(day.all, verdicts, file);
  }
  const StageFigures thumbs = shared ? stage(batch_thumbnails.figures(day.all, clustering), floor_all)
                                     : stage(measured_if(chosen.runs("thumbnails"), kThumbnailsStage, day.all.size(),
                                                         [&] { return pick_thumbnails(day.all); }),
                                             floor_all);
  const bool pdf_runs = chosen.runs("pdf"), exports_run = chosen.runs("exports");
  const StageFigures floor_pdf = anchor(measured_if(pdf_runs && chosen.anchors(), kFloorPdf, day.pdf.size(),
                                                    [&] { return djpeg_floor(kFloorPdf, day.pdf, n); }));
  const StageFigures pdf =
      stage(measured_if(pdf_runs, pdf_stage_name(day.pdf.size()), day.pdf.size(),
                        [&] { return merged_pdf(day.pdf, out + "/day.pdf"); }),
            floor_pdf);
  const StageFigures darktable = anchor(measured_if(exports_run && chosen.anchors(), kDarktableAnchor,
                                                    day.exports.size(),
                                                    [&] { return darktable_exports(day.exports, out); }));
  const StageFigures exports =
      stage(measured_if(exports_run, kExportsStage, day.exports.size(),
                        [&] { return retouch_exports(day.exports, out + "/exports"); }),
            darktable);
  if (const char* file = std::getenv("ZV_DAY_EXPORT_HASHES"); file && *file && exports_run)
    write_export_hashes(day.exports, out + "/exports", file);
  std::filesystem::remove_all(out);
  std::printf("\nload average at the end %s\n", load_average().c_str());

  const std::string c = std::to_string(cores);
  const struct {
    const StageFigures& stage;
    const StageFigures& anchor;
  } pairs[] = {{overlap.whole, floor_all}, {clustering, floor_all}, {analysis, floor_all}, {thumbs, floor_all},
               {pdf, floor_pdf},          {exports, darktable}};
  double whole = 0, anchors = 0, peak = 0;
  bool complete = true;
  for (const auto& p : pairs) {
    if (!StageChoice::ran(p.stage)) continue;
    const bool inside = inside_another(p.stage);
    if (!inside) {
      whole += p.stage.seconds;
      peak = std::max(peak, p.stage.peak_mib);
    }
    const bool anchored = p.anchor.error.empty() && p.anchor.seconds > 0;
    // The overlapped stage's lines bring its anchors.
    if (&p.stage != &overlap.whole) anchors += anchored ? p.anchor.seconds : NAN;
    complete = complete && p.stage.error.empty();
    if (inside) continue;  // its time is in the other stage's ratio
    const std::string what = c + " cores: " + p.stage.name + " / " + p.anchor.name;
    zv::bench::print_ratio(what.c_str(), anchored && p.stage.error.empty() ? p.stage.seconds / p.anchor.seconds : NAN);
  }
  std::printf("whole %.2f s (%.1f minutes) for %zu photos, %zu exported, on %d cores; sum of the anchors %.2f s, "
              "peak resident memory %.1f MiB\n",
              whole, whole / 60, day.all.size(), day.exports.size(), cores, anchors, peak);
  judge((c + " cores: the whole / the sum of its stages' anchors").c_str(), complete ? whole / anchors : NAN,
        kGoalWholeOverAnchors, cores, chosen.all() && !shared,
        shared ? "the goal is set on the program's paths" : "the goal is set on the whole day and its anchors");
  // The anchors are programs of their own: the day's memory and minutes are
  // judged without them too.
  const char* every_stage =
      shared ? "the goal is set on the program's paths" : "the goal is set on the whole day";
  const bool programs_day = chosen.every_stage() && !shared;
  judge((c + " cores: peak resident memory / 1.5 GB").c_str(), peak / kGoalPeakMiB, 1.0, cores, programs_day,
        every_stage);
  const std::string day_goal = c + " cores: a day of " + std::to_string(day.all.size()) + " photos / 15 minutes";
  const double day_ratio = complete ? whole / (kGoalMinutes * 60) : NAN;
  if (day.all.size() != kGoalPhotos)
    zv::bench::print_goal_not_judged(day_goal.c_str(), day_ratio, 1.0, true, "the goal is set on a day of 1,000 photos");
  else
    judge(day_goal.c_str(), day_ratio, 1.0, cores, programs_day, every_stage);
  judge_naming({{clustering, day.all}, {analysis, day.all}, {thumbs, day.all}, {pdf, day.pdf}, {exports, day.exports}},
               c);
  if (!complete) std::printf("a stage did not finish: its figures are not judged\n");
  return complete ? 0 : 1;
}
