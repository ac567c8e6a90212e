// The anchors of the day's stages, run in the same process on the same
// processors: libjpeg-turbo's djpeg decoding the same files, one process a
// processor (the floor of every stage that decodes the photos), and
// darktable-cli exporting the same photos one after another, each with a
// history like the export's built from darktable's own presets, its
// exposure and contrast graded photo by photo as the export's are.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/darktable_cli.hpp"
#include "../support/level_difference.hpp"
#include "../support/run_program.hpp"
#include "day_figures.hpp"
#include "day_photos.hpp"
#include "day_stages.hpp"
#include "in_flight.hpp"

namespace zv::bench::day {

inline constexpr const char* kDjpeg = "/usr/bin/djpeg";
inline constexpr const char* kDarktableAnchor = "darktable-cli exports";
inline constexpr const char* kFloorAll = "djpeg of every photo";
inline constexpr const char* kFloorPdf = "djpeg of the PDF's photos";

// A damaged photo makes djpeg stop early and exit with an error; its time
// still counts, as the engine's does for the same file.
inline StageFigures djpeg_floor(const std::string& name, const std::vector<const DayPhoto*>& photos, unsigned cores) {
  return measure_stage(name, photos.size(), [&](StageFigures& f) {
    if (!std::filesystem::exists(kDjpeg)) {
      f.error = "skipped: djpeg is missing (package libjpeg-turbo-progs, scripts/bench installs it)";
      return;
    }
    FailureList failed;
    in_flight(photos.size(), cores, [&](size_t i) {
      const auto run = run_program({kDjpeg, "-outfile", "/dev/null", photos[i]->path}, "/dev/null");
      if (!run.started) failed.add(photos[i]->path, "djpeg did not start");
      else if (run.exitCode != 0) failed.add(photos[i]->path, "djpeg exit " + std::to_string(run.exitCode));
    });
    f.failures = failed.take();
  });
}

// darktable's history like graded_history(): a preset of each module that
// does the same work, the exposure module's value (version 6: mode, black,
// exposure, ...) set to the export's stops and the contrast curve's preset
// chosen by the grade.
inline std::vector<DtPresetPick> dt_graded_picks(double grade) {
  return {{"colorcorrection", "warming filter", "temperature"},
          {"exposure", "scene-referred default", "exposure"},
          {"toneequal", "compress shadows/highlights (eigf): medium", "highlights and shadows"},
          {"rgbcurve", grade < 0.5 ? "contrast - med (linear)" : "contrast - high (linear)", "contrast"},
          {"colorbalancergb", "basic colorfulness: vibrant colors", "vibrance"},
          {"colorzones", "HSL base setting", "HSL"},
          {"bilat", "clarity", "clarity"},
          {"sharpen", "sharpen", "sharpening"},
          {"denoiseprofile", "wavelets: chroma only", "noise reduction"},
          {"vignette", "lomo", "lens vignette"}};
}
inline std::vector<DtFloatPatch> dt_graded_patches(double grade) {
  return {{"exposure", 6, 24, 8, float(-0.6 + 1.2 * grade)}};
}

// The exports of `photos` by darktable-cli into `out_dir`, after one
// untimed export with its default history that sets up the configuration
// folder (data.db, whose presets the histories are built from) and shows
// the graded history changes the picture. A refused history item ends the
// anchor; a photo darktable cannot read is named and the rest go on.
inline StageFigures darktable_exports(const std::vector<const DayPhoto*>& photos, const std::string& work_dir) {
  const std::string config = work_dir + "/darktable_config", out_dir = work_dir + "/darktable_out";
  std::filesystem::create_directories(out_dir);
  StageFigures none;
  none.name = kDarktableAnchor;
  none.photos = photos.size();
  if (!std::filesystem::exists(kDarktableCli)) {
    none.error = "skipped: darktable-cli is missing (package darktable, scripts/bench installs it)";
    return none;
  }
  const DayPhoto* plain = nullptr;
  for (const DayPhoto* p : photos)
    if (p->kind == PhotoKind::Plain && !plain) plain = p;
  if (!plain) {
    none.error = "no whole photo among the exports";
    return none;
  }
  const std::string plain_out = out_dir + "/default_history.jpg";
  std::filesystem::remove(plain_out);
  const auto first = darktable_cli({plain->path, plain_out}, config, int(kExportQuality), work_dir + "/dt_first.log");
  if (first.exitCode != 0 || !std::filesystem::exists(plain_out)) {
    none.error = "darktable-cli failed on its default history: " + first.output.substr(0, 300);
    return none;
  }
  // The sidecars are made before the timing, as the export's histories
  // exist before its run.
  std::vector<std::string> sidecars;
  for (size_t k = 0; k < photos.size(); ++k) {
    const double grade = grade_of(k, photos.size());
    std::string why;
    const std::string xmp = dt_history_xmp(config + "/data.db", dt_graded_picks(grade), dt_graded_patches(grade), why);
    if (xmp.empty()) {
      none.error = "graded history: " + why;
      return none;
    }
    sidecars.push_back(out_dir + "/history_" + std::to_string(k) + ".xmp");
    std::ofstream(sidecars.back()) << xmp;
  }
  std::string refused;
  StageFigures f = measure_stage(kDarktableAnchor, photos.size(), [&](StageFigures& s) {
    for (size_t k = 0; k < photos.size(); ++k) {
      const std::string out = out_dir + "/" + std::filesystem::path(photos[k]->path).filename().string();
      std::filesystem::remove(out);
      const auto run = darktable_cli({photos[k]->path, sidecars[k], out}, config, int(kExportQuality),
                                     out_dir + "/export.log");
      if (run.exitCode != 0 || !std::filesystem::exists(out))
        s.failures.push_back({photos[k]->path, "darktable-cli exit " + std::to_string(run.exitCode)});
      else if (photos[k]->kind == PhotoKind::Plain && refused.empty())
        refused = dt_complaints(run.output);
    }
  });
  if (!refused.empty()) f.error = "darktable-cli refused part of the history: " + refused;
  // The plain photo's graded export differs from its default one.
  const std::string graded = out_dir + "/" + std::filesystem::path(plain->path).filename().string();
  if (f.error.empty() && std::filesystem::exists(graded) && mean_level_difference(graded, plain_out) < 1.0)
    f.error = "the graded history left the photo as the default history does";
  return f;
}

}  // namespace zv::bench::day
