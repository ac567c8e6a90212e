#pragma once

#include <QString>
#include <QStringList>

namespace zv {

class FileUtil {
 public:
  // Natural order of file names: case-insensitive, runs of ASCII digits
  // compared by value (with the shorter run first when values tie, so "a1"
  // before "a01"), everything else by UTF-16 code unit. Returns -1, 0 or 1.
  static int compareFileNames(const QString& a, const QString& b);
  // The same order of names already lower-cased (QString::toLower), for
  // sorts that lower each name once instead of on every comparison.
  static int compareLoweredFileNames(QStringView a, QStringView b);
  // Sorts in place by compareFileNames of the paths' last segments; the
  // folders decide nothing.
  static void sortPathsByFileName(QStringList& paths);
  // Copies `from` to `to`, replacing a file there, in the kernel where it
  // can. A source that already is the target is left as it is (removing
  // the target first would delete it). FileSystemError naming both paths
  // when the copy fails. Blocking: call it off the event loop.
  static void copyReplacing(const QString& from, const QString& to);
};

}  // namespace zv
