// Which of the day's stages a run takes: all of them, or those ZV_DAY_STAGES
// names (a comma list of clustering, analysis, thumbnails, pdf, exports),
// to measure one stage again without the hour the whole day takes. An
// anchor runs when a stage it bounds does, unless ZV_DAY_ANCHORS=0 (a
// stage's memory and failures alone); a stage or anchor left out is
// reported as not run, and the day's goals are then not judged.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "day_figures.hpp"

namespace zv::bench::day {

inline constexpr const char* kNotRun = "not run (ZV_DAY_STAGES, ZV_DAY_ANCHORS)";
inline constexpr const char* kStageKeys[] = {"clustering", "analysis", "thumbnails", "pdf", "exports"};

class StageChoice {
 public:
  // From ZV_DAY_STAGES; an unknown name is said and leaves every stage out
  // (none()), so a mistyped rerun stops rather than measure the wrong thing.
  StageChoice() {
    const char* anchors = std::getenv("ZV_DAY_ANCHORS");
    anchors_ = !(anchors && std::string(anchors) == "0");
    const char* env = std::getenv("ZV_DAY_STAGES");
    if (!env || !*env) {
      chosen_.insert(std::begin(kStageKeys), std::end(kStageKeys));
      return;
    }
    std::stringstream list(env);
    for (std::string key; std::getline(list, key, ',');) {
      if (key.empty()) continue;
      if (!known(key)) {
        std::printf("ZV_DAY_STAGES: no stage is called \"%s\" (the stages: clustering, analysis, thumbnails, pdf, "
                    "exports): none runs\n",
                    key.c_str());
        chosen_.clear();
        return;
      }
      chosen_.insert(key);
    }
    if (chosen_.empty()) std::printf("ZV_DAY_STAGES names no stage: none runs\n");
  }

  bool runs(const std::string& key) const { return chosen_.count(key) > 0; }
  bool none() const { return chosen_.empty(); }
  bool all() const { return anchors_ && every_stage(); }
  // Every stage, with or without the anchors.
  bool every_stage() const { return chosen_.size() == std::size(kStageKeys); }
  // Whether the anchors of the stages that run run too.
  bool anchors() const { return anchors_; }

  // The figures of a stage (or anchor) left out of the run.
  static StageFigures not_run(const std::string& name, size_t photos) {
    StageFigures none;
    none.name = name;
    none.photos = photos;
    none.error = kNotRun;
    return none;
  }
  static bool ran(const StageFigures& f) { return f.error != kNotRun; }

 private:
  static bool known(const std::string& key) {
    for (const char* k : kStageKeys)
      if (key == k) return true;
    return false;
  }
  std::set<std::string> chosen_;
  bool anchors_ = true;
};

// Whether the pick thumbnails are made from the face batch's decodes (one
// decode a photo for both) rather than by their own stage: only when both
// run and ZV_DAY_SHARED_DECODE=1. The program takes the other path: its pick
// server makes each thumbnail from a decode of its own when a guest asks,
// and no flow of it puts the same photos through the face batch and the
// pick thumbnails.
inline bool shared_decode(const StageChoice& chosen) {
  const char* env = std::getenv("ZV_DAY_SHARED_DECODE");
  if (!(env && std::string(env) == "1")) return false;
  return chosen.runs("clustering") && chosen.runs("thumbnails");
}

// The line that says which path the day's thumbnails take.
inline const char* thumbnail_path_text(bool shared) {
  return shared ? "pick thumbnails from the face batch's decodes, the smart-pick analysis beside the batch when it "
                  "runs (ZV_DAY_SHARED_DECODE=1): a path no flow of the program takes, so the day's goals are not "
                  "judged"
                : "pick thumbnails each from a decode of its own, as the program's pick server makes them";
}

}  // namespace zv::bench::day
