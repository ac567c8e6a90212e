/*
 * Orders file names so that IMG_2 comes before IMG_10, and copies files with failures explained in
 * Chinese. Sorting takes the last segment of each path, lowers it and walks two names side by
 * side, handing digit runs to a comparison by value. Copying first rules out that source and
 * target are one file, then turns the error code of a failed copy into a FileSystemError.
 */
#include "utils/file_util.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include "utils/data_errors.h"
#include "utils/export_name.h"

#include <algorithm>

namespace zv {

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Compares two runs of digits by value; equal values with different
// lengths (leading zeros) order the shorter first.
int compareDigitRuns(QStringView a, QStringView b) {
  auto stripped = [](QStringView run) {
    // The last digit is always kept, so "000" becomes "0" and not an empty run.
    qsizetype i = 0;
    while (i + 1 < run.size() && run[i] == QLatin1Char('0')) ++i;
    return run.mid(i);
  };
  const QStringView va = stripped(a);
  const QStringView vb = stripped(b);
  // Without leading zeros the longer run is the greater number, so runs of any length compare
  // without a conversion that could overflow.
  if (va.size() != vb.size()) return va.size() < vb.size() ? -1 : 1;
  for (qsizetype i = 0; i < va.size(); ++i) {
    if (va[i] != vb[i]) return va[i] < vb[i] ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// Trailing separators are skipped first, so "/a/b/" gives "b"; a path of separators alone gives an
// empty string.
QString lastSegment(const QString& path) {
  qsizetype end = path.size();
  while (end > 0 && (path[end - 1] == QLatin1Char('/') || path[end - 1] == QLatin1Char('\\'))) --end;
  qsizetype start = end;
  while (start > 0 && path[start - 1] != QLatin1Char('/') && path[start - 1] != QLatin1Char('\\')) --start;
  return path.mid(start, end - start);
}

}  // namespace

int FileUtil::compareFileNames(const QString& a, const QString& b) {
  if (a == b) return 0;
  return compareLoweredFileNames(a.toLower(), b.toLower());
}

int FileUtil::compareLoweredFileNames(QStringView la, QStringView lb) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < la.size() && j < lb.size()) {
    if (isAsciiDigit(la[i]) && isAsciiDigit(lb[j])) {
      const qsizetype si = i;
      const qsizetype sj = j;
      while (i < la.size() && isAsciiDigit(la[i])) ++i;
      while (j < lb.size() && isAsciiDigit(lb[j])) ++j;
      const int c = compareDigitRuns(la.mid(si, i - si), lb.mid(sj, j - sj));
      if (c != 0) return c;
      continue;
    }
    if (la[i] != lb[j]) return la[i].unicode() < lb[j].unicode() ? -1 : 1;
    ++i;
    ++j;
  }
  // Digit runs that tie have equal length, so i and j are still equal here and one name is the
  // start of the other, or the same.
  if (la.size() == lb.size()) return 0;
  return la.size() < lb.size() ? -1 : 1;
}

void FileUtil::sortPathsByFileName(QStringList& paths) {
  // The sort is stable: files with the same name in different folders keep their order.
  std::stable_sort(paths.begin(), paths.end(), [](const QString& x, const QString& y) {
    return compareFileNames(lastSegment(x), lastSegment(y)) < 0;
  });
}

namespace {

// The system's own text is English: the user reads the reason in Chinese.
QString copyFailureReason(const std::error_code& error, const QString& to) {
  // Asked before the error code is looked at, so a folder as target gets its own text whatever
  // code the copy gave.
  if (QFileInfo(to).isDir()) return QStringLiteral("目标是一个文件夹");
  // The portable condition can be compared with std::errc; the last line shows the system's own
  // number instead.
  const std::error_condition c = error.default_error_condition();
  if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) {
    return QStringLiteral("没有权限写入该位置");
  }
  if (c == std::errc::no_space_on_device) return QStringLiteral("磁盘空间不足");
  if (c == std::errc::read_only_file_system) return QStringLiteral("磁盘为只读");
  if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory) {
    return QStringLiteral("原文件或目标文件夹不存在");
  }
  if (c == std::errc::file_too_large) return QStringLiteral("文件过大");
  return QStringLiteral("系统错误（代码 %1）").arg(error.value());
}

}  // namespace

void FileUtil::copyReplacing(const QString& from, const QString& to) {
  if (QFileInfo::exists(to) && resolvedPath(from) == resolvedPath(to)) return;
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(QFile::encodeName(from).toStdString()),
                             std::filesystem::path(QFile::encodeName(to).toStdString()),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    // This form of arg fills all places in one pass, so a "%2" inside a file name stays as it is.
    throw FileSystemError(QStringLiteral("无法复制文件 %1 到 %2：%3").arg(from, to, copyFailureReason(error, to)));
  }
}

}  // namespace zv
