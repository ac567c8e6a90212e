/*
 * Runs the reference checks against real files in a temporary directory and compares the exact
 * user messages. The fixture creates files of a chosen length with a chosen signature, which is
 * all the file checks look at. Asynchronous results are awaited before they are compared, so a
 * file exists for as long as a worker needs it.
 */
#include "service/ai_image/ai_inpaint_reference_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "future_wait.h"

namespace zv {
namespace {

using Preset = AiImageModelPreset;
using testing_support::awaitResult;

// Supplies test images that are a signature plus a length, not decodable pictures. The directory
// belongs to the fixture object, so every test starts with an empty one and its files go away with
// it.
class AiInpaintReferenceChecks : public ::testing::Test {
 protected:
  // A file of `size` bytes starting with the magic of `kind` ("jpg", "png", "gif").
  QString make(const QString& name, qint64 size, const char* kind = "jpg") {
    QByteArray head;
    if (qstrcmp(kind, "jpg") == 0) head = QByteArray::fromHex("FFD8FFE0");
    if (qstrcmp(kind, "png") == 0) head = QByteArray::fromHex("89504E470D0A1A0A");
    if (qstrcmp(kind, "gif") == 0) head = "GIF89a";
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(head);
    // Resizing sets the length without writing the content, so a 60 MB file needs no buffer of
    // that size. With size 0 it also cuts off the signature just written, which gives a truly
    // empty file.
    f.resize(size);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(AiInpaintReferenceChecks, PerFileLimitsAndFormats) {
  // 15 * 1048576 = 15728640 is the last accepted size. One byte more is refused, although the
  // message still rounds it to 15.0MB.
  const QString exact = make("exact.jpg", 15728640);
  const QString over = make("over.jpg", 15728641);
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(exact, Preset::nanoBanana)), std::nullopt);
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(over, Preset::nanoBanana)),
            QStringLiteral("over.jpg：体积 15.0MB，超过 15MB 上限"));
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(over, Preset::image2)), std::nullopt);
  const QString big = make("big.png", 60 * 1048576, "png");
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(big, Preset::image2)),
            QStringLiteral("big.png：体积 60.0MB，超过 50MB 上限"));
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(make("a.gif", 100, "gif"), Preset::image2)),
            QStringLiteral("a.gif：格式不支持，请使用 JPG / PNG / WebP"));
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(dir_.filePath("none.jpg"), Preset::image2)),
            QStringLiteral("none.jpg：文件不存在"));
  // An empty file passes the file check; the bytes check refuses it.
  const QString empty = make("empty.jpg", 0);
  EXPECT_EQ(awaitResult(validateAiInpaintReferenceFile(empty, Preset::image2)), std::nullopt);
  EXPECT_EQ(validateAiInpaintReferenceBytes({}, empty, Preset::image2), QStringLiteral("empty.jpg：文件为空"));
  // The path serves only to name the file in the message, so nothing has to exist there.
  EXPECT_EQ(validateAiInpaintReferenceBytes(QByteArray(2000, 'x'), "/d/small.heic", Preset::image2),
            QStringLiteral("small.heic：格式不支持，请使用 JPG / PNG / WebP"));
  // The explicit length 16 is needed because the zero bytes would otherwise end the string after
  // "RIFF".
  EXPECT_EQ(validateAiInpaintReferenceBytes(QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "w.webp", Preset::nanoBanana),
            std::nullopt);
}

TEST_F(AiInpaintReferenceChecks, FilterCountsTotalsAndDuplicates) {
  // Each file is below the 15 MB limit, so only the total can refuse one: two make 28 MB and three
  // make 42 MB, over the 40 MB allowed for Nano Banana.
  const qint64 mb14 = 14 * 1048576;
  const QStringList three = {make("1.jpg", mb14), make("2.jpg", mb14), make("3.jpg", mb14)};
  const AiInpaintReferenceFilterResult nano = awaitResult(filterAiInpaintReferencePaths(three, 15, Preset::nanoBanana));
  EXPECT_EQ(nano.accepted, three.mid(0, 2));
  EXPECT_EQ(nano.rejected, (QStringList{QStringLiteral("3.jpg：加入后参考图总体会超过 40MB，请减少张数或压缩图片")}));
  // The same three files pass for image2, which has no combined limit.
  EXPECT_EQ(awaitResult(filterAiInpaintReferencePaths(three, 15, Preset::image2)).accepted, three);
  EXPECT_EQ(awaitResult(validateAiInpaintReferencePathList(three, Preset::nanoBanana)),
            QStringLiteral("参考图总体积超过 40MB，请减少张数或压缩图片"));
  EXPECT_EQ(awaitResult(validateAiInpaintReferencePathList(three, Preset::image2)), std::nullopt);

  const QStringList four = {make("a.jpg", 10), make("b.png", 10, "png"), make("c.jpg", 10), make("d.jpg", 10)};
  // The repeated a.jpg and the empty path vanish without a message and take no place. a.jpg and
  // b.png fill the two places, so c.jpg and d.jpg are each reported as over the count.
  const AiInpaintReferenceFilterResult two =
      awaitResult(filterAiInpaintReferencePaths({four[0], four[0], QString(), four[1], four[2], four[3]}, 2, Preset::image2));
  EXPECT_EQ(two.accepted, four.mid(0, 2));
  EXPECT_EQ(two.rejected, (QStringList{QStringLiteral("c.jpg：已达参考图上限 2 张"), QStringLiteral("d.jpg：已达参考图上限 2 张")}));
}

}  // namespace
}  // namespace zv
