#pragma once

#include <QtGlobal>

#include <optional>

namespace zv {

// Switches typing to plain Latin input while a page with single-key
// shortcuts has the focus, and back afterwards. Never fails: without a
// focused window or input context nothing changes.
class ImeUtil {
 public:
  static void disable();
  static void enable();

  // The saved modes; none when nothing is waiting to be restored.
  static std::optional<quint32> savedConversionMode();
  static std::optional<quint32> savedSentenceMode();
};

}  // namespace zv
