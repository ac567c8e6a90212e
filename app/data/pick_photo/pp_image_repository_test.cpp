#include "data/pick_photo/pp_image_repository.h"

#include <gtest/gtest.h>

#include <map>

#include "database/pp_db_fixture.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

class PpImages : public testing_support::PpDbFixture {};

PpImage photo(qint64 projectId, const QString& name, qint64 createdAt) {
  PpImage i;
  i.projectId = projectId;
  i.path = QStringLiteral("/f/") + name;
  i.name = name;
  i.width = 6000;
  i.height = 4000;
  i.createdAt = createdAt;
  return i;
}

TEST_F(PpImages, BatchInsertKeepsOrderAndReadsSortByOrderThenName) {
  const qint64 id = addProject();
  settle(images->insertImages({}));
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images").toInt(), 0);

  QList<PpImage> batch{photo(id, "b.jpg", 5), photo(id, "a.jpg", 5), photo(id, "c.jpg", 5)};
  batch[2].orderNum = -1;
  batch[1].tags = QStringLiteral("好,修");
  settle(images->insertImages(batch));
  EXPECT_EQ(value("SELECT group_concat(name) FROM (SELECT name FROM pp_images ORDER BY id)").toString(),
            "b.jpg,a.jpg,c.jpg");
  QStringList names;
  for (const PpImage& i : awaitResult(images->getProjectImages(id))) names << i.name;
  EXPECT_EQ(names, (QStringList{"c.jpg", "a.jpg", "b.jpg"}));
  const PpImage a = awaitResult(images->getProjectImages(id))[1];
  EXPECT_EQ(a.tags, QStringLiteral("好,修"));
  EXPECT_EQ(a.width, 6000);
  EXPECT_FALSE(a.retouchedPath.has_value());
  EXPECT_EQ(*awaitResult(images->getImageById(a.id)), a);
  EXPECT_FALSE(awaitResult(images->getImageById(a.id + 100)).has_value());

  // What a pick page is sent: the same photos, order and marks.
  QList<PpImageMarks> expected;
  for (const PpImage& i : awaitResult(images->getProjectImages(id))) expected << PpImageMarks::of(i);
  EXPECT_EQ(awaitResult(images->getProjectImageMarks(id)), expected);
  EXPECT_TRUE(awaitResult(images->getProjectImageMarks(id + 100)).isEmpty());
}

TEST_F(PpImages, ProjectCoversAreTheNineOldestPerGivenProject) {
  const qint64 full = addProject();
  const qint64 empty = addProject();
  for (int n = 20; n >= 1; --n) addImage(full, QStringLiteral("%1.jpg").arg(n), {{"created_at", n}});
  const QMap<qint64, QList<PpImage>> covers = awaitResult(images->getProjectsImagesLimit({full, empty}));
  ASSERT_EQ(covers.value(full).size(), 9);
  EXPECT_EQ(covers.value(full).first().createdAt, 1);
  EXPECT_EQ(covers.value(full).last().createdAt, 9);
  EXPECT_TRUE(covers.contains(empty));
  EXPECT_TRUE(covers.value(empty).isEmpty());
}

TEST_F(PpImages, EachMarkWritesItsOwnColumn) {
  const qint64 id = addImage(addProject(), "a.jpg", {{"width", 10}, {"height", 20}});
  settle(images->updateImageStatus(id, 1));
  settle(images->updateImageStars(id, 4));
  settle(images->updateImageFlag(id, 2));
  settle(images->updateImageRecommended(id, 1));
  settle(images->updateImageTagsAndRemark(id, QStringLiteral("a,b"), std::nullopt));
  settle(images->updateImageRetouchedPath(id, QStringLiteral("/c/a.jpg")));
  PpImage i = *awaitResult(images->getImageById(id));
  EXPECT_EQ((std::tuple{i.status, i.stars, i.flag, i.recommended, i.width, i.height}),
            (std::tuple{1, 4, 2, 1, qint64(10), qint64(20)}));
  EXPECT_EQ(i.tags, QStringLiteral("a,b"));
  EXPECT_FALSE(i.remark.has_value());
  EXPECT_EQ(i.retouchedPath, QStringLiteral("/c/a.jpg"));
  settle(images->updateImageRetouchedPath(id, std::nullopt));
  settle(images->updateImageSize(id, 600, 400));
  i = *awaitResult(images->getImageById(id));
  EXPECT_FALSE(i.retouchedPath.has_value());
  EXPECT_EQ(i.width, 600);
  settle(images->deleteImage(id));
  EXPECT_FALSE(awaitResult(images->getImageById(id)).has_value());
  // A NULL size and marks read as 0.
  const qint64 bare = addImage(addProject(), "n.jpg", {{"width", QVariant()}, {"status", QVariant()}});
  EXPECT_EQ(awaitResult(images->getImageById(bare))->width, 0);
  EXPECT_EQ(awaitResult(images->getImageById(bare))->status, 0);
}

struct Visited {
  PpImageMarks marks;
  QByteArray name;  // the bytes as handed over
  std::optional<qint64> orderNum;
};

// Each visited row, by id; the views are copied while they are valid.
std::map<qint64, Visited> visitAll(PpImageRepository& images, qint64 projectId) {
  auto seen = std::make_shared<std::map<qint64, Visited>>();
  settle(images.visitProjectImageMarks(projectId, [seen](const PpImageMarksView& row) {
    (*seen)[row.id] = {PpImageMarks::of(row), QByteArray(reinterpret_cast<const char*>(row.name.data()), row.name.size()),
                       row.orderNum};
  }));
  return *seen;
}

// The snapshot's read: the rows of getProjectImageMarks with their
// order_num, as stored, and nothing of other projects.
TEST_F(PpImages, VisitedMarksAreTheStoredRowsWithTheirOrderNumbersAndBytes) {
  const qint64 id = addProject();
  addImage(addProject(), "other.jpg");
  const qint64 a = addImage(id, "a.jpg", {{"order_num", 2}, {"tags", "好,修"}, {"stars", 5}, {"recommended", 1}});
  const qint64 b = addImage(id, "b.jpg", {{"order_num", QVariant()}, {"tags", ""}, {"remark", "备注"}, {"width", 10}});
  exec("INSERT INTO pp_images (project_id, path, name, created_at, order_num, remark) "
       "VALUES (?, '/p', CAST(x'626164ff2e6a7067' AS TEXT), 1, -5, CAST(x'610062' AS TEXT))",
       {id});
  const qint64 bad = value("SELECT max(id) FROM pp_images").toLongLong();

  const std::map<qint64, Visited> seen = visitAll(*images, id);
  ASSERT_EQ(seen.size(), 3u);
  for (const PpImageMarks& m : awaitResult(images->getProjectImageMarks(id))) {
    ASSERT_TRUE(seen.count(m.id)) << m.id;
    EXPECT_EQ(seen.at(m.id).marks, m);
  }
  EXPECT_EQ(seen.at(a).orderNum, 2);
  EXPECT_EQ(seen.at(b).orderNum, std::nullopt);
  EXPECT_EQ(seen.at(bad).orderNum, -5);
  EXPECT_EQ(seen.at(b).marks.tags, QString(""));
  EXPECT_FALSE(seen.at(a).marks.remark.has_value());
  // Stored bytes come as they are; only their decoding mends them.
  EXPECT_EQ(seen.at(bad).name, QByteArray("bad\xff.jpg"));
  EXPECT_EQ(seen.at(bad).marks.name, QString::fromUtf8("bad\xff.jpg"));
  EXPECT_EQ(seen.at(bad).marks.remark, QString::fromUtf8(QByteArray("a\0b", 3)));
  EXPECT_TRUE(visitAll(*images, id + 100).empty());
}

// A value of another type than its column's fails the whole read, with the
// column named, as every other read of the rows does.
TEST_F(PpImages, AStoredValueOfAnotherTypeFailsTheMarksReadsNamingItsColumn) {
  const struct {
    const char* column;
    const char* value;
  } cases[] = {{"name", "x'00'"}, {"width", "'wide'"}, {"stars", "2.5"}, {"tags", "x'01'"},
               {"remark", "x'02'"}, {"order_num", "1.5"}, {"order_num", "'first'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.value);
    const qint64 id = addProject();
    addImage(id, "good.jpg");
    exec(QStringLiteral("UPDATE pp_images SET %1 = %2 WHERE id = ?").arg(QLatin1String(c.column), QLatin1String(c.value)),
         {addImage(id, "bad.jpg")});
    const auto expectFailure = [&](auto future) {
      ASSERT_TRUE(testing_support::awaitFuture(future));
      try {
        future.waitForFinished();
        ADD_FAILURE() << "the read did not fail";
      } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String(c.column))) << e.message().toStdString();
      }
    };
    expectFailure(images->visitProjectImageMarks(id, [](const PpImageMarksView&) {}));
    expectFailure(images->getProjectImageMarks(id));
  }
}

}  // namespace
}  // namespace zv
