// A message for the user, shown by the page as an info bar.
#pragma once

#include <QString>
#include <QStringList>

namespace zv {

enum class PrNoticeLevel { info, success, warning, error };

struct PrNotice {
  PrNoticeLevel level = PrNoticeLevel::info;
  QString title;
  QString content;
  // Notices of one slot tell one outcome: a new one takes the last one off
  // the screen. Empty: the notice stands on its own.
  QString slot;
  // Lines the user opens on demand ("查看详情"), e.g. the files not read.
  QStringList details;
  // An outcome that names failures stays until it is closed: the user has
  // to read which photos failed and why.
  bool stays = false;
};

// The slot of an export's outcome, so that a new export's result, or its
// start, never stands beside an older one's.
inline QString prExportResultSlot() { return QStringLiteral("export_result"); }

}  // namespace zv
