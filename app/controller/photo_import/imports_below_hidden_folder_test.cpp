// Every import that reads a folder judges hidden and system entries only
// below the folder the user chose: a shoot kept below a hidden folder (a
// backup, a synced folder) imports its photos in each tool, and what is
// hidden inside it stays out. A file given on its own, picked or dropped,
// is judged by its own name: the folders above it are the user's business.
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "controller/photo_import/photo_import_entry.h"
#include "controller/portrait_retouch/pr_photo_actions.h"
#include "controller/tools/raw_embedded_jpg_tool_controller.h"
#include "controller/tools/tool_run_hooks.h"
#include "utils/drop_import_paths.h"
#include "utils/import_path_filter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace zv {
namespace {

TEST(ImportsBelowAHiddenFolder, EachToolKeepsThePhotosOfTheChosenFolder) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral(".backup/客片 2026"));
  for (const char* rel : {"a.jpg", "b.png", "IMG_1.CR2", "day2/c.jpeg", "day2/IMG_2.CR2", ".thumbs/x.jpg",
                          ".thumbs/x.CR2", "Thumbs.db/y.jpg", "$RECYCLE.BIN/z.png", ".hidden.jpg"}) {
    const QString p = QDir(root).filePath(QString::fromUtf8(rel));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(p).path()));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const auto names = [&](QStringList paths) {
    for (QString& p : paths) p = QDir(root).relativeFilePath(p);
    paths.sort();
    return paths;
  };
  struct Case {
    const char* import;
    std::function<QStringList()> read;
    QStringList want;
  };
  const Case cases[] = {
      {"a folder of JPEG and PNG (face clustering, matting, roster, pick, the photo tools)",
       [&] { return collectImagePathsUnderRoot(root); },
       {"a.jpg", "b.png", "day2/c.jpeg"}},
      {"a dropped folder", [&] { return expandDropItemsToImagePaths({{root, false}}, kDropExtPortraitRetouch()); },
       {"IMG_1.CR2", "a.jpg", "b.png", "day2/IMG_2.CR2", "day2/c.jpeg"}},
      {"the folder import of the project pages",
       [&] { return collectFolderImportFiles(root, kDropExtSmartPick()).result(); },
       {"IMG_1.CR2", "a.jpg", "b.png", "day2/IMG_2.CR2", "day2/c.jpeg"}},
      {"retouching's folder", [&] { return prCollectFolderPhotos(root); },
       {"IMG_1.CR2", "a.jpg", "b.png", "day2/IMG_2.CR2", "day2/c.jpeg"}},
      {"the RAW preview tool", [&] { return RawEmbeddedJpgToolController::collectRawPaths(root); },
       {"IMG_1.CR2", "day2/IMG_2.CR2"}},
      {"the roster's folder", [&] { return GprProjectDetailController::collectImagePathsInDirectory(root); },
       {"a.jpg", "b.png", "day2/c.jpeg"}},
      {"a folder dropped on a tool (its own files)", [&] { return toolDroppedPhotoPaths({root}); },
       {"a.jpg", "b.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.import);
    EXPECT_EQ(names(c.read()), c.want);
  }
  const QString a = QDir(root).filePath(QStringLiteral("a.jpg"));
  const QString hidden = QDir(root).filePath(QStringLiteral(".hidden.jpg"));
  EXPECT_EQ(toolTakePhotoFiles(toolDroppedPhotoPaths({a, hidden})).taken, QStringList{a});
  EXPECT_EQ(expandDropItemsToImagePaths({{a, false}, {hidden, false}}, kJpegPngExtensions()), QStringList{a});
}

}  // namespace
}  // namespace zv
