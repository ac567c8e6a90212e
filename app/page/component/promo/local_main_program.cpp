/*
 * Turns two text settings into an ordered list of executable files and starts the first one that
 * launches. Names are split and filtered, tried in the configured folder, then looked up on PATH,
 * and each hit must pass executableFile before it becomes a candidate. Nothing is cached here, so
 * each start attempt searches again.
 */
#include "page/component/promo/local_main_program.h"

#include "service/api/text_setting.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zv {

namespace {

// The isFile test matters because folders usually carry the execute bit too. Links are not
// resolved, so two links to one program remain two candidates.
std::optional<QString> executableFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isExecutable()) return std::nullopt;
  return info.absoluteFilePath();
}

}  // namespace

QStringList mainProgramNames() {
  const QString text =
      textSetting(kMainProgramNamesEnv, kMainProgramNamesKey, QString::fromLatin1(kDefaultMainProgramNames));
  QStringList names;
  // The text "other-name; zv-main-test" gives two names, the second without its leading space.
  for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    // A name must not steer the search into another folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
      continue;
    }
    if (!names.contains(name)) names << name;
  }
  return names;
}

QStringList findMainProgramCandidates() {
  const QStringList names = mainProgramNames();
  QStringList found;
  auto add = [&found](const std::optional<QString>& path) {
    if (path && !found.contains(*path)) found << *path;
  };
  const QString location =
      textSetting(kMainProgramPathEnv, kMainProgramPathKey, QString::fromLatin1(kDefaultMainProgramPath));
  // Only an absolute location, so the result never depends on the current folder.
  if (!location.isEmpty() && QDir::isAbsolutePath(location)) {
    if (QFileInfo(location).isDir()) {
      for (const QString& name : names) add(executableFile(QDir(location).filePath(name)));
    } else {
      add(executableFile(location));
    }
  }
  // findExecutable accepts an absolute path and then skips PATH, so this relies on
  // mainProgramNames having dropped names with separators.
  for (const QString& name : names) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) add(executableFile(onPath));
  }
  return found;
}

// A successful startDetached means only that the process was launched. A program that exits at
// once with an error still ends the loop, and later candidates are not tried.
std::optional<QString> startLocalMainProgram() {
  for (const QString& program : findMainProgramCandidates()) {
    if (QProcess::startDetached(program, {}, QFileInfo(program).absolutePath())) return program;
    qWarning().noquote() << "[MainProgram] did not start:" << program;
  }
  return std::nullopt;
}

}  // namespace zv
