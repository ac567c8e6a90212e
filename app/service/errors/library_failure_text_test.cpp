// Failures the libraries themselves word, met on real bad files: the user
// reads what failed and why in Chinese, never the library's English.
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "file_permissions_enforced.h"
#include "service/errors/error_format.h"

namespace zv {
namespace {

// The exception a call threw, or a runtime_error of the library's own text.
std::exception_ptr failureOf(const std::function<void()>& call) {
  // Catches with `...` and keeps the exception as a pointer, so its type survives for the
  // formatter. A call that returns normally gives a null pointer, which the test reports as "the
  // library did not fail".
  try {
    call();
  } catch (...) {
    return std::current_exception();
  }
  return {};
}
// Qt's file and image classes hand back text where the standard library throws; wrapping that text
// lets both kinds run through the same checks.
std::exception_ptr textFailure(const QString& libraryText) {
  return std::make_exception_ptr(std::runtime_error(libraryText.toStdString()));
}
// An exception_ptr can be read only by rethrowing it. `e` must not be null, since rethrowing a
// null pointer is undefined; the test asserts that before it calls this.
QString whatOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  }
  return {};
}

// Words of the library's text a user should never read: its Latin words of
// three letters or more, the file's own name aside.
QStringList englishWordsShown(const QString& shown, const QString& raw, const QString& fileName) {
  // Shorter words are passed over: "No such file" yields "such" and "file".
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  QString named = shown;
  named.remove(fileName);
  QStringList seen;
  for (auto it = word.globalMatch(raw); it.hasNext();) {
    const QString w = it.next().captured();
    // A word that is part of the file's own name is no leak: "jpg" is passed over for fake.jpg.
    // The match is by substring and case-sensitive.
    if (!fileName.contains(w) && named.contains(w)) seen << w;
  }
  return seen;
}

// Provokes the failures with real files and calls, then formats them twice: told what failed,
// where the text must match exactly, and untold, where it must hold Chinese and none of the
// library's English words.
TEST(LibraryFailureText, RealLibraryFailuresReadInChineseAndNameWhatFailed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString locked = dir.filePath(QStringLiteral("锁定"));
  ASSERT_TRUE(QDir().mkpath(locked));
  const QString lockedPhoto = dir.filePath(QStringLiteral("locked.jpg"));
  const QString fake = dir.filePath(QStringLiteral("fake.jpg"));
  const QString zero = dir.filePath(QStringLiteral("zero.jpg"));
  // The contents set the failures apart: locked.jpg holds bytes but will be unreadable, fake.jpg
  // is plain text, and zero.jpg is empty.
  for (const auto& [path, bytes] : {std::pair{lockedPhoto, QByteArray("\xff\xd8\xff")}, std::pair{fake, QByteArray("hello")},
                                    std::pair{zero, QByteArray()}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  const QString gone = dir.filePath(QStringLiteral("gone.jpg"));
  // Done after the files are written, since mode 0 would also stop the test's own write. With 0555
  // the folder can still be listed and entered, but nothing can be created in it.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(lockedPhoto).constData(), 0), 0);
  // Must stand before `cases`, since the failing calls run while that list is built.
  const testing::ScopedFilePermissionsEnforced rights;

  // Gives an empty text when the open succeeds; the three lambdas below keep the same rule.
  const auto qtOpenFailure = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString() : f.errorString();
  };
  const auto qtReadFailure = [](const QString& path) {
    QImageReader r(path);
    return r.read().isNull() ? r.errorString() : QString();
  };
  const auto qtSaveFailure = [](const QString& path) {
    QSaveFile f(path);
    // The chain stops at the first step that fails, and errorString() then tells of that step.
    // commit() counts too, since QSaveFile puts the file in place there.
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && f.commit() ? QString() : f.errorString();
  };
  const auto qtWriteFailure = [](const QString& path) {
    QImageWriter w(path);
    // A small valid image, so that the destination is what fails.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    return w.write(image) ? QString() : w.errorString();
  };
  struct Case {
    const char* what;
    std::exception_ptr error;
    bool needsRights;  // a superuser who kept his rights meets no failure
    // The words handed to the formatter. Where a file or folder is concerned they end in a space
    // and its name, which the loop cuts off again.
    QString whatFailed;
    // The exact text expected: whatFailed alone, or followed by "：" and the cause.
    QString shown;
  };
  const QString lockedOut = QDir(locked).filePath(QStringLiteral("out.jpg"));
  // The calls run here, also those the loop later skips. 1 << 62 chars stay under a vector's
  // largest size on a 64-bit platform, so the allocation itself fails with bad_alloc instead of
  // length_error. The bad image contents and the index past the list expect no cause after the
  // words.
  const std::vector<Case> cases = {
      {"Qt opens a missing file", textFailure(qtOpenFailure(gone)), false, QStringLiteral("无法读取 gone.jpg"),
       QStringLiteral("无法读取 gone.jpg：文件不存在")},
      {"Qt opens a locked file", textFailure(qtOpenFailure(lockedPhoto)), true, QStringLiteral("无法读取 locked.jpg"),
       QStringLiteral("无法读取 locked.jpg：没有权限")},
      {"Qt saves into a locked folder", textFailure(qtSaveFailure(lockedOut)), true, QStringLiteral("无法保存 out.jpg"),
       QStringLiteral("无法保存 out.jpg：没有权限")},
      {"Qt's image writer into a locked folder", textFailure(qtWriteFailure(lockedOut)), true,
       QStringLiteral("无法保存 out.jpg"), QStringLiteral("无法保存 out.jpg：没有权限")},
      {"Qt reads a text file named .jpg", textFailure(qtReadFailure(fake)), false, QStringLiteral("无法读取 fake.jpg"),
       QStringLiteral("无法读取 fake.jpg")},
      {"Qt reads an empty file", textFailure(qtReadFailure(zero)), false, QStringLiteral("无法读取 zero.jpg"),
       QStringLiteral("无法读取 zero.jpg")},
      {"the standard library sizes a missing file",
       failureOf([&] { (void)std::filesystem::file_size(QFile::encodeName(gone).toStdString()); }), false,
       QStringLiteral("无法读取 gone.jpg"), QStringLiteral("无法读取 gone.jpg：文件不存在")},
      {"the standard library makes a folder in a locked one",
       failureOf([&] { std::filesystem::create_directory(QFile::encodeName(QDir(locked).filePath("子")).toStdString()); }),
       true, QStringLiteral("无法创建文件夹 子"), QStringLiteral("无法创建文件夹 子：没有权限")},
      {"a buffer too large for memory", failureOf([] { std::vector<char> v(std::size_t(1) << 62); }), false,
       QStringLiteral("无法生成长图"), QStringLiteral("无法生成长图：内存不足")},
      {"an index past a list", failureOf([] { (void)std::vector<int>().at(5); }), false, QStringLiteral("无法生成长图"),
       QStringLiteral("无法生成长图")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before the null check: with a superuser's rights the folder would be made and the
    // pointer would stay null.
    if (c.needsRights && !rights.enforced()) continue;
    ASSERT_TRUE(c.error) << "the library did not fail";
    const QString raw = whatOf(c.error);
    // "无法读取 gone.jpg" gives "gone.jpg". Without a space, as in "无法生成长图", the whole text comes
    // back, which holds no Latin word to excuse.
    const QString fileName = c.whatFailed.section(QLatin1Char(' '), -1);
    // Told with what failed: its words, then the cause where it is known.
    const QString told = formatUserFailure(c.whatFailed, c.error);
    EXPECT_EQ(told, c.shown) << raw.toStdString();
    // Told without: never the library's English either.
    const QString bare = formatUserError(c.error);
    // One character from the main block of Chinese ideographs is enough; an empty text fails here.
    EXPECT_TRUE(bare.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << bare.toStdString();
    EXPECT_EQ(englishWordsShown(bare, raw, fileName), QStringList()) << bare.toStdString();
    EXPECT_EQ(englishWordsShown(told, raw, fileName), QStringList());
  }
  ::chmod(QFile::encodeName(locked).constData(), 0755);
  ::chmod(QFile::encodeName(lockedPhoto).constData(), 0644);
}

}  // namespace
}  // namespace zv
