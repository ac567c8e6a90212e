#pragma once

#include <QString>

#include <functional>

#include "utils/import_path_filter.h"

namespace zv {

struct WalkEntry {
  enum class Kind { File, Folder, Link, Other };
  QString path;
  Kind kind = Kind::Other;
};

// Walks `folder` depth first, a folder before its contents, in the order
// the file system lists each folder. Links are reported but never followed,
// so link loops cannot trap the walk. Hidden and system entries below
// `folder` (shouldSkipPathBelowRoot) are left out with everything below
// them; `folder` itself is the user's choice and is walked wherever it
// lies. A folder that cannot be listed contributes nothing. `visit` returns
// false to stop the walk.
void safeDirectoryWalk(const QString& folder, const std::function<bool(const WalkEntry&)>& visit);

}  // namespace zv
