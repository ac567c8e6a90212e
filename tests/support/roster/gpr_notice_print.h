// How a roster notice shows in a failed expectation.
#pragma once

#include <ostream>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"

namespace zv {

inline void PrintTo(const GprNotice& n, std::ostream* os) {
  *os << int(n.severity) << " " << n.title.toStdString() << " / " << n.content.toStdString();
}

}  // namespace zv
