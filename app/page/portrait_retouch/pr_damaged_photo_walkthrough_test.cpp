// A photo that became unreadable after it was imported: the stage cannot
// show it, and an edit made on it neither sticks nor counts as retouched.
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "pr_page_walk.h"
#include "immediate_retouch_preview_engine.h"

#include <QFile>

namespace zv {
namespace {

class PrDamagedPhotoWalk : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions&, PrScreenServices& services) override {
    services.previewEngine = [this] { return &preview_engine_; };
  }
  testing_support::ImmediatePreviewEngine preview_engine_;
};

QImage plainPhoto(int hue) {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(hue, 90, 180));
  return image;
}

TEST_F(PrDamagedPhotoWalk, AnEditOfAnUnreadablePhotoIsRefusedToldOnceAndNeverCounted) {
  using testing_support::awaitCondition;
  const qint64 projectId = projectWithPhotos(QStringLiteral("棚拍"), {plainPhoto(20), plainPhoto(200)}, "DSC");
  // The second photo is overwritten by text after its import.
  QFile broken(dir_.filePath(QStringLiteral("photos/DSC_2.jpg")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("this is no longer a photo\n");
  broken.close();

  PrProjectDetailPage* page = openProjectPage(projectId);
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  ASSERT_TRUE(awaitCondition([&] { return session->xmpLoaded() && page->photoList()->tiles().size() == 2; },
                             "photos shown"));
  const qint64 goodId = session->images()[0].id;
  const qint64 badId = session->images()[1].id;

  // The readable photo takes an edit as before.
  ASSERT_TRUE(testing_support::awaitFuture(session->makeCurrent(0)));
  session->change(session->currentState().copyWith(PrAdjustEdit().skinWhiteningDegree(0.4)), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 1/2"); },
                             "one retouched"));

  // The damaged one: its tile, then the stage finds it cannot be read.
  click(page->photoList()->tiles()[1]);
  ASSERT_TRUE(awaitCondition([&] { return session->currentImage() && session->currentImage()->id == badId; },
                             "damaged photo current"));
  ASSERT_TRUE(awaitCondition([&] { return page->preview()->original().failed(); }, "stage failed", 10000));
  ASSERT_TRUE(awaitCondition([&] { return session->isUnreadable(badId); }, "marked unreadable"));
  EXPECT_FALSE(session->isUnreadable(goodId));

  // Two slider moves: nothing is kept, nothing counted, one bar names it.
  for (double v : {0.3, 0.6}) {
    session->change(session->currentState().copyWith(PrAdjustEdit().skinWhiteningDegree(v)), PrPanel::Portrait);
    session->commit(PrPanel::Portrait);
  }
  testing_support::processPendingEvents();
  EXPECT_DOUBLE_EQ(session->currentState().skinWhiteningDegree(), 0.0);
  EXPECT_FALSE(QFile::exists(XmpUtil::xmpPath(session->projectPath(), badId)));
  EXPECT_EQ(page->editedCounter()->text(), QStringLiteral("已初修 1/2"));
  QList<InfoBarCard*> bars;
  ASSERT_TRUE(awaitCondition([&] { return !(bars = app_->findChildren<InfoBarCard*>()).isEmpty(); }, "info bar"));
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars[0]->title(), QStringLiteral("照片无法读取"));
  EXPECT_EQ(bars[0]->content(), QStringLiteral("DSC_2.jpg 已损坏或不是照片，不能修图"));
  auto* entry = qobject_cast<InfoBarEntry*>(bars[0]->parentWidget());
  ASSERT_TRUE(entry && awaitCondition([&] { return !entry->isHiddenState(); }, "bar shown"));
  QTest::qWait(400);  // the fade-in, for the picture only
  testing_support::saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/damaged_photo_edit_refused"));

  // A later scan of the sidecars keeps it out of the count too.
  ASSERT_TRUE(testing_support::awaitFuture(session->loadAllCropDisplayInfo()));
  EXPECT_EQ(session->editedIds(), QSet<qint64>{goodId});
}

}  // namespace
}  // namespace zv
