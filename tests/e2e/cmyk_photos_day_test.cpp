// Print-shop photos on the real program: a real photo beside its CMYK
// copies made at test time (Adobe's inverted inks as Pillow writes them,
// ImageMagick's YCCK, and ImageMagick's through a print profile), brought
// in through each page's own menu and picker as a photographer does. Each
// copy must show as the photo itself shows (its pixels on screen compared
// with the sRGB photo's), and each tool's result must be made from it.
// Pictures of every step go to screenshots/e2e_cmyk.
#include "day_walk_support.h"
#include "page/app/custom_app_nav_pane.h"
#include "photo_tool_walk_steps.h"
#include "window_input.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "service/portrait_retouch/pr_preview_protocol.h"
#include "tool_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

using e2e::kStepMs;
using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::toolOutput;

constexpr const char* kCmykSourcePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
constexpr const char* kCmykPrintProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kCmykSrgbProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

void cmykShot(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_cmyk/") + name); }

// One photo of the shoot, and how far from the sRGB photo its pixels may
// lie once shown beyond what its own inks allow (ImageMagick's conversion
// of it back to sRGB, measured in SetUp): each copy is encoded once more,
// which an 80-pixel tile shows as a few levels. A print profile cannot hold
// every screen colour; inks taken plainly through one land over 20 off.
struct CmykCopy {
  QString name;
  double margin;
};

// The shoot's files, the sRGB photo first; the names sort in this order.
const QList<CmykCopy>& cmykShoot() {
  static const QList<CmykCopy> shoot{{QStringLiteral("01_srgb.jpg"), 0},
                                     {QStringLiteral("02_cmyk_inverted.jpg"), 4},
                                     {QStringLiteral("03_ycck.jpg"), 4},
                                     {QStringLiteral("04_cmyk_print_profile.jpg"), 2}};
  return shoot;
}

// The mean difference of all channels of [a] and [b], over their common size.
double cmykMeanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  const int w = std::min(x.width(), y.width()), h = std::min(x.height(), y.height());
  if (w <= 0 || h <= 0) return 255;
  double sum = 0;
  for (int row = 0; row < h; ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < w; ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  return sum / (3.0 * w * h);
}

// The middle half of [image] each way: the photo itself, without the
// frame, bars or names around it.
QImage cmykMiddleOf(const QImage& image) {
  return image.copy(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2);
}

// Each copy's shown picture against the sRGB photo's, the first of
// [pictures]; [floor] holds how far each copy's own inks lie from it.
void cmykExpectShownAlike(const QList<QImage>& pictures, const QList<double>& floor, const char* where) {
  ASSERT_EQ(pictures.size(), cmykShoot().size()) << where;
  QList<QImage> shown;
  for (const QImage& p : pictures) shown << cmykMiddleOf(p);
  ASSERT_FALSE(shown.first().isNull()) << where;
  // A picture that differs from a flat grey shows the photo, not a placeholder.
  QImage flat(shown.first().size(), QImage::Format_RGB32);
  flat.fill(QColor(128, 128, 128));
  EXPECT_GT(cmykMeanDifference(shown.first(), flat), 20) << where << ": the sRGB photo does not show";
  for (qsizetype i = 1; i < shown.size(); ++i) {
    const double mean = cmykMeanDifference(shown[i], shown.first());
    std::printf("[cmyk] %s %s: %.2f levels from the sRGB photo (its inks %.2f)\n", where,
                qPrintable(cmykShoot()[i].name), mean, floor[i]);
    EXPECT_LE(mean, floor[i] + cmykShoot()[i].margin) << where << " " << cmykShoot()[i].name.toStdString();
  }
}

class CmykPhotosDay : public e2e::DayWalk {
 protected:
  CmykPhotosDay() : DayWalk(QStringLiteral("zv_cmyk_photos")) {}

  void SetUp() override {
    DayWalk::SetUp();
    for (const char* needed : {kCmykSourcePhoto, kCmykPrintProfile, kCmykSrgbProfile, "/usr/bin/convert"}) {
      if (!QFileInfo::exists(QString::fromLatin1(needed))) GTEST_SKIP() << needed << " is not installed";
    }
    shoot_ = work_.filePath(QStringLiteral("印刷"));
    ASSERT_TRUE(QDir().mkpath(shoot_));
    const QString source = QString::fromLatin1(kCmykSourcePhoto);
    ASSERT_TRUE(QFile::copy(source, at(0)));
    // Pillow writes plain CMYK with Adobe's marker and inverted inks.
    int code = -1;
    toolOutput(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys; from PIL import Image; Image.open(sys.argv[1]).convert('CMYK')"
                               ".save(sys.argv[2], quality=95)"),
                source, at(1)},
               &code);
    ASSERT_EQ(code, 0) << "Pillow made no CMYK JPEG";
    toolOutput(QStringLiteral("/usr/bin/convert"), {source, QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                                                    QStringLiteral("-quality"), QStringLiteral("95"), at(2)},
               &code);
    ASSERT_EQ(code, 0);
    toolOutput(QStringLiteral("/usr/bin/convert"),
               {source, QStringLiteral("-profile"), QString::fromLatin1(kCmykSrgbProfile), QStringLiteral("-profile"),
                QString::fromLatin1(kCmykPrintProfile), QStringLiteral("-quality"), QStringLiteral("95"), at(3)},
               &code);
    ASSERT_EQ(code, 0);
    const QImage photo = cmykMiddleOf(QImage(at(0)));
    for (qsizetype i = 0; i < cmykShoot().size(); ++i) {
      if (i == 0) {
        floor_ << 0;
        continue;
      }
      // ImageMagick's own way back: through the profile where there is one.
      const QString back = work_.filePath(QStringLiteral("back_%1.png").arg(i));
      QStringList toSrgb{at(i)};
      toSrgb << (i == 3 ? QStringList{QStringLiteral("-profile"), QString::fromLatin1(kCmykSrgbProfile)}
                        : QStringList{QStringLiteral("-colorspace"), QStringLiteral("sRGB")});
      toolOutput(QStringLiteral("/usr/bin/convert"), toSrgb << back, &code);
      ASSERT_EQ(code, 0);
      floor_ << cmykMeanDifference(cmykMiddleOf(QImage(back)), photo);
      EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[colorspace]"), at(i)}),
                QStringLiteral("CMYK"))
          << cmykShoot()[i].name.toStdString();
    }
    shell_ = startAndLogIn();
    ASSERT_NE(shell_, nullptr);
    top_->resize(1500, 900);
  }

  QString at(qsizetype i) const { return QDir(shoot_).filePath(cmykShoot()[i].name); }

  // The rail's entry [label] clicked where it shows.
  void openRail(const QString& label) {
    for (int i = 0; shell_->railButton(i); ++i) {
      if (shell_->railButton(i)->label() != label) continue;
      e2e::pressUncovered(reinterpret_cast<QWidget*>(shell_->railButton(i)));
      return;
    }
    FAIL() << "no rail entry " << label.toStdString();
  }

  // A pane's create tile clicked, a name typed, and Return pressed.
  template <typename Pane>
  void createProject(const QString& tileName, const QString& fieldName) {
    Pane* pane = nullptr;
    ASSERT_TRUE(awaitCondition([&] { return (pane = qobject_cast<Pane*>(shell_->currentPane())) != nullptr; },
                               "project pane", kStepMs));
    QWidget* tile = nullptr;
    ASSERT_TRUE(awaitCondition(
        [&] { return (tile = pane->template findChild<QWidget*>(tileName)) && tile->isVisible(); }, "create tile",
        kStepMs));
    e2e::pressUncovered(tile);
    auto* field = awaitChild<QLineEdit>(top_, fieldName, kStepMs);
    ASSERT_NE(field, nullptr);
    e2e::commitTypedText(field, QStringLiteral("印刷样片"));
    e2e::windowKey(field, Qt::Key_Return);
  }

  // [anchor]'s menu opened by a click, and its "选择文件夹" clicked where it
  // shows, the picker answered with the shoot.
  void importShootThroughMenu(QWidget* anchor, const QString& shotName) {
    ASSERT_NE(anchor, nullptr);
    e2e::pressUncovered(anchor);
    QMenu* menu = nullptr;
    ASSERT_TRUE(awaitCondition(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); },
        "import menu", kStepMs));
    QAction* folder = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == QStringLiteral("选择文件夹")) folder = a;
    }
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->windowHandle(), kStepMs));
    cmykShot(top_, shotName);
    e2e::answerNextFolderPicker(shoot_);
    e2e::windowClick(menu, menu->actionGeometry(folder).center());
  }

  App* shell_ = nullptr;
  QString shoot_;
  QList<double> floor_;
};

TEST_F(CmykPhotosDay, RetouchShowsCmykPhotosInTheStripAndOnTheStage) {
  openRail(QStringLiteral("人像初修"));
  createProject<PrProjectPane>(QStringLiteral("prEmptyCreateTile"), QStringLiteral("prProjectNameField"));
  auto* page = awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  QWidget* placeholder = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (placeholder = page->findChild<QWidget*>(QStringLiteral("prUploadPlaceholder"))) && placeholder->isVisible(); },
      "upload placeholder", kStepMs));
  importShootThroughMenu(placeholder, QStringLiteral("retouch_01_menu"));
  const qsizetype count = cmykShoot().size();
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == count; },
                             "photos in the strip", e2e::kFirstStartMs));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0 && page->session()->xmpLoaded(); },
                             "import settled", kStepMs));
  cmykShot(top_, QStringLiteral("retouch_02_imported"));

  // The strip's tiles in the shoot's order, each once its picture is in.
  QList<PrPhotoItem*> tiles(count, nullptr);
  for (PrPhotoItem* tile : page->photoList()->tiles()) {
    for (qsizetype i = 0; i < count; ++i) {
      if (QFileInfo(tile->inputs().photo.path).fileName() == cmykShoot()[i].name) tiles[i] = tile;
    }
  }
  for (PrPhotoItem* tile : tiles) ASSERT_NE(tile, nullptr);
  QList<QImage> thumbs;
  for (PrPhotoItem* tile : tiles) {
    QImage thumb;
    ASSERT_TRUE(awaitCondition(
        [&] {
          thumb = tile->thumbnail()->grab().toImage();
          QImage blank(thumb.size(), thumb.format());
          blank.fill(thumb.pixel(0, 0));
          return cmykMeanDifference(thumb, blank) > 10;
        },
        "thumbnail drawn", kStepMs));
    thumbs << thumb;
  }
  cmykExpectShownAlike(thumbs, floor_, "retouch strip");

  // Each photo on the stage, opened by a click on its tile.
  PrPreviewProtocol& preview = page->preview()->protocol();
  QList<QImage> stages;
  for (qsizetype i = 0; i < count; ++i) {
    e2e::pressUncovered(tiles[i]);
    ASSERT_TRUE(awaitCondition(
        [&] {
          return preview.imagePath() == tiles[i]->inputs().photo.path && !preview.loading() &&
                 !preview.previewInFlight();
        },
        "photo on the stage", kStepMs));
    testing_support::processPendingEvents();
    stages << testing_support::saveScreenshot(page->preview(), QStringLiteral("e2e_cmyk/retouch_03_stage_") +
                                                                   QString::number(i + 1));
  }
  cmykExpectShownAlike(stages, floor_, "retouch stage");
  cmykShot(top_, QStringLiteral("retouch_04_last"));
}

}  // namespace
}  // namespace zv
