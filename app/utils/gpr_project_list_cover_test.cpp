// Roster list covers: made once per version of the group photo, older ones
// pruned, nothing written when nothing could be made.
#include "utils/gpr_project_list_cover.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "future_wait.h"

namespace zv {
namespace {

using testing_support::awaitResult;

// Gives each test a fresh temporary folder that serves as both photo location and project folder,
// plus a fake maker that counts its calls.
class GprListCoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    photo_ = dir_.filePath("group_photo.jpg");
    write(photo_, "first version");
  }
  // The file closes when f goes out of scope, so the new size is on disk before a signature is
  // taken.
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The maker captures this and reads answer_ when called, so a test can change the bytes between
  // look-ups.
  GprCoverThumbnailMaker maker() {
    return [this](const QString& source) {
      ++calls_;
      asked_ = source;
      return QtFuture::makeReadyFuture(answer_);
    };
  }
  QStringList covers() const {
    // Matches any extension, so the PNG decoy is counted too.
    return QDir(dir_.path()).entryList({"list_cover_*"}, QDir::Files, QDir::Name);
  }
  // Pruning runs beside the caller; give it its moment.
  void waitForPruning(int expected) {
    // Polls for at most 200 × 10 ms, about two seconds, and does not fail by itself; the caller
    // checks the result.
    for (int i = 0; i < 200 && covers().size() != expected; ++i) QThread::msleep(10);
  }

  QTemporaryDir dir_;
  QString photo_;
  int calls_ = 0;
  QString asked_;
  // Two bytes and " cover" make 8. The space ends the hex escape, which would otherwise swallow
  // the c.
  QByteArray answer_ = QByteArray("\xFF\xD8 cover", 8);
};

TEST_F(GprListCoverTest, AnUnchangedPhotoIsCutOnceAndAReplacedOneReplacesItsCover) {
  const std::optional<QString> first = awaitResult(resolveGprProjectListCover(photo_, dir_.path(), maker()));
  ASSERT_TRUE(first);
  const QFileInfo info(photo_);
  EXPECT_EQ(QFileInfo(*first).fileName(),
            QStringLiteral("list_cover_%1_%2.jpg").arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size()));
  EXPECT_EQ(asked_, photo_);
  QFile cover(*first);
  ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
  EXPECT_EQ(cover.readAll(), answer_);
  // The same path with calls_ still at 1 shows that the stored cover was found.
  EXPECT_EQ(awaitResult(resolveGprProjectListCover(photo_, dir_.path(), maker())), first);
  EXPECT_EQ(calls_, 1);

  // Other files stay, cover-like PNG names too.
  write(dir_.filePath("list_cover_1_2.png"), "x");
  write(dir_.filePath("notes.jpg"), "x");
  // The longer text changes the size, so the signature differs even if both writes share a
  // timestamp.
  write(photo_, "the second, longer version");
  const std::optional<QString> second = awaitResult(resolveGprProjectListCover(photo_, dir_.path(), maker()));
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(calls_, 2);
  // Two names remain: the PNG and the new cover.
  waitForPruning(2);
  QStringList expected{"list_cover_1_2.png", QFileInfo(*second).fileName()};
  expected.sort();
  EXPECT_EQ(covers(), expected);
  EXPECT_TRUE(QFileInfo::exists(dir_.filePath("notes.jpg")));
}

TEST_F(GprListCoverTest, NoCoverWithoutAPhotoAFolderOrBytes) {
  EXPECT_FALSE(awaitResult(resolveGprProjectListCover(dir_.filePath("gone.jpg"), dir_.path(), maker())));
  EXPECT_FALSE(awaitResult(resolveGprProjectListCover(photo_, QString(), maker())));
  EXPECT_EQ(calls_, 0);
  // Empty bytes count as a failure: the maker is asked, but no file is written.
  answer_.clear();
  EXPECT_FALSE(awaitResult(resolveGprProjectListCover(photo_, dir_.path(), maker())));
  EXPECT_EQ(calls_, 1);
  EXPECT_TRUE(covers().isEmpty());
  // An engine failure leaves nothing either.
  const GprCoverThumbnailMaker failing = [](const QString&) {
    // The error arrives through the future, so this takes the onFailed path and not the catch
    // block.
    return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(QException()));
  };
  EXPECT_FALSE(awaitResult(resolveGprProjectListCover(photo_, dir_.path(), failing)));
  EXPECT_TRUE(covers().isEmpty());
}

}  // namespace
}  // namespace zv
