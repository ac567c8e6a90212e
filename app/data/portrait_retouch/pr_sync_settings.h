// Which groups of a photo's adjustments a sync copies onto other photos, and
// the merge that copies them.
#pragma once

#include <QString>

#include <array>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

// The seventeen switches in the order the dialog lists them per group.
enum class PrSyncFlag : int {
  skin,
  face,
  hair,
  retouchDetail,
  body,
  whiteBalance,
  tone,
  curve,
  hsl,
  colorEditor,
  colorGrading,
  colorDetail,
  grain,
  lens,
  calibration,
  crop,
  rotateFlip,
  count
};
inline constexpr int kPrSyncFlagCount = int(PrSyncFlag::count);

enum class PrSyncGroup { portrait, color, crop };

struct PrSyncFlagInfo {
  PrSyncFlag flag;
  PrSyncGroup group;
  const char* label;  // UTF-8, as the dialog shows it
  bool defaultOn;
};

// The switches in record order.
const std::array<PrSyncFlagInfo, kPrSyncFlagCount>& prSyncFlags();

// A mutable record owned by one dialog; starts at the defaults (every
// portrait and colour switch on, both crop-tool switches off).
class PrSyncSettings {
 public:
  PrSyncSettings();

  bool get(PrSyncFlag f) const { return on_[std::size_t(f)]; }
  void set(PrSyncFlag f, bool value) { on_[std::size_t(f)] = value; }
  void toggle(PrSyncFlag f) { set(f, !get(f)); }

  bool hasAny() const;
  void setAllPortrait(bool value) { setGroup(PrSyncGroup::portrait, value); }
  void setAllColor(bool value) { setGroup(PrSyncGroup::color, value); }
  void setAllCrop(bool value) { setGroup(PrSyncGroup::crop, value); }
  void setGroup(PrSyncGroup group, bool value);
  // How many of the group's switches are on, and how many it has.
  int onCount(PrSyncGroup group) const;
  static int groupSize(PrSyncGroup group);

 private:
  std::array<bool, kPrSyncFlagCount> on_{};
};

// `target` with the fields of every switched-on group taken from `source`;
// every other field keeps the target's value. The body flaw-removal and
// retouch degrees take the source's face values when skin is copied.
PrAdjustState prMergeSyncState(const PrAdjustState& source, const PrAdjustState& target,
                               const PrSyncSettings& settings);

}  // namespace zv
