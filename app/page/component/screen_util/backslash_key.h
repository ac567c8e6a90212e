// The hold-to-compare key of the photo panes: the backslash key, also under
// layouts and input methods that type something else on it, and the extra
// key of ISO keyboards beside the left Shift.
#pragma once

class QKeyEvent;

namespace zv {

// Looks at the key alone, not at modifiers or the event type.
bool isCompareBackslashKey(const QKeyEvent* event);

}  // namespace zv
