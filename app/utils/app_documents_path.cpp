/*
 * Finds a root folder for the application data by probing candidates in order, and keeps the first
 * usable one in a process-wide value. The asynchronous entry point answers at once from that
 * value, or runs the blocking search on a pool thread. One mutex guards both the remembered root
 * and the test sources. It is held only to copy or assign them, not while a source function runs
 * or the disk is touched, so two first calls may both probe and the last registration stands.
 */
#include "utils/app_documents_path.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QtConcurrent>

#include <unistd.h>

#include "utils/data_errors.h"

namespace zv {

namespace {

// Not recursive: code that holds it must not call rememberedAppDocumentsRoot() or another function
// that locks it. Being a local static, it is ready even for calls made during static
// initialisation.
QMutex& stateMutex() {
  static QMutex mutex;
  return mutex;
}

// Hands out a reference to shared state, so the caller must hold stateMutex() for as long as it
// uses it.
std::optional<QString>& rememberedRoot() {
  static std::optional<QString> root;
  return root;
}

std::optional<AppDataRootSources>& testingSources() {
  static std::optional<AppDataRootSources> sources;
  return sources;
}

QString standardLocation(QStandardPaths::StandardLocation location, const char* what) {
  const QString path = QStandardPaths::writableLocation(location);
  // Qt reports an unknown location as an empty string; throwing lets the candidate list log the
  // cause and go on.
  if (path.isEmpty()) throw FileSystemError(QStringLiteral("系统未提供%1目录").arg(QString::fromUtf8(what)));
  return path;
}

AppDataRootSources currentSources() {
  QMutexLocker lock(&stateMutex());
  // Returned by value, so the source functions run after the lock is released and may take their
  // time.
  if (testingSources()) return *testingSources();
  return {[] { return standardLocation(QStandardPaths::DocumentsLocation, "文档"); },
          [] { return standardLocation(QStandardPaths::AppDataLocation, "应用支持"); }};
}

QString describe(const std::exception& error) { return errorText(error); }

// Creates <candidate>/zorvik_ai, makes it writable and probes it.
bool ensureWritableZorvikRoot(const QString& candidate) {
  const QString folder = QDir(candidate).filePath(QString::fromLatin1(kAppDataFolderName));
  // The order matters: the permission change skips a missing folder, and probing before it would
  // reject a folder that only lacked the owner's write bit.
  ensureAppDirectory(folder);
  clearReadOnlyAttribute(folder);
  return probeFolderWritable(folder, QStringLiteral(".zorvik_writable_probe"));
}

}  // namespace

void setAppDataRootSourcesForTesting(std::optional<AppDataRootSources> sources) {
  QMutexLocker lock(&stateMutex());
  testingSources() = std::move(sources);
}

QString applicationSupportDirectory() { return currentSources().applicationSupport(); }

QString normaliseAppPath(const QString& path) {
  // White space alone counts as empty, but outer spaces of a real path are kept. "a//b/../c"
  // becomes "a/c".
  if (path.trimmed().isEmpty()) return {};
  return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QStringList listAppDataRootCandidates() {
  QStringList candidates;
  const auto add = [&](const QString& path) {
    // Comparing after normalisation makes "/data/" and "/data" one candidate.
    const QString normalised = normaliseAppPath(path);
    if (!normalised.isEmpty() && !candidates.contains(normalised)) candidates.append(normalised);
  };
  if (auto root = rememberedAppDocumentsRoot()) add(*root);
  const AppDataRootSources sources = currentSources();
  // Each source has its own try block, so one that throws does not cost the other its place.
  try {
    add(sources.documents());
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("候选 Documents 目录不可用: ") + describe(e);
  }
  try {
    add(sources.applicationSupport());
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("候选 Application Support 目录不可用: ") + describe(e);
  }
  // An unset variable gives an empty string, which add() drops.
  add(qEnvironmentVariable("LOCALAPPDATA"));
  add(qEnvironmentVariable("APPDATA"));
  return candidates;
}

QString getAppDocumentsPathBlocking() {
  if (auto root = rememberedAppDocumentsRoot()) return *root;
  const QStringList candidates = listAppDataRootCandidates();
  QStringList failures;
  for (const QString& candidate : candidates) {
    try {
      if (ensureWritableZorvikRoot(candidate)) {
        // Registers the parent, not the probed folder: success in /data/zorvik_ai makes /data the
        // root.
        registerAppDocumentsRoot(candidate);
        return candidate;
      }
      failures.append(candidate + QStringLiteral(" (不可写)"));
    } catch (const std::exception& e) {
      failures.append(candidate + QStringLiteral(" (") + describe(e) + QStringLiteral(")"));
    }
  }
  if (candidates.isEmpty()) throw FileSystemError(QStringLiteral("无法创建应用数据目录"));
  throw FileSystemError(QStringLiteral("无法创建应用数据目录：") + failures.join(QStringLiteral("；")));
}

QFuture<QString> getAppDocumentsPath() {
  if (auto root = rememberedAppDocumentsRoot()) return QtFuture::makeReadyFuture(*root);
  return QtConcurrent::run([] {
    try {
      return getAppDocumentsPathBlocking();
    } catch (const DataError&) {
      throw;  // keeps its type through the future
    } catch (const std::exception& e) {
      // Qt delivers exceptions not derived from QException as QUnhandledException, so other
      // standard errors are converted before they leave the worker.
      throw FileSystemError(describe(e));
    }
  });
}

void registerAppDocumentsRoot(const QString& folder) {
  const QString normalised = normaliseAppPath(folder);
  // An empty path leaves the current root in place; only resetAppDocumentsPathCache() clears it.
  if (normalised.isEmpty()) return;
  QMutexLocker lock(&stateMutex());
  rememberedRoot() = normalised;
}

void registerAppDocumentsRootFromDbPath(const QString& dbPath) {
  const QString normalised = normaliseAppPath(dbPath);
  if (normalised.isEmpty()) return;
  // For /data/zorvik_ai/db/zorvik_ai.db the folder names "db" and "zorvik_ai" are checked going
  // upwards, then /data is registered. The file name is not checked, and nothing is probed.
  const QFileInfo dbFolder(QFileInfo(normalised).path());
  if (dbFolder.fileName() != QLatin1String(kDatabaseFolderName)) return;
  const QFileInfo appFolder(dbFolder.path());
  if (appFolder.fileName() != QLatin1String(kAppDataFolderName)) return;
  registerAppDocumentsRoot(appFolder.path());
}

void resetAppDocumentsPathCache() {
  QMutexLocker lock(&stateMutex());
  rememberedRoot().reset();
}

std::optional<QString> rememberedAppDocumentsRoot() {
  QMutexLocker lock(&stateMutex());
  return rememberedRoot();
}

void ensureAppDirectory(const QString& folder) {
  if (QFileInfo(folder).isDir()) return;
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建目录：") + folder);
}

bool probeFolderWritable(const QString& folder, const QString& probeName) {
  const QString probe = QDir(folder).filePath(probeName);
  QFile file(probe);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // flush() hands Qt's buffer to the system before fsync() forces it to disk, so errors that
  // appear only on the real write count too.
  const bool written = file.write("1", 1) == 1 && file.flush() && ::fsync(file.handle()) == 0;
  file.close();
  // Tried even after a failed write, to leave no probe file behind. A folder that allows creating
  // but not deleting counts as not writable.
  const bool removed = QFile::remove(probe);
  return written && removed;
}

void clearReadOnlyAttribute(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return;
  // Adds to the existing permissions instead of replacing them. The result is ignored.
  QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

}  // namespace zv
