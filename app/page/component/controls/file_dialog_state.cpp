#include "page/component/controls/file_dialog_state.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "page/component/controls/picker_file_dialog.h"
#include "utils/application_pool.h"

#include <algorithm>

namespace zv {

namespace {

// Where the toolkit keeps its file dialog's state: the group of the
// organisation's file, for every Qt program of the user.
QString toolkitSettingsOrganization() { return QStringLiteral("QtProject"); }
QString fileDialogGroup() { return QStringLiteral("FileDialog"); }

// Where the toolkit's settings go while a dialog is destroyed: a folder
// below a device file, which not even a privileged user can make, so the
// write fails before it opens a file and what it saved stays in memory.
QString dialogStateCatchFolder() { return QStringLiteral("/dev/null/zv_file_dialog_state"); }

QThreadPool* dialogStateWriter() {
  static QPointer<QThreadPool> pool;
  if (!pool) {
    // The application's: its end waits for a write still running.
    pool = makeApplicationPool(1);  // in the order of the picks
    pool->setExpiryTimeout(-1);
  }
  return pool;
}

QFuture<bool>& lastDialogStateWrite() {
  static QFuture<bool> last = QtFuture::makeReadyFuture(true);
  return last;
}

// The newest state a dialog of the program left, numbered; read by the
// writer's thread, so under a lock.
struct HeldDialogState {
  QMutex lock;
  QVariantHash values;
  quint64 number = 0;   // 0: no dialog has ended yet
  quint64 written = 0;  // the number the file holds
};

HeldDialogState& heldState() {
  static HeldDialogState held;
  return held;
}

// Routes the toolkit's settings of the user scope to the catch folder while
// it lives.
class CaughtToolkitSettings {
 public:
  CaughtToolkitSettings() : file_(toolkitSettingsFile()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dialogStateCatchFolder());
  }
  ~CaughtToolkitSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QFileInfo(file_).absolutePath());
  }
  static QString toolkitSettingsFile() {
    static const QString file = QSettings(QSettings::UserScope, toolkitSettingsOrganization()).fileName();
    return file;
  }

 private:
  QString file_;
};

bool stateWriteFailed(QString* error, const QString& why) {
  *error = why;
  return false;
}

}  // namespace

QFileDialog* newFileDialogWithNewestState(QWidget* parent, const QString& title) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  QVariantHash newest;
  {
    QMutexLocker locked(&heldState().lock);
    if (heldState().number > 0) newest = heldState().values;
  }
  if (!newest.isEmpty()) {
    const CaughtToolkitSettings caught;
    // Open across the dialog's start: the dialog's own settings object
    // shares its in-memory file and reads the newest state from it.
    QSettings seed(QSettings::UserScope, toolkitSettingsOrganization());
    seed.setFallbacksEnabled(false);
    seed.beginGroup(fileDialogGroup());
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) seed.setValue(it.key(), it.value());
    seed.endGroup();
    return new PickerFileDialog(parent, title);
  }
#endif
  return new PickerFileDialog(parent, title);
}

void deleteFileDialogKeepingItsState(QFileDialog* dialog) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // Elsewhere the toolkit's own settings are not an INI file that a path
  // can redirect.
  const QString file = CaughtToolkitSettings::toolkitSettingsFile();
  QVariantHash saved;
  {
    const CaughtToolkitSettings redirected;
    // Open across the dialog's end: the toolkit's settings object shares
    // its in-memory file, which keeps what was saved after the write failed.
    QSettings caught(QSettings::UserScope, toolkitSettingsOrganization());
    caught.setFallbacksEnabled(false);
    delete dialog;
    caught.beginGroup(fileDialogGroup());
    const QStringList keys = caught.childKeys();
    for (const QString& key : keys) saved.insert(key, caught.value(key));
  }
  if (saved.isEmpty()) {
    qWarning().noquote() << "未能保存文件选择窗口的设置：没有取到它要写入 " + file + " 的内容";
    return;
  }
  {
    QMutexLocker locked(&heldState().lock);
    heldState().values = saved;
    ++heldState().number;
  }
  lastDialogStateWrite() = QtConcurrent::run(dialogStateWriter(), [file] {
    QVariantHash values;
    quint64 number = 0;
    {
      QMutexLocker locked(&heldState().lock);
      // A later write took this one's state with its own.
      if (heldState().number == heldState().written) return true;
      values = heldState().values;
      number = heldState().number;
    }
    QString error;
    if (mergeSettingsGroup(file, fileDialogGroup(), values, &error)) {
      QMutexLocker locked(&heldState().lock);
      heldState().written = std::max(heldState().written, number);
      return true;
    }
    qWarning().noquote() << "写入文件选择窗口的设置失败: " + file + " " + error;
    return false;
  });
#else
  delete dialog;
#endif
}

QFuture<bool> lastFileDialogStateWrite() { return lastDialogStateWrite(); }

bool mergeSettingsGroup(const QString& path, const QString& group, const QVariantHash& values, QString* error) {
  const QFileInfo target(path);
  if (!QDir().mkpath(target.absolutePath())) return stateWriteFailed(error, QStringLiteral("无法创建文件夹"));
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(10000)) return stateWriteFailed(error, QStringLiteral("文件被另一个程序占用"));
  // Merged in a copy: a settings object on the file itself would share the
  // toolkit's in-process copy of it, whose lock a new dialog takes on the
  // interface thread to read the file, and hold it through the disk's sync.
  QTemporaryDir scratch;
  if (!scratch.isValid()) return stateWriteFailed(error, QStringLiteral("无法创建临时文件夹"));
  const QString copy = scratch.filePath(target.fileName());
  if (target.exists() && !QFile::copy(path, copy)) {
    return stateWriteFailed(error, QStringLiteral("无法读取原有设置"));
  }
  {
    QSettings merged(copy, QSettings::IniFormat);
    merged.beginGroup(group);
    for (auto it = values.cbegin(); it != values.cend(); ++it) merged.setValue(it.key(), it.value());
    merged.endGroup();
    merged.sync();
    if (merged.status() != QSettings::NoError) {
      return stateWriteFailed(error, QStringLiteral("无法合并原有设置"));
    }
  }
  QFile mergedFile(copy);
  if (!mergedFile.open(QIODevice::ReadOnly)) return stateWriteFailed(error, mergedFile.errorString());
  const QByteArray bytes = mergedFile.readAll();
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    return stateWriteFailed(error, out.errorString());
  }
  return true;
}

}  // namespace zv
