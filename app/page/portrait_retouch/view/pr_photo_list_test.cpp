// The photo strip and its small parts on a project of the test's own: the
// crop drawing of thumbnails, presses between tiles, the delete question,
// the hold-to-compare button and a thumbnail refresh.
#include "page/portrait_retouch/view/pr_photo_list.h"

#include "controller/portrait_retouch/pr_project_session.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/xmp_util.h"
#include "database/pr_db_fixture.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_thumbnail.h"

#include <QPainter>
#include <QTest>

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Four vertical bands: red, green, blue, white.
QImage bands() {
  QImage image(400, 100, QImage::Format_RGB32);
  QPainter p(&image);
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
  for (int i = 0; i < 4; ++i) p.fillRect(i * 100, 0, 100, 100, colours[i]);
  return image;
}

TEST(PrThumbnailCrop, CropWindowTurnsAndFlips) {
  CropDisplayInfo middle;
  middle.left = 0.25;
  middle.right = 0.75;
  const QImage cut = prCroppedThumbnail(bands(), middle);
  EXPECT_EQ(cut.size(), QSize(200, 100));
  EXPECT_EQ(QColor(cut.pixel(10, 50)), QColor(Qt::green));
  EXPECT_EQ(QColor(cut.pixel(190, 50)), QColor(Qt::blue));

  CropDisplayInfo fiveTurns;
  fiveTurns.rotation90 = 5;
  const QImage turned = prCroppedThumbnail(bands(), fiveTurns);
  EXPECT_EQ(turned.size(), QSize(100, 400));
  EXPECT_EQ(QColor(turned.pixel(50, 10)), QColor(Qt::red));  // clockwise: the left band on top
  CropDisplayInfo fourTurns;
  fourTurns.rotation90 = 4;
  EXPECT_TRUE(fourTurns.hasAny());  // counted as a transform, drawn as none
  EXPECT_EQ(prCroppedThumbnail(bands(), fourTurns).size(), QSize(400, 100));

  // Mirror first, then turn: the right band ends on top.
  CropDisplayInfo mirrored;
  mirrored.flipH = true;
  mirrored.rotation90 = 1;
  EXPECT_EQ(QColor(prCroppedThumbnail(bands(), mirrored).pixel(50, 10)), QColor(Qt::white));
}

class PrStrip : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    projectId = awaitResult(PrProjectRepository(db()).createProject(QStringLiteral("s")));
    for (int i = 0; i < 4; ++i) {
      const QString path = tempPath(QStringLiteral("IMG_%1.jpg").arg(i + 1));
      QImage image(64, 48, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 80, 120, 200));
      ASSERT_TRUE(image.save(path));
      ids << addImageRow(projectId, path, i + 1);
    }
    const PrProject project = awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{});
    PrSessionServices services;
    services.database = &db();
    services.sidecars = &sidecars;
    session = std::make_unique<PrProjectSession>(project, services);
    ASSERT_TRUE(awaitFuture(session->open()));
    PrPhotoListView::Callbacks callbacks;
    callbacks.onClearSelection = [this] { ++clears; };
    list = std::make_unique<PrPhotoListView>(session.get(), callbacks);
    list->resize(800, 140);
    list->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->visibleOrder().has_value(); }, 3000));
  }
  void TearDown() override {
    list.reset();
    session.reset();
    PrDbFixture::TearDown();
  }
  XmpUtil sidecars;
  qint64 projectId = 0;
  QList<qint64> ids;
  std::unique_ptr<PrProjectSession> session;
  std::unique_ptr<PrPhotoListView> list;
  int clears = 0;
};

TEST_F(PrStrip, PressesBetweenTilesClearTheSelectionAndCountsFollowIt) {
  EXPECT_EQ(*session->visibleOrder(), (QList<int>{0, 1, 2, 3}));
  struct Press {
    int x;
    bool clears;
  };
  const Press presses[] = {{5, true}, {50, false}, {95, true}, {100, false}, {10 + 4 * 90 + 5, true}};
  for (const Press& p : presses) {
    SCOPED_TRACE(p.x);
    const int before = clears;
    list->handlePointerDown(p.x, Qt::NoModifier);
    EXPECT_EQ(clears - before, p.clears ? 1 : 0);
  }
  list->handlePointerDown(5, Qt::ControlModifier);
  EXPECT_EQ(clears, 3);

  session->setSelectedIndices({1, 2});
  EXPECT_EQ(list->countText(), QStringLiteral("已选中 3 张 / 共 4 张"));
  EXPECT_EQ(list->tiles()[0]->deleteQuestion(), QStringLiteral("确定要删除 3 张照片 吗？删除后无法撤销。"));
  EXPECT_EQ(list->tiles()[3]->deleteQuestion(), QStringLiteral("确定要删除 该照片 吗？删除后无法撤销。"));

  // The filter "已修" hides the current photo: no name, the selection goes.
  list->setFilter(PrListFilter::Edited);
  EXPECT_TRUE(session->selectedIndices().isEmpty());
  EXPECT_EQ(list->countText(), QStringLiteral("共 0 张照片"));
  EXPECT_TRUE(list->currentFileName().isEmpty());
  // The sort keeps the selection.
  list->setFilter(PrListFilter::All);
  session->setSelectedIndices({3});
  list->setSort(PrSortField::FileName, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->visibleOrder() == QList<int>({3, 2, 1, 0}); }, 3000));
  EXPECT_EQ(session->selectedIndices(), QSet<int>{3});
}

TEST_F(PrStrip, ShowOriginalButtonAndThumbnailRefresh) {
  QList<bool> shows;
  const EventBus::Handle h = bus().on(QString::fromLatin1(events::kPrShowOriginal), [&](const std::any& payload) {
    if (const auto* b = std::any_cast<bool>(&payload)) shows << *b;
  });
  auto* button = list->findChild<PrShowOriginalButton*>();
  ASSERT_NE(button, nullptr);
  QTest::mousePress(button, Qt::LeftButton);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(button, &leave);
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(shows, (QList<bool>{true, false, false}));
  button->setDisabledLook(true);
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(shows.size(), 3);
  bus().off(QString::fromLatin1(events::kPrShowOriginal), h);

  // A refreshed thumbnail file is drawn instead of the photo; a text payload
  // changes nothing.
  QDir().mkpath(session->cacheDir());
  QImage thumb(30, 30, QImage::Format_RGB32);
  thumb.fill(Qt::magenta);
  ASSERT_TRUE(thumb.save(session->cacheDir() + QStringLiteral("/%1_thumb_full.jpg").arg(ids[0])));
  bus().emitEvent(QString::fromLatin1(events::kPrThumbnailUpdated), QStringLiteral("x"));
  bus().emitEvent(QString::fromLatin1(events::kPrThumbnailUpdated), ids[0]);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* t = list->tiles()[0]->findChild<PrThumbnail*>();
        return t && t->loaded() && qAbs(QColor(t->image().pixel(15, 15)).hue() - QColor(Qt::magenta).hue()) < 10;
      },
      3000));
}

// A change of the session keeps every tile and its decoded thumbnail; a
// new sort moves them; a refreshed thumbnail replaces only its own.
TEST_F(PrStrip, TilesAndThumbnailsStayAcrossChanges) {
  const QList<PrPhotoItem*> before = list->tiles();
  ASSERT_EQ(before.size(), 4);
  QList<QWidget*> thumbs;
  for (PrPhotoItem* tile : before) thumbs << tile->thumbnail();

  session->setSelectedIndices({2});
  EXPECT_EQ(list->tiles(), before);
  EXPECT_TRUE(list->tiles()[2]->inputs().highlighted);
  EXPECT_EQ(list->tiles()[2]->inputs().selectedCount, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->tiles()[i]->thumbnail(), thumbs[i]);

  list->setSort(PrSortField::FileName, false);
  const QList<PrPhotoItem*> reversed(before.rbegin(), before.rend());
  EXPECT_EQ(list->tiles(), reversed);
  EXPECT_EQ(list->tiles()[0]->inputs().position, 0);
  EXPECT_EQ(list->tiles()[0]->inputs().photo.id, ids[3]);

  bus().emitEvent(QString::fromLatin1(events::kPrThumbnailUpdated), ids[1]);
  EXPECT_EQ(list->tiles(), reversed);
  for (int i = 0; i < 4; ++i) {
    const bool refreshed = before[i]->inputs().photo.id == ids[1];
    EXPECT_EQ(before[i]->thumbnail() != thumbs[i], refreshed) << i;
  }
}

// The page's strip is hidden while the project is empty: an order that
// changed meanwhile reaches the page once the strip is shown.
TEST_F(PrStrip, AnOrderChangedWhileHiddenIsToldOnceShown) {
  list->hide();
  list->setSort(PrSortField::FileName, false);
  testing_support::processPendingEvents();
  EXPECT_EQ(*session->visibleOrder(), (QList<int>{0, 1, 2, 3}));
  list->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->visibleOrder() == QList<int>({3, 2, 1, 0}); }, 3000));
}

}  // namespace
}  // namespace zv
