#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "database/database_test_support.h"
#include "database/ogp_db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

TEST(OgpAiInpaintReferenceCodec, EncodesTrimmedPathsAndDecodesLeniently) {
  EXPECT_EQ(OgpAiInpaintReferenceCodec::encode({"  /a b.jpg ", "", "C:\\r.png"}), R"(["/a b.jpg","C:\\r.png"])");
  EXPECT_EQ(OgpAiInpaintReferenceCodec::encode({"   "}), std::nullopt);
  EXPECT_EQ(OgpAiInpaintReferenceCodec::encode({"/one.jpg"}), "/one.jpg");

  const struct {
    std::optional<QString> text;
    QStringList paths;
  } cases[] = {{std::nullopt, {}},
               {"   ", {}},
               {" /one.jpg ", {"/one.jpg"}},
               {R"([null, 5])", {"5"}},
               {"[not json", {"[not json"}},
               {R"( {"a":1} )", {R"({"a":1})"}},
               {R"(["/a.jpg"," ","C:\\r.png"])", {"/a.jpg", "C:\\r.png"}}};
  for (const auto& c : cases) EXPECT_EQ(OgpAiInpaintReferenceCodec::decode(c.text), c.paths) << c.text.value_or("<none>").toStdString();
}

TEST(OgpAiInpaintPatchFiles, ExtensionFollowsTheMagicBytes) {
  const struct {
    QByteArray bytes;
    const char* ext;
  } cases[] = {{QByteArray::fromHex("FFD8FFE0"), "jpg"},
               {QByteArray::fromHex("89504E470D0A1A0A"), "png"},
               {QByteArray::fromHex("89504E470D0A1A"), "jpg"},  // 7 bytes: too short for PNG
               {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
               {QByteArray("RIFF\x10\0\0\0WEBP", 12), "webp"},
               {QByteArray("RIFF\x10\0\0\0WEB", 11), "jpg"},
               {QByteArray("GIF89a"), "jpg"},
               {QByteArray(), "jpg"}};
  for (const auto& c : cases) EXPECT_EQ(aiImageFileExtension(c.bytes), c.ext) << c.bytes.toHex().toStdString();
}

class OgpAiInpaintRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    ASSERT_TRUE(folder.isValid());
    p = addProject("p", folder.path());
    image = addImage(p, "/a.jpg");
  }
  OgpAiInpaintInsert edit(qint64 seq, const QByteArray& bytes) {
    OgpAiInpaintInsert e;
    e.projectId = p;
    e.imageId = image;
    e.blendSeq = seq;
    e.crop.cropWidth = 100;
    e.crop.selectionWidth = 50;
    e.crop.uploadScale = 0.5;
    e.patchBytes = bytes;
    e.projectFolder = folder.path();
    e.prompt = "去掉路人";
    return e;
  }
  QString fileOf(const QString& rel) { return QDir(folder.path()).filePath(rel); }
  QTemporaryDir folder;
  qint64 p = 0, image = 0;
};

TEST_F(OgpAiInpaintRepo, InsertWritesThePatchAndRestoreBringsRemovedRowsBack) {
  OgpAiInpaintEditRepository repo(db());
  const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000");
  const qint64 first = awaitResult(repo.insert(edit(3, png)));
  const OgpAiInpaintEdit stored = *awaitResult(repo.editById(first));
  EXPECT_EQ(stored.patchRelpath, QStringLiteral(".ogp_preview/patches/ai_inpaint_%1.png").arg(first));
  EXPECT_EQ(zv::testing::fileBytes(fileOf(stored.patchRelpath)), png);
  EXPECT_EQ(stored.prompt, "去掉路人");
  const qint64 second = awaitResult(repo.insert(edit(3, QByteArray("plain"))));
  const qint64 third = awaitResult(repo.insert(edit(1, QByteArray::fromHex("FFD8"))));
  QList<qint64> order;
  for (const OgpAiInpaintEdit& e : awaitResult(repo.editsForImageOrdered(image))) order << e.id;
  EXPECT_EQ(order, QList<qint64>({third, first, second}));

  // Keep 2 (changed) and a new 4; 1 and 3 go but their files stay.
  OgpAiInpaintEdit changed = *awaitResult(repo.editById(second));
  changed.prompt = "改";
  OgpAiInpaintEdit added = changed;
  added.id = 99;
  ASSERT_TRUE(awaitFuture(repo.restoreEditsForImage({changed, added}, image)));
  order.clear();
  for (const OgpAiInpaintEdit& e : awaitResult(repo.editsForImageOrdered(image))) order << e.id;
  EXPECT_EQ(order, QList<qint64>({second, 99}));
  EXPECT_EQ(awaitResult(repo.editById(second))->prompt, "改");
  EXPECT_TRUE(QFileInfo::exists(fileOf(stored.patchRelpath)));

  exec("UPDATE ogp_ai_inpaint_edits SET prompt = prompt, upload_scale = 2 WHERE id = 99");
  ASSERT_TRUE(awaitFuture(repo.removeAllForImage(image, folder.path())));
  EXPECT_FALSE(QFileInfo::exists(fileOf(changed.patchRelpath)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_ai_inpaint_edits").toInt(), 0);
  EXPECT_EQ(foreignKeyViolations(), 0);
}

TEST_F(OgpAiInpaintRepo, PatchFilesOutsideThePreviewFolderAreNeverDeleted) {
  OgpAiInpaintEditRepository repo(db());
  const qint64 id = awaitResult(repo.insert(edit(1, QByteArray::fromHex("FFD8"))));
  const QString photo = fileOf("IMG_1.jpg");
  QFile f(photo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_TRUE(QFile::link(photo, fileOf(".ogp_preview/patches/link.jpg")));
  const OgpAiInpaintEdit stored = *awaitResult(repo.editById(id));
  const QString cases[] = {"IMG_1.jpg", ".ogp_preview/../IMG_1.jpg", photo, ".ogp_preview/patches/link.jpg"};
  for (const QString& rel : cases) {
    OgpAiInpaintEdit pointing = stored;
    pointing.patchRelpath = rel;
    ASSERT_TRUE(awaitFuture(repo.restoreEditsForImage({pointing}, image)));
    ASSERT_TRUE(awaitFuture(repo.removeEditsWithPatches({pointing}, folder.path())));
    EXPECT_TRUE(QFileInfo::exists(photo)) << rel.toStdString();
    EXPECT_FALSE(awaitResult(repo.editById(id)).has_value());
  }
  // The edit's own patch inside the folder does go.
  EXPECT_TRUE(QFileInfo::exists(fileOf(stored.patchRelpath)));
  ASSERT_TRUE(awaitFuture(repo.removeEditsWithPatches({stored}, folder.path())));
  EXPECT_FALSE(QFileInfo::exists(fileOf(stored.patchRelpath)));
}

}  // namespace
}  // namespace zv::ogp
