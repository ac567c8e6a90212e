// The fields of a group face that the roster's outputs (name sheet, seat
// chart) read, free of the store's record.
#pragma once

#include <QString>
#include <optional>

namespace zv {

struct GprRosterOutputFace {
  qint64 id = 0;
  double x = 0;      // box left, photo pixels
  double width = 0;  // box width, photo pixels
  std::optional<int> gridRow;  // 1 is the front row; none: not placed
  std::optional<QString> matchedName;

  double centreX() const { return x + width / 2; }
};

}  // namespace zv
