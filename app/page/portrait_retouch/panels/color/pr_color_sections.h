// The ten sections of the colour panel in display order: key, title, open
// at creation, when the header offers its reset and what the reset does.
#pragma once

#include <QString>

#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

struct PrColorSectionSpec {
  QString key;
  QString title;
  bool openAtCreation = false;
  // True while the header shows its reset button (a NaN counts as changed).
  bool (*needsReset)(const PrAdjustState&) = nullptr;
  PrAdjustState (PrAdjustState::*reset)() const = nullptr;
};

const std::vector<PrColorSectionSpec>& prColorSections();
const PrColorSectionSpec* prColorSection(const QString& key);

}  // namespace zv
