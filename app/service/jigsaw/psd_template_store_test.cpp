// The PSD template store against the real engine library.
#include "service/jigsaw/psd_template_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "engine_call_waits.h"
#include "psd_test_fixtures.hpp"
#include "service/native/engine_errors.h"
#include "service/native/engine_lib.h"
#include "tool_output.h"

namespace {

using namespace zv::jigsaw;
using zv::testing_engine::await;
namespace pt = zv::psd::testing;

void writeFile(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// 1000 × 800 with one photo slot, an opaque 200 × 100 rectangle at (50, 40)
// clipped as its own base, over a background.
std::vector<uint8_t> templatePsd(bool withSlot) {
  auto slot = pt::solid_layer("照片1", 50, 40, 200, 100, 0, 0, 0);
  slot.clipping = 0;
  auto back = pt::solid_layer("背景", 0, 0, 1000, 800, 200, 180, 160);
  back.clipping = 0;
  pt::TestDocument d;
  d.width = 1000;
  d.height = 800;
  d.layers = pt::layer_section(withSlot ? std::vector<pt::TestLayer>{back, slot} : std::vector<pt::TestLayer>{back}).b;
  return pt::psd_bytes(d);
}

// Gives each test its own temporary folder, where the source PSDs lie beside the store folder; the
// whole tree goes with the fixture.
class PsdTemplateStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // Not created here, so the first import has to make it.
    folder = tmp.filePath(QStringLiteral("store"));
  }
  QString source(const QString& name, bool withSlot = true) {
    const QString p = tmp.filePath(name);
    writeFile(p, templatePsd(withSlot));
    return p;
  }
  QTemporaryDir tmp;
  QString folder;
};

// Imports one file twice. The first copy of Team.PSD is stored as Team.psd, so the second has to
// become Team_1.psd.
TEST_F(PsdTemplateStoreTest, ImportsTwiceUnderFreeNamesWithCheckedFiles) {
  PsdTemplateService store(folder);
  const QString team = source(QStringLiteral("Team.PSD"));
  const auto first = await(store.importPsdFile(team));
  const auto second = await(store.importPsdFile(team));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, "Team");
  EXPECT_EQ(second->id, "Team_1");
  EXPECT_EQ(second->name, "Team_1");
  EXPECT_EQ(QFileInfo(first->psdPath).fileName(), "Team.psd");
  EXPECT_EQ(first->canvasWidth, 1000);
  EXPECT_EQ(first->canvasHeight, 800);
  ASSERT_EQ(first->photoCount, 1);
  const PsdTemplateSlotMeta& slot = first->slotMetas[0];
  EXPECT_EQ(slot.name, QStringLiteral("照片1"));
  EXPECT_EQ(QRectF(slot.left, slot.top, slot.width, slot.height), QRectF(50, 40, 200, 100));

  // The files as their users' tools read them.
  const QImage mask(slot.maskPath);
  // The mask covers the slot alone, while the preview has the full canvas. Pixel (100, 50) is the
  // middle of the opaque rectangle, so it has to be full white.
  EXPECT_EQ(mask.size(), QSize(200, 100));
  EXPECT_EQ(mask.pixel(100, 50), qRgba(255, 255, 255, 255));
  EXPECT_EQ(QImage(first->previewPath).size(), QSize(1000, 800));
  auto exitCode = [](const QString& program, const QStringList& args) {
    // Starts at -1 so that a run which sets no code cannot pass for success.
    int code = -1;
    zv::testing_support::toolOutput(program, args, &code);
    return code;
  };
  for (const QString& png : {slot.maskPath, first->previewPath})
    EXPECT_EQ(exitCode(QStringLiteral("pngcheck"), {png}), 0) << png.toStdString();
  const QString metaPath = psdMetaPath(first->psdPath);
  // With -e, jq fails on text that is not JSON and also on a bare null or false.
  EXPECT_EQ(exitCode(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral("."), metaPath}), 0);
  QFile meta(metaPath);
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  const QByteArray text = meta.readAll();
  // Checked on the raw bytes, since a JSON reader would hide the key order and read 50 and 50.0
  // alike.
  EXPECT_TRUE(text.startsWith("{\"id\":\"Team\",\"name\":\"Team\",\"psdPath\":")) << text.toStdString();
  EXPECT_TRUE(text.contains("\"left\":50.0,\"top\":40.0,\"width\":200.0,\"height\":100.0")) << text.toStdString();
}

TEST_F(PsdTemplateStoreTest, ListsRenamesAndDeletes) {
  PsdTemplateService store(folder);
  const auto plain = await(store.importPsdFile(source(QStringLiteral("b.psd"), false)));
  const auto slotted = await(store.importPsdFile(source(QStringLiteral("a.psd"))));
  ASSERT_TRUE(plain && slotted);
  EXPECT_EQ(plain->photoCount, 0);
  // The first call has to store Aardvark without its blanks; the second trims to nothing and must
  // leave that name alone, which the listing below shows.
  await(store.renameTemplateDisplayName(*plain, QStringLiteral("  Aardvark ")));
  await(store.renameTemplateDisplayName(*plain, QStringLiteral("   ")));
  // A template with all its files is not parsed or written again by a
  // listing: a preview changed by hand stays as it is.
  QFile marked(slotted->previewPath);
  // Four bytes of text are no PNG, but a listing asks only whether the file exists, so the
  // template still counts as complete.
  ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
  marked.write("kept");
  marked.close();
  await(store.listTemplates());
  QFile kept(slotted->previewPath);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("kept"));
  kept.close();
  // A mask removed by hand is made again by the next listing.
  ASSERT_TRUE(QFile::remove(slotted->slotMetas[0].maskPath));
  auto list = await(store.listTemplates());
  ASSERT_EQ(list.size(), 2);
  // In lower case, a is a prefix of aardvark and comes first. By character code, A (65) would sort
  // before a (97) and turn the two around.
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].name, "Aardvark");
  EXPECT_TRUE(QFileInfo::exists(slotted->slotMetas[0].maskPath));

  // Metadata without its PSD is neither listed nor removed.
  ASSERT_TRUE(QFile::remove(plain->psdPath));
  list = await(store.listTemplates());
  ASSERT_EQ(list.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(psdMetaPath(plain->psdPath)));

  // With the mask gone beforehand, the deletion has to skip it and still remove the rest.
  ASSERT_TRUE(QFile::remove(slotted->slotMetas[0].maskPath));
  await(store.deleteTemplate(slotted.value()));
  EXPECT_FALSE(QFileInfo::exists(slotted->psdPath));
  EXPECT_FALSE(QFileInfo::exists(slotted->previewPath));
  EXPECT_FALSE(QFileInfo::exists(psdMetaPath(slotted->psdPath)));
  // Empty although the plain template's metadata is still on disk, since its PSD was removed
  // above.
  EXPECT_TRUE(await(store.listTemplates()).isEmpty());
}

TEST_F(PsdTemplateStoreTest, AFailedImportLeavesNothingBehind) {
  PsdTemplateService store(folder);
  const QString bad = tmp.filePath(QStringLiteral("photo.psd"));
  // The import does not look at the content before copying, so these six bytes reach the engine,
  // which refuses them.
  writeFile(bad, {0xff, 0xd8, 0xff, 0xe0, 0, 0});
  auto f = store.importPsdFile(bad);
  ASSERT_TRUE(zv::testing_support::awaitFuture(f, zv::testing_engine::kEngineWaitMs));
  try {
    // Rethrows the stored error. Catching it as EngineException shows that the import's clean-up
    // passes the engine's own type on; another type would escape this catch and fail the test.
    f.waitForFinished();
    ADD_FAILURE() << "the import succeeded";
  } catch (const EngineException& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("不是有效的 PSD 文件: "))) << e.message().toStdString();
  }
  // The copy was made before the parse failed, so an empty folder shows that it was removed again.
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(await(store.importPsdFile(tmp.filePath(QStringLiteral("missing.psd")))).has_value());
}

TEST(PsdTemplateMeta, ReadsLenientlyAndRefusesWrongKinds) {
  // The number 7 is read as text, 10.9 is cut to 10 by the int conversion, and the missing name
  // comes out empty.
  const auto m = PsdTemplateMeta::fromJson(
      QJsonDocument::fromJson(R"({"id":7,"canvasWidth":10.9,"slots":[{"index":1,"left":2.5}]})").object());
  EXPECT_EQ(m.id, "7");
  EXPECT_EQ(m.name, "");
  EXPECT_EQ(m.canvasWidth, 10);
  ASSERT_EQ(m.slotMetas.size(), 1);
  EXPECT_EQ(m.slotMetas[0].left, 2.5);
  // A number given as text, slots given as an object and a slot given as a number each have to
  // throw.
  for (const char* bad : {R"({"canvasWidth":"10"})", R"({"slots":{}})", R"({"slots":[3]})"})
    EXPECT_THROW(PsdTemplateMeta::fromJson(QJsonDocument::fromJson(bad).object()), std::runtime_error) << bad;
  EXPECT_EQ(psdPreviewPath(QStringLiteral("/x/a.PSD")), "/x/a.preview.png");
  EXPECT_EQ(psdMaskPath(QStringLiteral("/x/a.psd"), 3), "/x/a.slot_3.mask.png");
}

}  // namespace
