// The full reset of the application's local data: releases the database and
// the storage, deletes every `zorvik_ai` data folder and the storage files,
// and leaves the list in the pending-reset marker for the next start.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv {

// What the reset touches outside the file system, replaceable in tests.
struct AppDataResetEnvironment {
  std::function<QFuture<void>()> releaseDatabase;
  std::function<void()> releaseStorage;
  std::function<void()> forgetDataRoot;
  std::function<QStringList()> candidateRoots;
  // The data root, probing and creating it as start-up does; called on a
  // worker thread; throws when no root can be had.
  std::function<QString()> dataRoot;
  // Writes the pending-reset marker; throws when it cannot.
  std::function<void(const QStringList&)> schedule;

  static AppDataResetEnvironment standard();
};

// fraction 0..1 and a user text; always called on the service's thread.
using AppDataResetReport = std::function<void(double fraction, const QString& message)>;

class AppDataResetService : public QObject {
  Q_OBJECT
 public:
  explicit AppDataResetService(AppDataResetEnvironment environment = AppDataResetEnvironment::standard(),
                               QObject* parent = nullptr);

  // Runs the reset; the future fails (and the reset stops) when the database
  // cannot be released or the marker cannot be written. Entries that cannot
  // be deleted are reported on the console and skipped.
  QFuture<void> reset(AppDataResetReport report);

  // The `zorvik_ai` folders of the candidate roots and of the data root that
  // exist (a link named so counts and is later unlinked, never entered).
  QStringList collectZorvikAiRoots() const;
  // The storage files of the same roots that exist.
  QStringList collectStorageFiles() const;
  // Progress steps: storage files, plus per folder its entries and itself.
  static int countDeletableItems(const QStringList& folders, const QStringList& files);
  // 0.08 + 0.9 x done / total, held to 0.08..0.99.
  static double stepFraction(int done, int total);

 private:
  struct Outcome {
    bool nothingToDelete = false;
  };
  Outcome deleteAll(const std::function<void(double, const QString&)>& post) const;
  QStringList roots(bool logDataRootFailure) const;

  AppDataResetEnvironment env_;
};

}  // namespace zv
