// A walk's work folder (its photos, outputs and the program's home) under
// a name that stays the same run after run, so that the pickers and the
// pages naming a folder look alike in two runs' pictures: a temporary
// folder's random name would differ in every one.
#pragma once

#include <QDir>
#include <QLockFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zv::e2e {

// The temporary folder the process started with: the test entry points
// TMPDIR into a home of its own, under a random name, before any test runs.
inline const QString kStartingTempFolder = QDir::tempPath();

// zv_walk_<name> in the starting temporary folder, emptied first and
// removed with the object. A process that finds the name taken (the same
// walk run from another tree at the same time) works in a random folder
// instead, as a temporary folder would.
class WalkWorkFolder {
 public:
  explicit WalkWorkFolder(const QString& name)
      : named_(QDir(kStartingTempFolder).filePath(QStringLiteral("zv_walk_") + name)),
        lock_(named_ + QStringLiteral(".lock")) {
    // Only a holder that has ended leaves its lock to be taken, however
    // long a walk runs.
    lock_.setStaleLockTime(0);
    if (lock_.tryLock(0) && QDir(named_).removeRecursively() && QDir().mkpath(named_)) {
      path_ = named_;
      return;
    }
    if (lock_.isLocked()) lock_.unlock();
    random_ = std::make_unique<QTemporaryDir>(named_ + QStringLiteral("_XXXXXX"));
    if (random_->isValid()) path_ = random_->path();
  }
  ~WalkWorkFolder() {
    if (path_ == named_) QDir(named_).removeRecursively();
  }
  WalkWorkFolder(const WalkWorkFolder&) = delete;
  WalkWorkFolder& operator=(const WalkWorkFolder&) = delete;

  bool isValid() const { return !path_.isEmpty(); }
  QString path() const { return path_; }
  QString filePath(const QString& name) const { return QDir(path_).filePath(name); }

 private:
  QString named_;
  QLockFile lock_;
  std::unique_ptr<QTemporaryDir> random_;
  QString path_;
};

}  // namespace zv::e2e
