// A day on the real program with the models the set-up made from real
// weights (scripts/model_tool), served by the online service's stand-in,
// on the six group photos fetched with them: a face-clustering project
// sorts their faces into persons, a best-group-photo project keeps their
// faces at its import, a slim-face retouch moves only the lower half of a
// real face, face restoration changes the faces of a photo, and matting
// cuts a real group out of its room, and 智能替换 lays the open eyes of one
// shot of a burst over the shut ones of another. Clicks and keys go to the windows as
// the window system gives them. Each step leaves a screenshot in
// screenshots/made_models. Without the made models (the set-up could not
// fetch their packages) every walk here skips and says so.
#include "controller/face_cluster/fc_clustered_controller.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "service/optimal_group_photo/ogp_face_mark_issue.h"
#include "day_walk_support.h"
#include "window_input.h"
#include "x_pointer.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/component/slider/custom_slider.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/fc_project_toolbar.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/fc_person_item.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "page/optimal_group_photo/flyout/ogp_face_replace_controls.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "page/optimal_group_photo/flyout/ogp_replacement_face_pick_tile.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_matting/pm_project_detail_page.h"
#include "page/portrait_retouch/panels/portrait/pr_portrait_panel.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace zv {
namespace {

using namespace e2e::walk_names;

// Real networks on CPU: a clustering or an import of six photos takes a
// while on a loaded machine.
constexpr int kEngineMs = 600000;
constexpr int kSamples = 6;

// sample1's upright first face as the made detector finds it (photo
// pixels): its box and the heights of its eye line and its mouth.
constexpr QRect kSample1Face(417, 407, 193, 193);
constexpr int kSample1Eyes = 464;
constexpr int kSample1Mouth = 549;

QString madeDir() { return standin::defaultMadeModelsDir(); }

void mmShot(QWidget* top, const QString& name, bool photosDecoded = true) {
  e2e::saveStepPicture(top, QStringLiteral("made_models/") + name, photosDecoded);
}

void mmClick(QWidget* w) { e2e::pressUncovered(w); }

// The visible child of [root] named [name], waited for.
QWidget* shownChild(QWidget* root, const QString& name) {
  QWidget* found = nullptr;
  (void)awaitCondition(
      [&] {
        found = nullptr;
        for (QWidget* w : root->findChildren<QWidget*>(name))
          if (w->isVisible()) found = w;
        return found != nullptr;
      },
      qPrintable(name), kStepMs);
  return found;
}


// Clicks the shown button [text] of an open dialog; false when none shows.
bool pressShownDialogButton(const QString& text) {
  QPushButton* b = e2e::shownDialogButton(text);
  if (b) mmClick(b);
  return b != nullptr;
}

// Mean absolute difference of the grey levels of [a] and [b] (same size)
// over [area].
double meanChange(const QImage& a, const QImage& b, const QRect& area) {
  double sum = 0;
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x, ++n) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
  return n ? sum / n : 0;
}

// sample1's front woman with both eyes painted shut in the skin of her
// nose bridge (her make-up lies below the eyes), with a dark lash line: the
// shot of a burst a photographer opens this tool for. [k] scales the photo.
void paintBurstSubjectEyesShut(QImage& photo, double k) {
  QPainter p(&photo);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor skin = photo.pixelColor(QPoint(qRound(480 * k), qRound(470 * k)));
  for (const QPointF eye : {QPointF(441.7, 464.5), QPointF(520.3, 456.8)}) {
    p.setPen(Qt::NoPen);
    p.setBrush(skin);
    p.drawEllipse(eye * k, 23 * k, 13 * k);
    p.setPen(QPen(QColor(45, 32, 30), 3 * k));
    p.drawLine(eye * k + QPointF(-17, 2) * k, eye * k + QPointF(17, 2) * k);
  }
}

// The same woman's eyes shut with her own skin: each eye covered by the
// forehead above it, as a clone brush would lay it (the skin below her eyes
// is painted black).
void drawBurstSubjectEyesShutFromSkin(QImage& photo, double k) {
  const QImage source = photo.copy();
  QPainter p(&photo);
  p.setRenderHint(QPainter::Antialiasing);
  // Over each eye with its lashes and shadow, as a brush covers it.
  for (const QPointF eye : {QPointF(440.5, 457.0), QPointF(520.3, 455.0)}) {
    QPainterPath lid;
    lid.addEllipse(eye * k, 26 * k, 16 * k);
    p.setClipPath(lid);
    p.drawImage(QPointF(0, 58 * k), source);
  }
}

// sample1's first face with both eyes painted shut: each eye (centres in
// photo pixels, found on the photo) filled with the skin below it, and a
// dark lash line across.
void paintSample1EyesShut(QImage& photo) {
  QPainter p(&photo);
  p.setRenderHint(QPainter::Antialiasing);
  for (const QPoint eye : {QPoint(440, 456), QPoint(521, 456)}) {
    const QColor skin = photo.pixelColor(eye + QPoint(0, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(skin);
    p.drawEllipse(QPointF(eye), 19, 11);
    p.setPen(QPen(QColor(45, 32, 30), 3));
    p.drawLine(eye + QPoint(-15, 3), eye + QPoint(15, 3));
  }
}

// [area] of [photo] out of focus: three passes of a box blur of radius [r]
// across and down, near a gaussian of sigma 1.4 r.
void blurRegion(QImage& photo, const QRect& area, int r) {
  const QRect a = area.intersected(photo.rect());
  for (int pass = 0; pass < 3; ++pass)
    for (const bool rows : {true, false}) {
      const QImage before = photo.copy();
      for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) {
          int sum[3] = {0, 0, 0};
          for (int d = -r; d <= r; ++d) {
            const QRgb p = rows ? before.pixel(std::clamp(x + d, a.left(), a.right()), y)
                                : before.pixel(x, std::clamp(y + d, a.top(), a.bottom()));
            sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
          }
          const int n = 2 * r + 1;
          photo.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
        }
    }
}

// sample4's front woman, her head turned so her far eye (the left one in
// the photo) is the narrower, as the made detector and landmark model find
// her: her box and each eye's band (photo pixels).
constexpr QRect kSample4Face(960, 203, 222, 222);
constexpr QRect kSample4FarEye(985, 270, 38, 20);
constexpr QRect kSample4NearEye(1053, 274, 53, 28);

// Her eyes painted shut from corner to corner: each band filled, softly at
// its rim, with the skin below it, and a dark lash line across.
void paintSample4EyesShut(QImage& photo) {
  const QImage source = photo.copy();
  for (const QRect eye : {kSample4FarEye, kSample4NearEye}) {
    int skin[3] = {0, 0, 0}, n = 0;
    for (int y = eye.bottom() + eye.height() / 2; y < eye.bottom() + eye.height(); ++y)
      for (int x = eye.left(); x <= eye.right(); ++x, ++n) {
        const QRgb p = source.pixel(x, y);
        skin[0] += qRed(p), skin[1] += qGreen(p), skin[2] += qBlue(p);
      }
    const QPointF c = QRectF(eye).center();
    for (int y = eye.top(); y <= eye.bottom(); ++y)
      for (int x = eye.left(); x <= eye.right(); ++x) {
        const double dx = (x - c.x()) / (eye.width() / 2.0), dy = (y - c.y()) / (eye.height() / 2.0);
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r >= 1) continue;
        const bool lash = std::abs(y - (c.y() + eye.height() * 0.1)) < std::max(1.0, eye.height() * 0.06) && std::abs(dx) < 0.74;
        const double a = lash ? 1.0 : std::clamp((1.0 - r) / 0.3, 0.0, 1.0);
        const QRgb was = source.pixel(x, y);
        const int want[3] = {lash ? 45 : skin[0] / n, lash ? 45 : skin[1] / n, lash ? 45 : skin[2] / n};
        const auto mix = [&](int v, int w) { return int(std::lround(v + (w - v) * a)); };
        photo.setPixel(x, y, qRgb(mix(qRed(was), want[0]), mix(qGreen(was), want[1]), mix(qBlue(was), want[2])));
      }
  }
}

class MadeModelsDay : public e2e::DayWalk {
 protected:
  MadeModelsDay() : DayWalk(QStringLiteral("zv_made_models_day")) {}

  void SetUp() override {
    const QDir made(madeDir());
    for (const char* file : {"face_detection.onnx", "face_recognition.onnx", "landmark_106.onnx", "face_quality.onnx",
                             "face_parsing.onnx", "skin_seg.onnx", "codeformer.onnx", "portrait_matting.onnx"}) {
      if (!QFile::exists(made.filePath(QString::fromLatin1(file)))) {
        GTEST_SKIP() << "no made model " << file << " in " << madeDir().toStdString()
                     << " (the set-up makes them from npm packages; without them the stand-ins serve)";
      }
    }
    for (int i = 1; i <= kSamples; ++i) {
      if (!QFile::exists(made.filePath(QStringLiteral("photos/sample%1.jpg").arg(i)))) {
        GTEST_SKIP() << "no group photos in " << made.filePath(QStringLiteral("photos")).toStdString();
      }
    }
    DayWalk::SetUp();
    const QStringList small = service_.serveMadeModels(madeDir());
    EXPECT_TRUE(small.isEmpty()) << "still stand-ins: " << small.join(QStringLiteral(", ")).toStdString();
  }

  // A folder of its own holding sample[n] for each n of [samples].
  QString photoFolder(const QString& name, std::initializer_list<int> samples) {
    const QString folder = work_.filePath(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    for (int n : samples) {
      const QString file = QStringLiteral("sample%1.jpg").arg(n);
      EXPECT_TRUE(QFile::copy(QDir(madeDir()).filePath(QStringLiteral("photos/") + file), QDir(folder).filePath(file)));
    }
    return folder;
  }

  void logInAndOpen(const QString& railLabel) {
    shell_ = startAndLogIn();
    ASSERT_NE(shell_, nullptr);
    top_->resize(1500, 900);
    QWidget* entry = nullptr;
    for (int i = 0; shell_->railButton(i); ++i) {
      if (shell_->railButton(i)->label() == railLabel) entry = reinterpret_cast<QWidget*>(shell_->railButton(i));
    }
    ASSERT_NE(entry, nullptr) << railLabel.toStdString();
    ASSERT_NO_FATAL_FAILURE(mmClick(entry));
  }

  // The pane's create tile [prefix]EmptyCreateTile, a name typed into
  // [prefix]ProjectName (or [field]) and given by the dialog's
  // [prefix]CreateProjectButton, or by Return where it has none.
  void newProject(const QString& prefix, const QString& field = {}) {
    ASSERT_NO_FATAL_FAILURE(mmClick(shownChild(top_, prefix + QStringLiteral("EmptyCreateTile"))));
    auto* name = awaitChild<QLineEdit>(top_, field.isEmpty() ? prefix + QStringLiteral("ProjectName") : field, kStepMs);
    ASSERT_NE(name, nullptr);
    e2e::commitTypedText(name, QStringLiteral("真实模型"));
    mmShot(top_, prefix + QStringLiteral("_0_new_project"));
    if (auto* create = top_->findChild<QPushButton*>(prefix + QStringLiteral("CreateProjectButton"))) {
      ASSERT_NO_FATAL_FAILURE(mmClick(create));
    } else {
      QTest::keyClick(name->window()->windowHandle(), Qt::Key_Return);
    }
  }

  // [anchor]'s menu, "选择文件夹" clicked in it, and [folder] given to the
  // folder picker.
  void importFolder(QWidget* anchor, const QString& folder, const QString& shot) {
    ASSERT_NO_FATAL_FAILURE(mmClick(anchor));
    QMenu* menu = nullptr;
    ASSERT_TRUE(awaitCondition(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); },
        "import menu", kStepMs));
    mmShot(top_, shot + QStringLiteral("_menu"));
    QAction* fromFolder = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("选择文件夹")) fromFolder = a;
    ASSERT_NE(fromFolder, nullptr);
    e2e::answerNextFolderPicker(folder, [shot](QFileDialog* picker) { mmShot(picker, shot + QStringLiteral("_picker")); });
    ASSERT_NO_FATAL_FAILURE(e2e::pressUncovered(menu, menu->actionGeometry(fromFolder).center()));
  }

  // The page's models through its download prompt, unless [ready] already.
  void downloadModels(QWidget* page, const std::function<bool()>& ready) {
    if (ready()) return;
    auto* prompt = awaitChild<ModelDownloadPrompt>(page, {}, kStepMs);
    ASSERT_NE(prompt, nullptr);
    ASSERT_NO_FATAL_FAILURE(mmClick(prompt->downloadButton()));
    // A dialog may ask to confirm the download.
    ASSERT_TRUE(awaitCondition([&] { return ready() || (pressShownDialogButton(QStringLiteral("确定")) && false); },
                               "models downloaded", e2e::kFirstStartMs));
  }

  struct BurstFlyout {
    ogp::OgpProjectDetailPage* page = nullptr;
    ogp::OgpImageFaceOverlay* overlay = nullptr;
    ogp::OgpFaceModel target;
    QRect square;     // her face on the viewport
    QImage before;    // the viewport before any change
    ogp::OgpFaceFlyout* flyout = nullptr;
  };
  // sample1's burst of three shots in a new project, the one where the
    // woman in front has shut her eyes shown, and her face clicked: the
    // flyout offering her face from the other two shots.
  void openBurstFlyout(const QString& shots, BurstFlyout& out) {
    openBurstFlyoutOf(1, paintSample1EyesShut, QPointF(480, 456), shots, out);
  }
  // The same for sample[n], its first shot painted by [paint], her face the
  // one holding [her] (photo pixels).
  void openBurstFlyoutOf(int n, void (*paint)(QImage&), QPointF her, const QString& shots, BurstFlyout& out) {
    const QString folder = work_.filePath(QStringLiteral("burst_") + shots);
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage shot(QDir(madeDir()).filePath(QStringLiteral("photos/sample%1.jpg").arg(n)));
    ASSERT_FALSE(shot.isNull());
    shot = shot.convertToFormat(QImage::Format_RGB32);
    QImage shut = shot;
    paint(shut);
    ASSERT_TRUE(shut.save(QDir(folder).filePath(QStringLiteral("DSC_0001.jpg")), "JPEG", 95));
    for (int i = 2; i <= 3; ++i)
      ASSERT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("DSC_000%1.jpg").arg(i)), "JPEG", 95));

    ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("最佳合照")));
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("ogp")));
    auto* page = awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
    ASSERT_NE(page, nullptr);
    ogp::OgpProjectDetailController* c = page->controller();
    ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("ogpPickImageButton")), folder, shots + QStringLiteral("_1")));
    ASSERT_TRUE(awaitCondition([&] { return c->images().size() == 3 && ViewUtilLoading::refCount() == 0; }, "burst",
                               kEngineMs));
    ASSERT_TRUE(awaitCondition([&] { return pressShownDialogButton(QStringLiteral("暂不")); }, "highlight offer", kStepMs));
    ASSERT_TRUE(awaitCondition([&] { return !e2e::shownDialogButton(QStringLiteral("暂不")) && ViewUtilLoading::refCount() == 0; },
                               "offer closed", kStepMs));
    int first = 0;
    for (int i = 0; i < c->images().size(); ++i)
      if (c->images()[i].path.endsWith(QStringLiteral("DSC_0001.jpg"))) first = i;
    if (c->selectedIndex() != first) {
      ASSERT_NO_FATAL_FAILURE(mmClick(page->strip()->tile(first)));
    }
    ogp::OgpImageFaceOverlay* overlay = nullptr;
    ASSERT_TRUE(awaitCondition(
        [&] {
          ogp::OgpDetailImagePane* preview = page->pane();
          overlay = preview && preview->isVisible() ? preview->overlay() : nullptr;
          return c->selectedIndex() == first && overlay && overlay->inputs().image.id == c->images()[first].id &&
                 !overlay->inputs().faces.isEmpty() && overlay->viewportTransform() && overlay->photoLayerReady();
        },
        "the shut-eyed shot with its faces", kEngineMs));
    // Her face: the one whose box holds the painted eyes.
    std::optional<ogp::OgpFaceModel> target;
    for (const ogp::OgpFaceModel& f : overlay->inputs().faces)
      if (QRectF(f.x, f.y, f.width, f.height).contains(her)) target = f;
    ASSERT_TRUE(target.has_value()) << "no face around the painted eyes";
    QTest::qWait(250);  // the photo fades in
    const QRect square = overlay->faceSquareInViewport(*target)->toAlignedRect();
    const QImage before = overlay->viewport()->grab().toImage();
    mmShot(top_, shots + QStringLiteral("_2_before_shut_eyes"));

    QTest::mouseClick(overlay->viewport(), Qt::LeftButton, Qt::NoModifier, square.center());
    auto* flyout = awaitChild<ogp::OgpFaceFlyout>(top_, {}, kStepMs);
    ASSERT_NE(flyout, nullptr);
    ASSERT_TRUE(awaitCondition([&] { return flyout->isVisible() && !flyout->donorGrid()->tiles().isEmpty(); },
                               "her face from the other shots", kStepMs));
    out = {page, overlay, *target, square, before, flyout};
  }

  static QString burstShotPath(const QString& folder, int size, int n) {
    return QDir(folder).filePath(QStringLiteral("DSC_%1%2.jpg").arg(size).arg(n, 3, 10, QLatin1Char('0')));
  }

  // Whether [i] is the shot shown, with every face's eyes read.
  bool shownWithFaces(ogp::OgpProjectDetailPage* page, int i) {
    ogp::OgpProjectDetailController* c = page->controller();
    ogp::OgpDetailImagePane* preview = page->pane();
    ogp::OgpImageFaceOverlay* overlay = preview && preview->isVisible() ? preview->overlay() : nullptr;
    return c->selectedIndex() == i && overlay && overlay->inputs().image.id == c->images()[i].id &&
           !overlay->inputs().faces.isEmpty() && overlay->photoLayerReady() && ViewUtilLoading::refCount() == 0 &&
           std::all_of(overlay->inputs().faces.begin(), overlay->inputs().faces.end(),
                       [](const ogp::OgpFaceModel& f) { return f.minEyeOpenProb.has_value(); });
  }

  // Shot [i] clicked in the strip and pictured as [name] once shown.
  void showShot(ogp::OgpProjectDetailPage* page, int i, const QString& name) {
    ASSERT_NO_FATAL_FAILURE(mmClick(page->strip()->tile(i)));
    ASSERT_TRUE(awaitCondition([&] { return shownWithFaces(page, i); }, "the shot", kEngineMs));
    QTest::qWait(300);  // the photo fades in
    testing_support::processPendingEvents();
    mmShot(top_, name);
  }

  // The six shots of [folder] imported into a new project through its
  // menu, 瑕疵高亮 turned on as offered, and each shot shown so the page's
  // own check reads what the import left.
  void importBurstAndShowEachShot(const QString& folder, const QString& shot, ogp::OgpProjectDetailPage*& out) {
    ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("最佳合照")));
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("ogp")));
    auto* page = awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
    ASSERT_NE(page, nullptr);
    ogp::OgpProjectDetailController* c = page->controller();
    ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("ogpPickImageButton")), folder, shot));
    ASSERT_TRUE(awaitCondition([&] { return c->images().size() == 6 && ViewUtilLoading::refCount() == 0; }, "burst",
                               kEngineMs));
    ASSERT_TRUE(awaitCondition([&] { return pressShownDialogButton(QStringLiteral("开启")); }, "highlight offer", kStepMs));
    ASSERT_TRUE(awaitCondition(
        [&] { return !e2e::shownDialogButton(QStringLiteral("开启")) && ViewUtilLoading::refCount() == 0; },
        "highlight on", kEngineMs));
    for (int i = 0; i < c->images().size(); ++i) {
      if (c->selectedIndex() != i) {
        ASSERT_NO_FATAL_FAILURE(mmClick(page->strip()->tile(i)));
      }
      ASSERT_TRUE(awaitCondition([&] { return shownWithFaces(page, i); }, "the shot's faces read", kEngineMs));
    }
    out = page;
  }

  // A click on the veil an open face flyout lays over the window, at its
  // bottom left corner, away from the flyout: it closes the flyout.
  void clickBesideFlyout() {
    QWidget* barrier = shownChild(top_, QStringLiteral("ogpFaceFlyoutBarrier"));
    ASSERT_NE(barrier, nullptr);
    ASSERT_NO_FATAL_FAILURE(e2e::pressUncovered(barrier, QPoint(24, barrier->height() - 24)));
  }

  App* shell_ = nullptr;
};

TEST_F(MadeModelsDay, FaceClusteringSortsTheFacesOfTheGroupPhotosIntoPersons) {
  const QString folder = photoFolder(QStringLiteral("group"), {1, 2, 3, 4, 5, 6});
  ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("人脸分片")));
  ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("fc")));
  auto* page = awaitChild<fc::FcProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  fc::FcProjectDetailController* c = page->controller();
  ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("fcPickImageTile")), folder, QStringLiteral("fc_1")));
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == kSamples && !c->isLoading(); }, "photos", kEngineMs));
  // The toolbar offers the start once the photos show.
  QPushButton* start = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (start = page->toolbar()->button(fc::FcToolbarItem::start)) && start->isVisible(); }, "start",
      kStepMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("fc_2_imported"));

  ASSERT_NO_FATAL_FAILURE(mmClick(start));
  auto* confirm = awaitChild<QPushButton>(top_, QStringLiteral("fcStartConfirm"), kStepMs);
  ASSERT_NE(confirm, nullptr);
  mmShot(top_, QStringLiteral("fc_3_start_dialog"));
  ASSERT_NO_FATAL_FAILURE(mmClick(confirm));
  ASSERT_TRUE(awaitCondition([&] { return c->isClustering(); }, "clustering started", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return !c->isClustering() && c->project().isClustered; }, "clustered", kEngineMs));
  mmShot(top_, QStringLiteral("fc_4_clustered"));
  // The clustered project opens in a page of its own.
  fc::FcClusteredView* view = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        view = top_->findChild<fc::FcClusteredView*>();
        return view && view->isVisible() && !view->controller()->isLoading() && !view->controller()->isLoadingImages() &&
               !(view->controller()->clusters() + view->controller()->isolatedClusters()).isEmpty();
      },
      "persons shown", kStepMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("fc_5_persons"));
  // Each face of the 22 belongs to a person; the six groups share nobody,
  // so the persons are many (those of one photo stand apart) and none holds
  // most of the photos.
  const QList<fc::ClusterModel> persons = view->controller()->clusters() + view->controller()->isolatedClusters();
  int faces = 0, largest = 0;
  for (const fc::ClusterModel& p : persons) {
    faces += p.imageCount;
    largest = std::max(largest, p.imageCount);
  }
  std::cout << "[e2e made models] face clustering: " << persons.size() << " persons, " << faces << " faces"
            << std::endl;
  EXPECT_GE(faces, 21);
  EXPECT_GE(persons.size(), 15);
  EXPECT_LE(largest, 2);

  // Those of one photo each under "疑似分类", every one a tile of its own.
  fc::FcClusteredController* clustered = view->controller();
  if (clustered->isolatedClusters().isEmpty()) return;
  ASSERT_NO_FATAL_FAILURE(mmClick(shownChild(view, QStringLiteral("fcSuspectedEntry"))));
  // Tiles, and the faces cut from the photos in the first ones.
  const auto isolatedTiles = [&](bool withFace) {
    int n = 0;
    for (fc::FcPersonItem* item : view->findChildren<fc::FcPersonItem*>())
      n += item->isVisible() && item->isIsolated() &&
           (!withFace || (item->avatar() && item->avatar()->pictureReady() && !item->avatar()->decodeFailed()));
    return n;
  };
  ASSERT_TRUE(awaitCondition(
      [&] {
        return clustered->isSuspectedSelected() && !clustered->isLoadingImages() &&
               isolatedTiles(false) == clustered->isolatedClusters().size() &&
               isolatedTiles(true) >= std::min<qsizetype>(8, clustered->isolatedClusters().size());
      },
      "persons of one photo shown with their faces", kStepMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("fc_6_persons_of_one_photo"));
}

TEST_F(MadeModelsDay, TheGroupPhotoImportKeepsTheFacesOfTheGroupPhotos) {
  const QString folder = photoFolder(QStringLiteral("group"), {1, 2, 3, 4, 5, 6});
  ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("最佳合照")));
  ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("ogp")));
  auto* page = awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ogp::OgpProjectDetailController* c = page->controller();
  ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("ogpPickImageButton")), folder, QStringLiteral("ogp_1")));
  ASSERT_TRUE(awaitCondition([&] { return !c->images().isEmpty(); }, "first photo in", kEngineMs));
  mmShot(top_, QStringLiteral("ogp_2_importing"), false);
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == kSamples && ViewUtilLoading::refCount() == 0; },
                             "photos", kEngineMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("ogp_3_imported"));
  // The offer to highlight flawed faces, declined.
  ASSERT_TRUE(awaitCondition([&] { return pressShownDialogButton(QStringLiteral("暂不")); }, "highlight offer", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return !e2e::shownDialogButton(QStringLiteral("暂不")) && ViewUtilLoading::refCount() == 0; },
                             "offer closed", kStepMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("ogp_4_faces"));
  const auto faces = testing_support::awaitResult(c->loadAllFacesByImageId(), kEngineMs);
  int kept = 0;
  for (const auto& list : faces) kept += int(list.size());
  std::cout << "[e2e made models] group-photo import: " << kept << " of 22 faces kept" << std::endl;
  EXPECT_GE(kept, 21);
}

// A burst of three shots of sample1; on the first the woman in front has
// shut her eyes. Her face on the first shot, clicked, offers her face from
// the other two; 智能替换 with 人脸一致性增强 (as the flyout offers them)
// puts her open eyes on the first shot.
TEST_F(MadeModelsDay, SmartReplacementLaysOpenEyesOverShutOnesOfABurst) {
  BurstFlyout burst;
  ASSERT_NO_FATAL_FAILURE(openBurstFlyout(QStringLiteral("ogp_smart"), burst));
  ogp::OgpProjectDetailPage* page = burst.page;
  ogp::OgpImageFaceOverlay* overlay = burst.overlay;
  const std::optional<ogp::OgpFaceModel> target = burst.target;
  const QRect square = burst.square;
  const QImage before = burst.before;
  ogp::OgpFaceFlyout* flyout = burst.flyout;
  QPointer<ogp::OgpFaceFlyout> alive(flyout);
  ogp::OgpReplacementFacePickTile* donor = flyout->donorGrid()->tiles().first();
  ASSERT_NO_FATAL_FAILURE(mmClick(donor));
  ogp::OgpFlyoutPillBar* ways = flyout->replaceControls()->pillBar();
  QTest::mouseClick(ways, Qt::LeftButton, {}, ways->optionRect(0).center());  // 智能替换
  ASSERT_TRUE(flyout->replaceControls()->identityCheck()->isChecked()) << "人脸一致性增强 is offered on";
  ASSERT_TRUE(flyout->confirmButton()->isEnabled());
  mmShot(top_, QStringLiteral("ogp_smart_3_flyout"));
  ASSERT_NO_FATAL_FAILURE(mmClick(flyout->confirmButton()));
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", kEngineMs));
  ASSERT_TRUE(awaitCondition(
      [&] {
        overlay = page->pane()->overlay();
        return overlay->inputs().replacedFaceIds.contains(target->id) &&
               overlay->toolbar()->countLabel()->text().contains(QStringLiteral("已换1人")) &&
               ViewUtilLoading::refCount() == 0;
      },
      "the replaced face counted", kEngineMs));
  // The preview shows her open eyes where the shut ones were.
  const QRect eyes(square.left() + square.width() / 6, square.top() + square.height() / 4, square.width() * 2 / 3,
                   square.height() / 4);
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QImage now = overlay->viewport()->grab().toImage();
        return now.size() == before.size() && meanChange(now, before, eyes) > 6.0;
      },
      "the open eyes on the preview", kEngineMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("ogp_smart_4_after_open_eyes"));
  const QImage after = overlay->viewport()->grab().toImage();
  std::cout << "[e2e made models] 智能替换: mean change " << meanChange(after, before, eyes) << " on the eyes, "
            << meanChange(after, before, QRect(4, 4, 60, 60)) << " in a corner (grey levels)" << std::endl;
  EXPECT_LT(meanChange(after, before, QRect(4, 4, 60, 60)), 1.0) << "the rest of the photo stays";
}

// A burst of three shots of sample1, the front woman's eyes shut on the
// first (painted flat with a lash line) and on the third (drawn from her
// own skin), at the photo's own 2.5 MP and enlarged to 24 MP, imported into
// one project: with 瑕疵高亮 on, 闭眼 marks her face on the shut-eyed shots
// of each size alone, and no face of the other shots, whose every eye reads
// open.
TEST_F(MadeModelsDay, ABurstMarksTheShutEyedShotAloneAtBothSizes) {
  QImage shot(QDir(madeDir()).filePath(QStringLiteral("photos/sample1.jpg")));
  ASSERT_FALSE(shot.isNull());
  shot = shot.convertToFormat(QImage::Format_RGB32);
  const QString folder = work_.filePath(QStringLiteral("burst_sizes"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // DSC_1xxx at 2.5 MP, DSC_2xxx at 24 MP; xxx1 and xxx3 are the shut-eyed shots.
  for (const int size : {1, 2}) {
    const double k = size == 1 ? 1.0 : 6000.0 / shot.width();
    const QImage frame = size == 1 ? shot : shot.scaledToWidth(6000, Qt::SmoothTransformation);
    QImage shut = frame;
    paintBurstSubjectEyesShut(shut, k);
    ASSERT_TRUE(shut.save(burstShotPath(folder, size, 1), "JPEG", 95));
    QImage drawn = frame;
    drawBurstSubjectEyesShutFromSkin(drawn, k);
    ASSERT_TRUE(drawn.save(burstShotPath(folder, size, 3), "JPEG", 95));
    ASSERT_TRUE(frame.save(burstShotPath(folder, size, 2), "JPEG", 95));
  }
  ogp::OgpProjectDetailPage* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(importBurstAndShowEachShot(folder, QStringLiteral("ogp_burst_1"), page));
  ogp::OgpProjectDetailController* c = page->controller();
  const auto faces = testing_support::awaitResult(c->loadAllFacesByImageId(), kEngineMs);
  for (int i = 0; i < c->images().size(); ++i) {
    const ogp::OgpImageModel& image = c->images()[i];
    const QString name = QFileInfo(image.path).fileName();
    const double k = name.startsWith(QStringLiteral("DSC_2")) ? 6000.0 / shot.width() : 1.0;
    const bool shutShot = name.endsWith(QStringLiteral("001.jpg")) || name.endsWith(QStringLiteral("003.jpg"));
    for (const ogp::OgpFaceModel& f : faces.value(image.id)) {
      const bool hers = QRectF(f.x, f.y, f.width, f.height).contains(QPointF(480, 456) * k);
      std::cout << "[e2e made models] " << name.toStdString() << (hers ? " her face" : " a face") << ": open "
                << f.minEyeOpenProb.value_or(-1) << (f.hasClosedEye ? " 闭眼" : "") << std::endl;
      EXPECT_EQ(f.hasClosedEye, shutShot && hers) << name.toStdString() << (hers ? " her face" : " another face");
      // Her cheek under black make-up is no reason to read either open eye shut.
      if (!shutShot) {
        EXPECT_GT(f.minEyeOpenProb.value_or(0), 0.5) << name.toStdString() << (hers ? " her" : " a") << " lesser eye";
      }
    }
  }
  for (int i = 0; i < c->images().size(); ++i) {
    const QString name = QFileInfo(c->images()[i].path).fileName();
    const QString shot = name.endsWith(QStringLiteral("003.jpg"))   ? QStringLiteral("_drawn_from_skin")
                         : name.endsWith(QStringLiteral("002.jpg")) ? QStringLiteral("_open")
                                                                    : QString();
    ASSERT_NO_FATAL_FAILURE(showShot(page, i, QStringLiteral("ogp_burst_2_marks_") + name.left(5) + shot));
  }
}

// A burst of three shots of sample1 whose front woman is out of focus on
// the middle one, at the photo's own 2.5 MP and enlarged to 24 MP, imported
// into one project through the page: the import keeps her blurred face,
// and with 瑕疵高亮 on 模糊 marks it on that shot of each size alone, no
// sharp face of any shot.
TEST_F(MadeModelsDay, ABurstMarksTheBlurredFaceAloneAtBothSizes) {
  QImage shot(QDir(madeDir()).filePath(QStringLiteral("photos/sample1.jpg")));
  ASSERT_FALSE(shot.isNull());
  shot = shot.convertToFormat(QImage::Format_RGB32);
  const QString folder = work_.filePath(QStringLiteral("burst_blur"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage blurred = shot;
  blurRegion(blurred, kSample1Face.adjusted(-2, -2, 2, 2), 2);
  for (const int size : {1, 2}) {
    const auto atSize = [&](const QImage& img) { return size == 1 ? img : img.scaledToWidth(6000, Qt::SmoothTransformation); };
    ASSERT_TRUE(atSize(shot).save(burstShotPath(folder, size, 1), "JPEG", 95));
    ASSERT_TRUE(atSize(blurred).save(burstShotPath(folder, size, 2), "JPEG", 95));
    // The third shot a little later: the camera moved by a few pixels.
    ASSERT_TRUE(atSize(shot.copy(-2, -1, shot.width(), shot.height())).save(burstShotPath(folder, size, 3), "JPEG", 95));
  }
  ogp::OgpProjectDetailPage* page = nullptr;
  ASSERT_NO_FATAL_FAILURE(importBurstAndShowEachShot(folder, QStringLiteral("ogp_blur_1"), page));
  ogp::OgpProjectDetailController* c = page->controller();
  const auto faces = testing_support::awaitResult(c->loadAllFacesByImageId(), kEngineMs);
  int hersSeen = 0;
  for (int i = 0; i < c->images().size(); ++i) {
    const ogp::OgpImageModel& image = c->images()[i];
    const QString name = QFileInfo(image.path).fileName();
    const double k = name.startsWith(QStringLiteral("DSC_2")) ? 6000.0 / shot.width() : 1.0;
    const bool blurredShot = name.endsWith(QStringLiteral("002.jpg"));
    bool herFace = false;
    for (const ogp::OgpFaceModel& f : faces.value(image.id)) {
      const bool hers = QRectF(f.x, f.y, f.width, f.height).contains(QPointF(480, 456) * k);
      herFace = herFace || hers;
      std::cout << "[e2e made models] " << name.toStdString() << (hers ? " her face" : " a face") << ": sharpness "
                << f.sharpness.value_or(-1) << (f.blurrierThanBurst ? " 模糊" : "") << std::endl;
      EXPECT_EQ(f.blurrierThanBurst, blurredShot && hers) << name.toStdString() << (hers ? " her face" : " another face");
      if (blurredShot && hers) {
        EXPECT_EQ(ogp::ogpPrimaryFaceMarkIssue(f), std::optional(ogp::OgpFaceMarkIssue::blurry)) << "模糊 shows on her box";
      }
    }
    EXPECT_TRUE(herFace) << name.toStdString() << ": her face was not kept";
    hersSeen += herFace ? 1 : 0;
  }
  EXPECT_EQ(hersSeen, 6);
  for (int i = 0; i < c->images().size(); ++i) {
    const QString name = QFileInfo(c->images()[i].path).fileName();
    if (!name.endsWith(QStringLiteral("002.jpg"))) continue;
    ASSERT_NO_FATAL_FAILURE(showShot(page, i, QStringLiteral("ogp_blur_2_marks_") + name.left(5)));
    // The overlay draws the faces it was given: hers among them, marked.
    const QList<ogp::OgpFaceModel> shown = page->pane()->overlay()->inputs().faces;
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const ogp::OgpFaceModel& f) { return f.blurrierThanBurst; }), 1)
        << name.toStdString();
  }
}

// The turned woman of sample4's burst, her eyes painted shut on the first
// shot, replaced from her second shot each way the flyout offers with the
// served models (智能替换, 直接替换 of the whole face and of the eyes only),
// each undone before the next: her far eye, zoomed in with the wheel, is
// pictured after each.
TEST_F(MadeModelsDay, ATurnedFacesFarEyeAfterEveryWay) {
  BurstFlyout burst;
  ASSERT_NO_FATAL_FAILURE(openBurstFlyoutOf(4, paintSample4EyesShut, QRectF(kSample4Face).center(), QStringLiteral("ogp_turned"), burst));
  ogp::OgpProjectDetailPage* page = burst.page;
  ogp::OgpProjectDetailController* c = page->controller();
  ogp::OgpFaceFlyout* flyout = burst.flyout;
  const qint64 her = burst.target.id;
  const QImage sample4(QDir(madeDir()).filePath(QStringLiteral("photos/sample4.jpg")));
  // Her far eye on the screen now, and a picture of it zoomed in.
  const auto shootFarEye = [&](const QString& name) {
    ogp::OgpImageFaceOverlay* overlay = page->pane()->overlay();
    const auto at = [&] {
      const auto& t = *overlay->viewportTransform();
      return t.toViewport(QRectF(kSample4FarEye).center() * (t.contentSize.width() / sample4.width())).toPoint();
    };
    if (e2e::xPointerAtPoint(overlay->viewport(), at(), false)) {
      (void)QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                          QStringLiteral("10"), QStringLiteral("--delay"),
                                                          QStringLiteral("60"), QStringLiteral("4")});
    }
    QTest::qWait(800);  // the zoom settles and the photo sharpens
    testing_support::processPendingEvents();
    const QImage now = overlay->viewport()->grab().toImage();
    const QPoint eye = at() * now.devicePixelRatio();
    testing_support::saveImageShot(now.copy(QRect(eye - QPoint(160, 100), QSize(320, 200))),
                                   QStringLiteral("made_models/") + name + QStringLiteral("_far_eye"));
    mmShot(top_, name);
    ASSERT_NO_FATAL_FAILURE(mmClick(overlay->toolbar()->fitButton()));
    QTest::qWait(300);
  };
  const auto closeFlyout = [&](ogp::OgpFaceFlyout* open) {
    QPointer<ogp::OgpFaceFlyout> alive(open);
    ASSERT_NO_FATAL_FAILURE(clickBesideFlyout());
    ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", kStepMs));
  };
  ASSERT_NO_FATAL_FAILURE(closeFlyout(flyout));
  flyout = nullptr;
  ASSERT_NO_FATAL_FAILURE(shootFarEye(QStringLiteral("ogp_turned_2_painted_shut")));
  struct Way {
    const char* name;
    int pill;  // 0 智能替换, 1 直接替换
    bool eyesOnly;
  };
  for (const Way way : {Way{"smart", 0, false}, Way{"direct_whole_face", 1, false}, Way{"direct_eyes_only", 1, true}}) {
    SCOPED_TRACE(way.name);
    if (!flyout || !flyout->isVisible()) {
      ogp::OgpImageFaceOverlay* overlay = page->pane()->overlay();
      QTest::mouseClick(overlay->viewport(), Qt::LeftButton, Qt::NoModifier,
                        overlay->faceSquareInViewport(burst.target)->toAlignedRect().center());
      flyout = awaitChild<ogp::OgpFaceFlyout>(top_, {}, kStepMs);
      ASSERT_NE(flyout, nullptr);
      ASSERT_TRUE(awaitCondition([&] { return flyout->isVisible() && !flyout->donorGrid()->tiles().isEmpty(); },
                                 "her face from the other shots", kStepMs));
    }
    QPointer<ogp::OgpFaceFlyout> alive(flyout);
    ASSERT_NO_FATAL_FAILURE(mmClick(flyout->donorGrid()->tiles().first()));
    ogp::OgpFaceReplaceControls* controls = flyout->replaceControls();
    QTest::mouseClick(controls->pillBar(), Qt::LeftButton, {}, controls->pillBar()->optionRect(way.pill).center());
    if (way.pill == 1) {
      QRadioButton* radio = way.eyesOnly ? controls->eyesOnlyRadio() : controls->fullFaceRadio();
      ASSERT_TRUE(awaitCondition([&] { return radio->isVisible(); }, "the way's radio", kStepMs));
      ASSERT_NO_FATAL_FAILURE(mmClick(radio));
      ASSERT_TRUE(radio->isChecked());
    }
    ASSERT_TRUE(flyout->confirmButton()->isEnabled());
    mmShot(top_, QStringLiteral("ogp_turned_3_flyout_") + QString::fromLatin1(way.name));
    ASSERT_NO_FATAL_FAILURE(mmClick(flyout->confirmButton()));
    ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", kEngineMs));
    ASSERT_TRUE(awaitCondition(
        [&] {
          ogp::OgpImageFaceOverlay* overlay = page->pane()->overlay();
          return overlay->inputs().replacedFaceIds.contains(her) && overlay->photoLayerReady() &&
                 ViewUtilLoading::refCount() == 0;
        },
        "her face replaced", kEngineMs));
    QTest::qWait(400);
    ASSERT_NO_FATAL_FAILURE(shootFarEye(QStringLiteral("ogp_turned_4_after_") + QString::fromLatin1(way.name)));
    ASSERT_TRUE(c->canUndo());
    ASSERT_NO_FATAL_FAILURE(mmClick(page->pane()->overlay()->toolbar()->undoButton()));
    ASSERT_TRUE(awaitCondition(
        [&] {
          ogp::OgpImageFaceOverlay* overlay = page->pane()->overlay();
          return !overlay->inputs().replacedFaceIds.contains(her) && overlay->photoLayerReady() &&
                 ViewUtilLoading::refCount() == 0;
        },
        "the replacement undone", kEngineMs));
    flyout = nullptr;
  }
}

// With the served expression set, which gives every face back unchanged,
// 一键合成最佳's dialog says before its start that 人脸一致性增强, the
// expression sliders and 允许自动编辑人脸 cannot change a face, and locks them.
TEST_F(MadeModelsDay, TheOneClickDialogSaysTheServedExpressionModelCannotChangeAFace) {
  BurstFlyout burst;
  ASSERT_NO_FATAL_FAILURE(openBurstFlyout(QStringLiteral("ogp_one_click"), burst));
  ogp::OgpProjectDetailController* c = burst.page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->expressionModelKeepsPixels().has_value(); }, "the engine's answer",
                             kEngineMs));
  ASSERT_EQ(c->expressionModelKeepsPixels(), std::optional<bool>(true)) << "the served set gives faces back";
  QPointer<ogp::OgpFaceFlyout> alive(burst.flyout);
  ASSERT_NO_FATAL_FAILURE(clickBesideFlyout());
  ASSERT_TRUE(awaitCondition([&] { return !alive || !alive->isVisible(); }, "flyout closed", kStepMs));
  ASSERT_NO_FATAL_FAILURE(mmClick(burst.page->autoBestButton()));
  auto* dialog = awaitChild<ogp::OgpAutoBestDialog>(top_, {}, kStepMs);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return dialog->isVisible() && dialog->sliderLockReason()->isVisible(); },
                             "the dialog with its reason", kStepMs));
  EXPECT_FALSE(dialog->identityBox()->isEnabled());
  EXPECT_FALSE(dialog->autoEditBox()->isEnabled());
  EXPECT_TRUE(dialog->autoEditReason()->isVisible());
  for (int i = 0; dialog->slider(i); ++i) std::cout << "[e2e made models] slider " << i << (dialog->slider(i)->isEnabledSlider() ? " enabled" : " locked") << std::endl;
  std::cout << "[e2e made models] one-click reasons: " << dialog->sliderLockReason()->text().toStdString() << " / "
            << dialog->autoEditReason()->text().toStdString() << std::endl;
  QTest::qWait(300);  // the tiles decode
  mmShot(top_, QStringLiteral("ogp_one_click_2_dialog_says_the_model_cannot"));
  ASSERT_NO_FATAL_FAILURE(mmClick(dialog->cancelButton()));
}

// The expression set the stand-in serves gives every face back unchanged:
// her face's flyout says so under 表情跟随, 眼部增强 and 唇部增强 and over the
// expression sliders, which it disables (a tap on one tells why), and it
// offers no 确定 for an expression edit that would change nothing.
TEST_F(MadeModelsDay, TheFlyoutSaysTheServedExpressionModelCannotChangeAFace) {
  BurstFlyout burst;
  ASSERT_NO_FATAL_FAILURE(openBurstFlyout(QStringLiteral("ogp_expr"), burst));
  ogp::OgpFaceFlyout* flyout = burst.flyout;
  ogp::OgpProjectDetailController* c = burst.page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->expressionModelKeepsPixels().has_value(); }, "the engine's answer",
                             kEngineMs));
  ASSERT_EQ(c->expressionModelKeepsPixels(), std::optional<bool>(true)) << "the served set gives faces back";
  ASSERT_NO_FATAL_FAILURE(mmClick(flyout->donorGrid()->tiles().first()));
  ogp::OgpFaceReplaceControls* controls = flyout->replaceControls();
  QTest::mouseClick(controls->pillBar(), Qt::LeftButton, {}, controls->pillBar()->optionRect(0).center());  // 智能替换
  // 人脸一致性增强 works on the expression model's result: it is locked with the weights.
  EXPECT_FALSE(controls->identityCheck()->isEnabled());
  ASSERT_TRUE(awaitCondition([&] { return controls->modelLockReason()->isVisible(); }, "the reason", kStepMs));
  EXPECT_TRUE(controls->modelLockReason()->text().contains(QStringLiteral("人脸一致性增强")));
  for (CustomSlider* s : {controls->followSlider(), controls->eyeSlider(), controls->lipSlider()})
    EXPECT_FALSE(s->isEnabledSlider()) << s->objectName().toStdString();
  EXPECT_TRUE(flyout->confirmButton()->isEnabled()) << "the replacement itself still changes the face";
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("ogp_expr_3_smart_replace_says_why"));
  ASSERT_NO_FATAL_FAILURE(mmClick(controls->followSlider()->track()));
  ASSERT_TRUE(awaitCondition(
      [&] {
        return testing_support::shownInfoBarTexts(flyout, InfoBarSeverity::information)
            .join(QString())
            .contains(QStringLiteral("表情模型无法改变表情"));
      },
      "the hint of the tapped slider", kStepMs));
  mmShot(top_, QStringLiteral("ogp_expr_4_locked_slider_tapped"));

  QTest::mouseClick(flyout->expressionPills(), Qt::LeftButton, {}, flyout->expressionPills()->optionRect(1).center());
  ogp::OgpExpressionEditSliders* sliders = flyout->expressionSliders();
  ASSERT_TRUE(awaitCondition(
      [&] {
        return sliders->reasonLabel()->isVisible() && flyout->expressionPreview() &&
               !flyout->expressionPreview()->isLoading() && !flyout->expressionPreview()->shownImage().isNull();
      },
      "the editor with its reason", kEngineMs));
  EXPECT_FALSE(sliders->sliderFor(QStringLiteral("smile"))->isEnabledSlider());
  EXPECT_FALSE(flyout->confirmButton()->isEnabled());
  // The tapped slider's hint has gone: the editor says why on its own.
  (void)awaitCondition([&] { return testing_support::shownInfoBarTexts(flyout, InfoBarSeverity::information).isEmpty(); },
                       "the hint gone", kStepMs);
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("ogp_expr_5_expression_edit_says_why"));
  EXPECT_FALSE(c->canUndo());
}

TEST_F(MadeModelsDay, ASlimFaceRetouchMovesOnlyTheLowerHalfOfARealFace) {
  const QString folder = photoFolder(QStringLiteral("retouch"), {1});
  ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("人像初修")));
  ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("pr"), QStringLiteral("prProjectNameField")));
  auto* page = awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("prUploadPlaceholder")), folder, QStringLiteral("pr_1")));
  PrProjectSession* session = page->session();
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == 1; }, "photo",
                             kStepMs));
  PrPreviewProtocol& preview = page->preview()->protocol();
  ASSERT_TRUE(awaitCondition(
      [&] {
        return session->xmpLoaded() && preview.imagePath() && !preview.loading() && !preview.previewInFlight() &&
               ViewUtilLoading::refCount() == 0;
      },
      "original shown", kEngineMs));
  mmShot(top_, QStringLiteral("pr_2_original"));

  // "瘦脸" dragged to its end on the portrait panel.
  auto* panel = qobject_cast<PrPortraitPanel*>(page->panelWidget(PrPanel::Portrait));
  ASSERT_NE(panel, nullptr);
  const QString face = QStringLiteral("face");
  if (!panel->slider(face, QStringLiteral("瘦脸"))) {
    ASSERT_NO_FATAL_FAILURE(mmClick(panel->header(face)));
  }
  CustomSlider* slim = panel->slider(face, QStringLiteral("瘦脸"));
  ASSERT_NE(slim, nullptr);
  panel->scrollArea()->ensureWidgetVisible(slim);
  testing_support::processPendingEvents();
  auto* track = reinterpret_cast<QWidget*>(slim->track());
  QWindow* window = track->window()->windowHandle();
  const int y = track->height() / 2;
  QTest::mousePress(window, Qt::LeftButton, {}, track->mapTo(track->window(), QPoint(4, y)));
  for (int x = 30; x <= track->width() - 4; x += 30) QTest::mouseMove(window, track->mapTo(track->window(), QPoint(x, y)));
  QTest::mouseRelease(window, Qt::LeftButton, {}, track->mapTo(track->window(), QPoint(track->width() - 4, y)));
  EXPECT_GT(session->currentState().faceSlimmingDegree(), 0.5);
  ASSERT_TRUE(awaitCondition([&] { return !preview.previewInFlight() && !preview.previewImage().isNull(); },
                             "slimmed preview", kEngineMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("pr_3_slimmed"));

  // The rendered difference on the upright face, in the preview's pixels:
  // nothing moves above the eyes, the jaw below the mouth does.
  const QImage slimmed = preview.previewImage().convertToFormat(QImage::Format_RGB32);
  QImage original(*preview.imagePath());
  ASSERT_FALSE(original.isNull());
  const double k = double(slimmed.width()) / original.width();
  original = original.scaled(slimmed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
  const auto rows = [&](int from, int to) {
    return QRect(int(kSample1Face.left() * k), int(from * k), int(kSample1Face.width() * k), int((to - from) * k));
  };
  const double above = meanChange(original, slimmed, rows(kSample1Face.top() - 40, kSample1Eyes - 15));
  const double below = meanChange(original, slimmed, rows(kSample1Mouth, kSample1Face.bottom() + 20));
  testing_support::saveImageShot(slimmed, QStringLiteral("made_models/pr_4_slimmed_render"));
  std::cout << "[e2e made models] slim face: mean change " << above << " above the eyes, " << below
            << " below the mouth (grey levels)" << std::endl;
  EXPECT_LT(above, 1.0);
  EXPECT_GT(below, 3 * std::max(above, 0.3));
}

TEST_F(MadeModelsDay, FaceRestorationChangesTheFacesOfAGroupPhoto) {
  const QString folder = photoFolder(QStringLiteral("restore"), {3});
  ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("人脸超清")));
  auto* page = awaitChild<FaceRestorationPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !page->modelCheckRunning(); }, "model check", kStepMs));
  ASSERT_NO_FATAL_FAILURE(downloadModels(page, [&] { return page->modelsReady(); }));
  ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("faceRestorationAddTile")), folder, QStringLiteral("fr_1")));
  ASSERT_TRUE(awaitCondition([&] { return !page->preview().isNull() && !page->previewLoading(); }, "restored preview",
                             kEngineMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("fr_2_restored"));
  QTest::mousePress(page->compareButton(), Qt::LeftButton);
  mmShot(top_, QStringLiteral("fr_3_holding_source"));
  QTest::mouseRelease(page->compareButton(), Qt::LeftButton);

  // The faces of sample3 change; a corner far from them barely does.
  const QImage restored = page->preview().convertToFormat(QImage::Format_RGB32);
  QImage source(QDir(folder).filePath(QStringLiteral("sample3.jpg")));
  ASSERT_FALSE(source.isNull());
  source = source.scaled(restored.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_RGB32);
  const double k = double(restored.width()) / 1920;
  const QRect face(int(1063 * k), int(262 * k), int(242 * k), int(242 * k));
  const double onFace = meanChange(source, restored, face);
  const double corner = meanChange(source, restored, QRect(0, 0, int(200 * k), int(200 * k)));
  std::cout << "[e2e made models] restoration: mean change " << onFace << " on a face, " << corner
            << " in a corner (grey levels)" << std::endl;
  EXPECT_GT(onFace, 1.0);
  EXPECT_GT(onFace, 4 * corner);
}

TEST_F(MadeModelsDay, MattingCutsARealGroupOutOfItsRoom) {
  const QString folder = photoFolder(QStringLiteral("matting"), {6});
  ASSERT_NO_FATAL_FAILURE(logInAndOpen(QStringLiteral("人像抠图")));
  ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("pm")));
  auto* page = awaitChild<PmProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs));
  ASSERT_NO_FATAL_FAILURE(downloadModels(page, [&] { return c->modelsReady(); }));
  ASSERT_NO_FATAL_FAILURE(importFolder(shownChild(page, QStringLiteral("pmEmptyAddArea")), folder, QStringLiteral("pm_1")));
  ASSERT_TRUE(awaitCondition([&] { return c->images().size() == 1 && c->currentPreview() && !c->previewLoading(); },
                             "cut-out", kEngineMs));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay gone", kStepMs));
  testing_support::processPendingEvents();
  mmShot(top_, QStringLiteral("pm_2_cut_out"));

  // The four faces of sample6 are kept, the room's top corners are not.
  const PmCachedPreview* cut = c->currentPreview();
  const double k = double(cut->width) / 1920;
  const auto alphaAt = [&](int x, int y) {
    return int(uchar(cut->rgba[(qsizetype(int(y * k)) * cut->width + int(x * k)) * 4 + 3]));
  };
  for (const QPoint face : {QPoint(354, 646), QPoint(1267, 462), QPoint(1593, 432), QPoint(782, 498)}) {
    EXPECT_GT(alphaAt(face.x(), face.y()), 200) << "face at " << face.x() << "," << face.y();
  }
  EXPECT_LT(alphaAt(20, 20), 60);
  EXPECT_LT(alphaAt(1900, 20), 60);
}

}  // namespace
}  // namespace zv
