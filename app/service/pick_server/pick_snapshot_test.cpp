// The photos of a snapshot against the way they were composed before the
// rows were written as they were read: the rows in SQL's order (order_num,
// then name), a stable sort by pinned recommendation and natural lowered
// name unless the order is random, each photo written from its decoded
// QStrings. The texts must be the same bytes.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iterator>
#include <random>

#include "database/pp_db_fixture.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/pick_snapshot.h"
#include "utils/data_errors.h"
#include "utils/file_util.h"
#include "utils/json_text_writer.h"

namespace zv {
namespace {

using testing_support::awaitResult;

QByteArray referencePhotos(QList<PpImageMarks> photos, const std::optional<PpProjectSettings>& s) {
  if (!(s && s->randomOrder >= 1)) {
    const bool pin = s && s->recommendPinFirst > 0;
    std::stable_sort(photos.begin(), photos.end(), [pin](const PpImageMarks& a, const PpImageMarks& b) {
      const bool pa = pin && a.recommended > 0;
      const bool pb = pin && b.recommended > 0;
      if (pa != pb) return pa;
      return FileUtil::compareLoweredFileNames(a.name.toLower(), b.name.toLower()) < 0;
    });
  }
  JsonTextWriter w;
  w.beginArray();
  for (const PpImageMarks& p : photos) {
    w.beginObject()
        .field("id", p.id)
        .field("name", p.name)
        .field("width", p.width)
        .field("height", p.height)
        .field("status", p.status)
        .field("stars", p.stars)
        .field("flag", p.flag)
        .field("recommended", p.recommended)
        .field("tags", p.tags)
        .field("remark", p.remark)
        .endObject();
  }
  w.endArray();
  return w.take();
}

// The "photos" array of a snapshot: a quote inside a text is escaped, so
// these keys are found only where they are keys.
QByteArray photosOf(const QByteArray& snapshot) {
  const qsizetype from = snapshot.indexOf("\"photos\":[") + 9;
  const qsizetype to = snapshot.lastIndexOf("],\"revision\":") + 1;
  return snapshot.mid(from, to - from);
}

struct Row {
  QByteArray name;  // stored as these bytes, sound UTF-8 or not
  QVariant orderNum = 0;
  int recommended = 0;
  QVariant tags;  // QByteArray, or NULL when invalid
  QVariant remark;
  int stars = 0;
};

class PickSnapshotText : public testing_support::PpDbFixture {
 protected:
  void SetUp() override {
    PpDbFixture::SetUp();
    service = std::make_unique<PickServerService>(db());
  }
  void TearDown() override {
    service.reset();
    PpDbFixture::TearDown();
  }

  void addRows(qint64 projectId, const std::vector<Row>& table) {
    sql([&](SqliteConnection& c) {
      c.transaction([&] {
        qint64 n = 0;
        for (const Row& r : table) {
          ++n;
          c.execute(QStringLiteral("INSERT INTO pp_images (project_id, path, name, created_at, order_num, recommended, "
                                   "tags, remark, stars, width, height, status, flag) VALUES (?, '/p', CAST(? AS TEXT), "
                                   "1, ?, ?, CAST(? AS TEXT), CAST(? AS TEXT), ?, ?, ?, ?, ?)"),
                    {projectId, r.name, r.orderNum, r.recommended, r.tags, r.remark, r.stars, n * 10, n % 7, n % 2,
                     n % 3});
        }
      });
      return 0;
    });
  }

  // Each way of ordering, with its settings row (none for the first).
  void expectSameAsBefore(qint64 projectId) {
    const struct {
      const char* name;
      std::optional<std::pair<int, int>> randomAndPin;
    } orders[] = {{"no settings", std::nullopt}, {"by name", std::pair{0, 0}}, {"pinned", std::pair{0, 1}},
                  {"random", std::pair{1, 0}},   {"random, pinned", std::pair{1, 1}}};
    for (const auto& o : orders) {
      SCOPED_TRACE(o.name);
      exec("DELETE FROM pp_project_settings WHERE project_id = ?", {projectId});
      if (o.randomAndPin) {
        insert(QStringLiteral("pp_project_settings"), {{"project_id", projectId},
                                                       {"random_order", o.randomAndPin->first},
                                                       {"recommend_pin_first", o.randomAndPin->second}});
      }
      const QByteArray snapshot = awaitResult(service->buildSnapshotText(projectId).future());
      const QByteArray expected = referencePhotos(awaitResult(images->getProjectImageMarks(projectId)),
                                                  awaitResult(settings->getProjectSettings(projectId)));
      ASSERT_EQ(photosOf(snapshot), expected);
      EXPECT_TRUE(snapshot.isValidUtf8());
      EXPECT_FALSE(QJsonDocument::fromJson(snapshot).isNull());
    }
  }

  std::unique_ptr<PickServerService> service;
};

TEST_F(PickSnapshotText, TiesTextsAndBrokenBytesComeAsTheyDidBefore) {
  const qint64 id = addProject();
  addRows(addProject(), {{"other.jpg"}});
  const QByteArray quotes = "a\"b\\c.jpg";
  addRows(id, {
                  {"IMG_2.jpg", 0},
                  {"img_2.jpg", 0},
                  {"IMG_02.jpg", 0},
                  {"IMG_2.JPG", -1},  // the same lowered name, stored before
                  {"IMG_10.jpg", 3, 1},
                  {"dup.jpg", 1, 0, QVariant(), QVariant(), 1},
                  {"dup.jpg", 1, 0, QVariant(), QVariant(), 2},  // equal in all: kept as read
                  {"Dup.jpg", 1},
                  {"dup.jpg", QVariant()},  // NULL order_num first
                  {quotes, 2, 0, QByteArray("\"引号\"\\"), QByteArray("tab\there\nnew\x01\x1f\x7f")},
                  {"婚礼_10.jpg", 0, 2, QByteArray("精修"), QByteArray("这张要修一下背景")},
                  {"婚礼_9.jpg", 0, -1, QByteArray(""), QByteArray("")},
                  {"\xf0\x9f\x98\x80.jpg", 5},  // U+1F600: after U+E000 by code point, before it by UTF-16 unit
                  {"\xee\x80\x80.jpg", 5},
                  {"\xef\xbf\xbf.jpg", 5},
                  {"bad\xff\xfe.jpg", 5, 1, QByteArray("\xc3("), QByteArray("\xe4\xbd")},
                  {"\xef\xbb\xbf" "bom.jpg", 0, 0, QVariant(), QByteArray("\xef\xbb\xbf备注")},
                  {"", 0, 0, QByteArray(""), QVariant()},
                  {"\xc3\x89" "clair.jpg", 0},  // É
                  {"\xc3\xa9" "clair.jpg", 0},  // é
                  {"eclair.jpg", 0},
                  {"\xc4\xb0stanbul", 0},  // İ lowers to two units
                  {QByteArray("x\0y.jpg", 7), 0},
                  {"a1b", 4},
                  {"a01b", 4},
                  {"a1/", 4},
                  {"a1:", 4},
                  {"a0010", 4},
                  {"a10", 4},
              });
  expectSameAsBefore(id);
}

// Thousands of rows arrive in blocks composed apart; names with many ties
// and order numbers with many equals.
TEST_F(PickSnapshotText, AShootOfThousandsOfPhotosComesAsItDidBefore) {
  const qint64 id = addProject();
  const char* pieces[] = {"IMG", "img", "_", "0", "1", "01", "9", "10", ".jpg", ".JPG", "婚礼", "\xf0\x9f\x98\x80", "a",
                          "A", "-", " ", "\xff"};
  std::mt19937 random(11);
  std::vector<Row> table;
  for (int i = 0; i < 3000; ++i) {
    Row r;
    for (int p = int(random() % 4) + 1; p > 0; --p) r.name += pieces[random() % std::size(pieces)];
    r.orderNum = random() % 5 == 0 ? QVariant() : QVariant(int(random() % 4));
    r.recommended = int(random() % 4) - 1;
    r.stars = int(random() % 6);
    if (random() % 3 == 0) r.tags = QByteArray("精修,放大");
    table.push_back(r);
  }
  addRows(id, table);
  expectSameAsBefore(id);
}

TEST_F(PickSnapshotText, NoPhotosMakeAnEmptyListAndAnUnreadableRowFailsTheSnapshot) {
  const qint64 id = addProject();
  EXPECT_EQ(photosOf(awaitResult(service->buildSnapshotText(id).future())), QByteArray("[]"));
  addRows(id, std::vector<Row>(600, Row{"ok.jpg"}));
  exec("UPDATE pp_images SET name = x'00' WHERE id = (SELECT max(id) FROM pp_images)");
  QFuture<QByteArray> failed = service->buildSnapshotText(id).future();
  ASSERT_TRUE(testing_support::awaitFuture(failed));
  EXPECT_THROW(failed.waitForFinished(), StateError);
}

// Pages that attach at once are sent one build's text; a change announced
// meanwhile, or a build that has ended, makes the next page's anew.
TEST_F(PickSnapshotText, PagesAttachingAtOnceShareOneBuildUntilAChangeIsAnnounced) {
  const qint64 id = addProject();
  addRows(id, {Row{"a.jpg"}, Row{"b.jpg"}});
  const auto revision = [](const QFuture<QByteArray>& f) {
    return QJsonDocument::fromJson(awaitResult(f)).object().value("revision").toInteger();
  };
  const QFuture<QByteArray> first = service->sharedSnapshotText(id);
  const QFuture<QByteArray> alongside = service->sharedSnapshotText(id);
  service->broadcastImageRow(id, 1);
  const QFuture<QByteArray> afterChange = service->sharedSnapshotText(id);
  const qint64 shared = revision(first);
  EXPECT_EQ(revision(alongside), shared);
  EXPECT_TRUE(awaitResult(alongside) == awaitResult(first));
  EXPECT_GT(revision(afterChange), shared);
  EXPECT_GT(revision(service->sharedSnapshotText(id)), revision(afterChange));
}

}  // namespace
}  // namespace zv
