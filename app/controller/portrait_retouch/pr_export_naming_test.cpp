/*
 * Tests the naming of export outputs and the choice of photos for each export scope. The naming
 * plan is compared with a table of expected paths, while the refusal test works on real files in a
 * temporary folder, because links can only be resolved on disk. The scope test needs no files: it
 * builds one snapshot by hand and then empties parts of it step by step.
 */
#include "controller/portrait_retouch/pr_export_naming.h"
#include "controller/portrait_retouch/pr_export_scope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Output names come from the path text alone, so the inputs need not exist.
TEST(PrExportNaming, RawBecomesJpegAndSameNamesNeverShareAnOutput) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString out = dir.filePath(QStringLiteral("out"));
  struct Case {
    QString input;
    QString output;
  };
  // The order of the rows matters, since the first photo to claim a name keeps it plain: a.CR2
  // takes "a.jpg", which pushes the later two to (2) and (3).
  const Case cases[] = {
      {QStringLiteral("/a/a.CR2"), QStringLiteral("a.jpg")},
      {QStringLiteral("/a/b.png"), QStringLiteral("b.png")},
      {QStringLiteral("/b/a.jpg"), QStringLiteral("a (2).jpg")},  // same name as the RAW's output
      {QStringLiteral("/c/A.JPG"), QStringLiteral("A (3).JPG")},  // letter case does not make it distinct
      {QStringLiteral("/d/x.y.nef"), QStringLiteral("x.y.jpg")},
      {QStringLiteral("/e/noext"), QStringLiteral("noext")},
      {QStringLiteral("/f/noext"), QStringLiteral("noext (2)")},
  };
  QStringList inputs;
  for (const Case& c : cases) inputs.append(c.input);
  const QList<PrExportTarget> plan = planPrExportTargets(out, inputs, {});
  ASSERT_EQ(plan.size(), inputs.size());
  for (int i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(cases[i].input.toStdString());
    EXPECT_EQ(plan[i].outputPath, QDir(out).filePath(cases[i].output));
    EXPECT_FALSE(plan[i].refused);
  }
}

TEST(PrExportNaming, OutputOnASourcePhotoIsRefusedThroughLinksToo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photos = dir.filePath(QStringLiteral("photos"));
  QDir().mkpath(photos);
  const QString photo = QDir(photos).filePath(QStringLiteral("a.jpg"));
  // The photo may be empty but has to exist, or its canonical path would be empty and the link
  // could not be seen through.
  QFile f(photo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The export folder is a link to the photos' folder.
  const QString link = dir.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(photos, link));
  // The first input is planned as link/a.jpg, which resolves to the protected photos/a.jpg. No
  // b.jpg exists there, so the second passes.
  const QList<PrExportTarget> plan =
      planPrExportTargets(link, {QStringLiteral("/elsewhere/a.jpg"), QStringLiteral("/elsewhere/b.jpg")}, {photo});
  ASSERT_EQ(plan.size(), 2);
  EXPECT_TRUE(plan[0].refused);
  EXPECT_FALSE(plan[1].refused);
}

TEST(PrExportNaming, PartialFileIsHiddenBesideTheTargetWithItsExtension) {
  EXPECT_EQ(prExportPartialPath(QStringLiteral("/o/a b.jpg")), QStringLiteral("/o/.a b.partial.jpg"));
  EXPECT_EQ(prExportPartialPath(QStringLiteral("/o/noext")), QStringLiteral("/o/.noext.partial"));
}

TEST(PrExportScope, ScopesCoverPhotosInPageOrder) {
  PrSelectionSnapshot s;
  // Ids differ from positions, so a mix-up of the two would show: the edited ids 14 and 11 stand
  // at positions 4 and 1.
  s.photoIds = {10, 11, 12, 13, 14};
  s.currentIndex = 3;
  s.selectedIndices = {4, 0};
  s.editedIds = {14, 11};
  EXPECT_EQ(prIndicesForExportScope(PrExportScope::all, s), (QList<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(prIndicesForExportScope(PrExportScope::selected, s), (QList<int>{0, 3, 4}));
  EXPECT_EQ(prIndicesForExportScope(PrExportScope::edited, s), (QList<int>{1, 4}));
  EXPECT_EQ(prIndicesForExportScope(PrExportScope::unedited, s), (QList<int>{0, 2, 3}));
  const PrExportCounts c = prExportCounts(s);
  EXPECT_EQ(c.total, 5);
  EXPECT_EQ(c.selected, 3);
  EXPECT_EQ(c.edited, 2);
  EXPECT_EQ(c.unedited, 3);

  // Only a current photo: "已选" counts and exports that one.
  s.selectedIndices.clear();
  EXPECT_EQ(prIndicesForExportScope(PrExportScope::selected, s), (QList<int>{3}));
  EXPECT_EQ(prExportCounts(s).selected, 1);
  // Nothing edited: the edited scope is empty.
  s.editedIds.clear();
  EXPECT_TRUE(prIndicesForExportScope(PrExportScope::edited, s).isEmpty());
}

}  // namespace
}  // namespace zv
