#pragma once

#include <QStringList>

namespace zv::host {

// Start arguments for the application: the program path dropped, each
// argument decoded as UTF-8; one that is not valid UTF-8 becomes empty.
QStringList collectArguments(int argc, const char* const* argv);

}  // namespace zv::host
