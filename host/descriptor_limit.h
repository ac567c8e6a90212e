#pragma once

#include <QString>

namespace zv::host {

// Raises this process's soft limit of open descriptors to its hard limit,
// as servers do: the pick server's guests each hold one or two, and the
// usual soft limit of 1,024 is soon reached. Returns the line to log,
// naming both limits (and the failure, when raising failed).
QString raiseDescriptorLimit();

}  // namespace zv::host
