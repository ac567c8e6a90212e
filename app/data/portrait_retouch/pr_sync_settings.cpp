#include "data/portrait_retouch/pr_sync_settings.h"

#include <utility>
#include <vector>

namespace zv {

namespace {

// Fields of each switch as ranges of 1-based positions in state order.
using Range = std::pair<int, int>;
const std::array<std::vector<Range>, kPrSyncFlagCount>& flagRanges() {
  static const std::array<std::vector<Range>, kPrSyncFlagCount> ranges = {{
      {{1, 13}},     // skin
      // Face shape, nose and mouth. Brows (32-46) and eyes (47-58) are shaped
      // per face and never copied to another photo, whatever is chosen.
      {{14, 31}, {59, 69}},
      {{83, 87}},    // hair
      {{70, 71}},    // teeth and eye brightening
      {{72, 82}},    // body
      {{88, 89}},    // white balance
      {{90, 100}},   // tone
      {{101, 112}},  // curve
      {{113, 136}},  // hsl
      {{151, 156}},  // colour editor
      {{137, 150}},  // colour grading
      {{157, 165}},  // detail
      {{166, 166}},  // grain
      {{167, 172}},  // lens
      {{173, 179}},  // calibration
      {{180, 184}},  // crop rectangle and angle
      {{185, 187}},  // flips and quarter turns
  }};
  return ranges;
}

}  // namespace

const std::array<PrSyncFlagInfo, kPrSyncFlagCount>& prSyncFlags() {
  using F = PrSyncFlag;
  using G = PrSyncGroup;
  static const std::array<PrSyncFlagInfo, kPrSyncFlagCount> flags = {{
      {F::skin, G::portrait, "皮肤调整", true},
      {F::face, G::portrait, "面部调整", true},
      {F::hair, G::portrait, "头发调整", true},
      {F::retouchDetail, G::portrait, "细节调整", true},
      {F::body, G::portrait, "全身美型", true},
      {F::whiteBalance, G::color, "白平衡", true},
      {F::tone, G::color, "影调", true},
      {F::curve, G::color, "曲线", true},
      {F::hsl, G::color, "HSL", true},
      {F::colorEditor, G::color, "色彩编辑器", true},
      {F::colorGrading, G::color, "颜色分级", true},
      {F::colorDetail, G::color, "细节", true},
      {F::grain, G::color, "颗粒", true},
      {F::lens, G::color, "镜头调整", true},
      {F::calibration, G::color, "校准", true},
      {F::crop, G::crop, "裁剪", false},
      {F::rotateFlip, G::crop, "旋转翻转", false},
  }};
  return flags;
}

PrSyncSettings::PrSyncSettings() {
  for (const PrSyncFlagInfo& info : prSyncFlags()) set(info.flag, info.defaultOn);
}

bool PrSyncSettings::hasAny() const {
  for (bool b : on_) {
    if (b) return true;
  }
  return false;
}

void PrSyncSettings::setGroup(PrSyncGroup group, bool value) {
  for (const PrSyncFlagInfo& info : prSyncFlags()) {
    if (info.group == group) set(info.flag, value);
  }
}

int PrSyncSettings::onCount(PrSyncGroup group) const {
  int n = 0;
  for (const PrSyncFlagInfo& info : prSyncFlags()) {
    if (info.group == group && get(info.flag)) ++n;
  }
  return n;
}

int PrSyncSettings::groupSize(PrSyncGroup group) {
  int n = 0;
  for (const PrSyncFlagInfo& info : prSyncFlags()) {
    if (info.group == group) ++n;
  }
  return n;
}

PrAdjustState prMergeSyncState(const PrAdjustState& source, const PrAdjustState& target,
                               const PrSyncSettings& settings) {
  const std::vector<PrFieldInfo>& fields = prAdjustFields();
  PrAdjustEdit edit;
  for (int f = 0; f < kPrSyncFlagCount; ++f) {
    if (!settings.get(PrSyncFlag(f))) continue;
    for (const Range& r : flagRanges()[std::size_t(f)]) {
      for (int n = r.first; n <= r.second; ++n) edit.copyField(fields[std::size_t(n - 1)], source);
    }
  }
  if (settings.get(PrSyncFlag::skin)) {
    edit.flawRemovalBodyDegree(source.flawRemovalDegree()).retouchBodyDegree(source.retouchDegree());
  }
  return target.copyWith(edit);
}

}  // namespace zv
