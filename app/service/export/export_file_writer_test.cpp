/*
 * Runs writeExportFileNow on the calling thread against a temporary folder and checks the disk
 * afterwards. One test takes the three ways of treating an existing file; the other takes a
 * missing source, paths that leave the root and a folder that cannot be made. Listings include
 * hidden entries, so a leftover temporary file fails them.
 */
#include "service/export/export_file_writer.h"

#include "utils/data_errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

// A file that cannot be opened reads the same as an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE returns from this helper alone; the calling test goes on, marked as failed.
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Every entry below `root`, hidden ones included (a leftover temporary file
// would be one).
QStringList entriesBelow(const QString& root) {
  QStringList out;
  const QDir dir(root);
  for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    out << e.fileName();
    if (e.isDir()) {
      // Inner names get their folder put in front on the way back up: "p" holding "a.jpg" gives
      // "p" and "p/a.jpg".
      for (const QString& inner : entriesBelow(e.filePath())) out << e.fileName() + QLatin1Char('/') + inner;
    }
  }
  return out;
}

TEST(ExportFileWriter, ExistingFilesAreReplacedKeptOrRenamedAsAsked) {
  QTemporaryDir tmp;
  const QString source = tmp.filePath(QStringLiteral("src.jpg"));
  write(source, QByteArray(5 << 20, 'n'));  // more than one copy chunk
  const QString root = tmp.filePath(QStringLiteral("out"));
  struct Case {
    ExportFileJob::Existing existing;
    ExportFileOutcome outcome;
    QByteArray atName;  // what the target name holds afterwards
    int files;          // files in the folder afterwards
  };
  const Case cases[] = {
      {ExportFileJob::Existing::replace, ExportFileOutcome::written, QByteArray(5 << 20, 'n'), 1},
      {ExportFileJob::Existing::keep, ExportFileOutcome::keptExisting, "old", 1},
      {ExportFileJob::Existing::rename, ExportFileOutcome::written, "old", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // A folder per case, p0 to p2, so that one case's files do not count in the next.
    const QString folder = QStringLiteral("p%1").arg(n++);
    ASSERT_TRUE(QDir().mkpath(QDir(root).filePath(folder)));
    write(QDir(root).filePath(folder + QStringLiteral("/a.jpg")), "old");
    ExportFileJob job;
    job.root = root;
    // The empty part must be skipped: the file still lands directly in the case's folder.
    job.folders = {folder, QString()};
    job.fileName = QStringLiteral("a.jpg");
    job.source = source;
    job.existing = c.existing;
    EXPECT_EQ(writeExportFileNow(job), c.outcome);
    EXPECT_EQ(readAll(QDir(root).filePath(folder + QStringLiteral("/a.jpg"))), c.atName);
    const QStringList files = entriesBelow(QDir(root).filePath(folder));
    EXPECT_EQ(files.size(), c.files) << files.join(QLatin1Char(' ')).toStdString();
    if (c.existing == ExportFileJob::Existing::rename) {
      ASSERT_EQ(files.size(), 2);
      // The listing is sorted by name and '.' comes before '_', so "a.jpg" is files[0] and the
      // renamed file files[1].
      EXPECT_TRUE(files[1].startsWith(QStringLiteral("a_")) && files[1].endsWith(QStringLiteral(".jpg")));
      // The full size shows that both reads arrived, 4 MiB and then the last 1 MiB.
      EXPECT_EQ(readAll(QDir(root).filePath(folder + QLatin1Char('/') + files[1])).size(), 5 << 20);
    }
  }
}

TEST(ExportFileWriter, MissingSourceEscapingNamesAndBlockedFoldersWriteNothing) {
  QTemporaryDir tmp;
  const QString root = tmp.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(root));
  ExportFileJob job;
  job.root = root;
  job.folders = {QStringLiteral("p")};
  job.fileName = QStringLiteral("a.jpg");
  job.source = tmp.filePath(QStringLiteral("gone.jpg"));
  EXPECT_EQ(writeExportFileNow(job), ExportFileOutcome::sourceMissing);

  // With the content in memory the missing source no longer matters, so the failures below come
  // from the path.
  job.bytes = "jpeg";
  job.folders = {QStringLiteral("..")};
  EXPECT_THROW(writeExportFileNow(job), FileSystemError);
  job.folders = {QStringLiteral("p")};
  // Two steps up from out/p is the temporary folder itself, where a.jpg is looked for below.
  job.fileName = QStringLiteral("../../a.jpg");
  EXPECT_THROW(writeExportFileNow(job), FileSystemError);
  // Also shows that the job with the missing source did not make the folder "p".
  EXPECT_TRUE(entriesBelow(root).isEmpty());
  EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("a.jpg"))));

  // A folder that cannot be made: the text names the file that was not written.
  write(QDir(root).filePath(QStringLiteral("p")), "a file where the folder goes");
  job.fileName = QStringLiteral("a.jpg");
  try {
    writeExportFileNow(job);
    ADD_FAILURE() << "wrote into a file";
  } catch (const FileSystemError& e) {
    const QString text = QString::fromUtf8(e.what());
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法写入文件: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("p/a.jpg"))))) << text.toStdString();
  }
  // The blocking file is still the sole entry, so the failed job left nothing beside it.
  EXPECT_EQ(entriesBelow(root), QStringList{QStringLiteral("p")});
}

}  // namespace
}  // namespace zv
