// Renders each component in its main states to PNG files under the test
// folder for a look by eye, and checks the few colours the look depends on.
#include <gtest/gtest.h>
#include "widget_probe.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QUrl>
#include <QTest>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/app_controller/app_controller.h"
#include "page/component/window/window_manager.h"
#include "iconfont/icon_font.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/promo/official_site_redirect_dialog.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/flat_triple_switch.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "page/component/promo/staff_avatar.h"
#include "page/component/promo/title_promos.h"
#include "page/component/slider/slider_builders.h"
#include "page/component/viewport/zoomable_viewport.h"

namespace zv {

namespace {

// Returns the image that was saved, so a case can check pixels in the very picture kept for the
// eye.
QImage saveGalleryShot(QWidget* w, const QString& name, const QRect& area = QRect()) {
  return testing_support::saveScreenshot(w, QStringLiteral("gallery/") + name, area);
}

// Has no parent, so the caller owns it; the cases here hold it in a unique_ptr, which also
// destroys the components parented to it.
QWidget* darkPanel(QSize size) {
  auto* w = new QWidget;
  w->resize(size);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, theme::kWindowBackground);
  w->setPalette(pal);
  return w;
}

}  // namespace

TEST(Gallery, TitleBarAndWindowButtons) {
  std::unique_ptr<QWidget> window(darkPanel({900, 44}));
  auto* logo = new QLabel(QStringLiteral("  卓维克-AI实验室"));
  logo->setFont(theme::font(14));
  logo->setStyleSheet(QStringLiteral("color:white;"));
  auto* trailing = new QWidget;
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 8, 0);
  row->addWidget(new NavHotBadge);
  row->addWidget(makeTitleAlbumPromo());
  row->addWidget(makeTitleServicePromo());
  row->addWidget(new IconFont(IconNames::bangzhuzhongxin, QStringLiteral("#CCCCCC"), 20));
  row->addWidget(new StaffAvatar(QStringLiteral("default_"), QStringLiteral("王")));
  auto* bar = new TitleBar(logo, trailing, true, {}, window.get());
  // The panel has no layout, so the bar is sized by hand to cover its full 900 by 44 pixels.
  bar->resize(900, 44);
  window->show();
  QCoreApplication::processEvents();
  const QImage img = saveGalleryShot(bar, QStringLiteral("title_bar"));
  // A point near the top edge, between the logo text on the left and the promos on the right,
  // where only the background should show.
  EXPECT_EQ(img.pixelColor(300, 2), theme::kTitleBarBackground);
}

TEST(Gallery, InfoBarsAndLoadingOverlay) {
  std::unique_ptr<QWidget> window(darkPanel({800, 500}));
  window->show();
  AppController shell(AppControllerServices{});
  // The bars below name no context, so they go to the bound window. appOverlayContext yields it
  // only while an AppController is current and the window is visible; otherwise showInfoBar
  // returns null, and the loop uses the bar without checking.
  WindowManager::instance().bind(window.get());
  const InfoBarSeverity all[] = {InfoBarSeverity::information, InfoBarSeverity::success, InfoBarSeverity::warning,
                                 InfoBarSeverity::error};
  int i = 0;
  for (InfoBarSeverity s : all) {
    // The counter is raised inside the text, so the bars read 12, 24, 36 and 48, and the same i
    // then numbers the pictures 1 to 4. The 30 seconds keep a bar from closing by itself during
    // the waits below.
    InfoBarEntry* bar = ViewUtil::showInfoBar(
        {.content = QStringLiteral("导出完成\n共 %1 张照片已保存到桌面").arg(++i * 12), .severity = s, .seconds = 30});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isHiddenState(); }, 3000));
    // The bar floats over the window and fades in; grab that part of the
    // window until the card is drawn in full.
    const auto cardDrawn = [&] {
      const QImage card = window->grab(bar->geometry()).toImage();
      // Compares a spot near the card's top right, away from the text. While the bar is still
      // fading in, the window shows through and the colour differs; rgb() leaves alpha out of the
      // comparison.
      return card.pixelColor(card.width() - 60, 14).rgb() == theme::kCardBackground.rgb();
    };
    EXPECT_TRUE(testing_support::awaitCondition(cardDrawn, "the info bar's card is drawn"));
    saveGalleryShot(window.get(), QStringLiteral("info_bar_%1").arg(i), bar->geometry());
    // Closed by hand, as its 30 seconds would otherwise run on into the next bar's picture.
    bar->close();
  }
  auto progress = ViewUtil::showLoadingWithProgressBar(QStringLiteral("正在导入"));
  // Gives the text "正在导入 37/120" and a bar filled to about 0.31.
  progress(37, 120);
  // The 80 % black barrier covers the window.
  EXPECT_TRUE(testing_support::awaitCondition(
      [&] { return window->grab().toImage().pixelColor(5, 5).red() < 12; }, "the loading barrier is drawn"));
  saveGalleryShot(window.get(), QStringLiteral("loading_overlay"));
  // The count lives for the whole process, so the reference taken by showLoadingWithProgressBar
  // must go back before the next case; releaseAll also removes the overlay while its window still
  // exists.
  ViewUtilLoading::releaseAll();
}

TEST(Gallery, DialogsAndProgressCards) {
  std::unique_ptr<QWidget> window(darkPanel({900, 600}));
  window->show();
  showConfirmDialog(window.get(), {}, QStringLiteral("确定删除该项目吗？"),
                    {.content = QStringLiteral("删除后项目中的照片记录将无法恢复，原图不受影响。")});
  QCoreApplication::processEvents();
  saveGalleryShot(window.get(), QStringLiteral("confirm_dialog"));
  // Popped before the next dialog opens, so that first() below finds the new route and not this
  // one.
  DialogRoute::openRoutes(window.get()).first()->pop();
  QCoreApplication::processEvents();
  auto* body = new QLabel(QStringLiteral("对话框内容"));
  // The label stands for a dialog's content; its fixed size gives the frame something definite to
  // wrap.
  body->setFixedSize(420, 200);
  body->setAlignment(Qt::AlignCenter);
  body->setStyleSheet(QStringLiteral("color:white;"));
  showMyDialog(window.get(), [&](DialogRoute*) {
    return new CommonDialog({.title = QStringLiteral("导出设置"), .border = true}, body);
  });
  QCoreApplication::processEvents();
  saveGalleryShot(window.get(), QStringLiteral("common_dialog"));
  DialogRoute::openRoutes(window.get()).first()->pop();
  // Text and fraction are separate inputs that nothing here ties together, so 0.42 and "42/100"
  // are kept in step by hand. Both progress dialogs are windows of their own on the stack and need
  // no route to be popped.
  BearProgressDialog running({.progress = 0.42, .message = QStringLiteral("正在分析人脸 42/100")},
                             {BearProgressDialog::cancelButton({})});
  running.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&running));
  saveGalleryShot(&running, QStringLiteral("bear_progress_running"));
  BearProgressDialog finished({.progress = 1.0, .message = QStringLiteral("导出完成")},
                              {BearProgressDialog::dismissButton({}, QStringLiteral("关闭"))});
  finished.show();
  saveGalleryShot(&finished, QStringLiteral("bear_progress_done"));
}

TEST(Gallery, SlidersSwitchIconsDropAndViewport) {
  std::unique_ptr<QWidget> panel(darkPanel({300, 260}));
  auto* column = new QVBoxLayout(panel.get());
  column->addWidget(buildParameterSlider(QStringLiteral("磨皮"), [](double) {}, {}, 0.35));
  auto* help = sliderHelpIcon(QStringLiteral("数值越大，肤质越平滑"));
  CustomSliderConfig withHelp{.label = QStringLiteral("美白"), .help = help, .value = 0.6,
                              .onChanged = [](double) {}};
  column->addWidget(new CustomSlider(withHelp));
  // A negative value, which the one-sided sliders above do not show; the gradient slider below
  // covers the positive side.
  column->addWidget(buildBidirectionalSlider(false, QStringLiteral("曝光"), [](double) {}, {}, -0.4));
  column->addWidget(buildGradientBidirectionalSlider(false, {QColor(0x3C, 0x7D, 0xFF), QColor(0xFF, 0xD2, 0x3C)},
                                                     QStringLiteral("色温"), [](double) {}, {}, 0.2));
  column->addWidget(buildParameterSlider(QStringLiteral("锁定"), {}, {}, 0.5, std::nullopt, true));
  column->addWidget(flatTripleSwitch({QStringLiteral("默认"), QStringLiteral("左起"), QStringLiteral("右起")}, {}, 1));
  panel->show();
  saveGalleryShot(panel.get(), QStringLiteral("sliders_and_switch"));

  // The first term multiplies out to 0, leaving a width of 10 * 36 = 360. With a height of 216 the
  // panel has 60 cells of 36 pixels, so icons past the sixtieth would fall below its edge.
  std::unique_ptr<QWidget> icons(darkPanel({58 * 6 / 2 * 0 + 10 * 36, 6 * 36}));
  for (int i = 0; i < kIconCount; ++i) {
    // The cast from a plain index relies on the IconNames values running from 0 without gaps.
    auto* icon = new IconFont(IconNames(i), {}, 28, icons.get());
    // Ten icons to a row, each 28-pixel icon centred in its cell by the 4-pixel offset. Icon 13
    // lands in column 3, row 1, at (112, 40).
    icon->move(4 + (i % 10) * 36, 4 + (i / 10) * 36);
  }
  icons->show();
  saveGalleryShot(icons.get(), QStringLiteral("icon_set"));

  std::unique_ptr<QWidget> drop(darkPanel({400, 200}));
  auto* target = new DesktopImageDropTarget(new QLabel(QStringLiteral("拖入照片或文件夹")),
                                            [](const QStringList&) { return QtFuture::makeReadyFuture(); },
                                            std::nullopt, drop.get());
  target->resize(400, 200);
  drop->show();
  // The drag event keeps only a pointer to this object, so it has to outlive the event.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the highlight can be grabbed straight away. No drop
  // follows: the picture shows the hovering state.
  QCoreApplication::sendEvent(target, &enter);
  const QImage highlighted = saveGalleryShot(drop.get(), QStringLiteral("drop_target_dragging"));
  // The left edge at half height, so the sample falls on the border and not on the label.
  EXPECT_EQ(highlighted.pixelColor(0, 100).rgb(), theme::kDropBlue.rgb());  // the 2-pixel border

  QImage photo(1200, 800, QImage::Format_RGB32);
  // Red grows to the right and green downwards, so a flipped or shifted picture is easy to spot.
  // The centre pixel (600, 400) comes out as 127, 127, 128.
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x * 255 / 1200, y * 255 / 800, 128));
  ZoomableViewport view;
  view.resize(600, 400);
  view.setImage(photo, QStringLiteral("gallery"));
  // Told the photo's own size, while the widget is resized to the view. Both are 3:2, so the whole
  // photo can fit at half scale without bars at the sides.
  auto* overlay = new AddFaceRegionOverlay(1200, 800, std::nullopt, {}, {}, &view);
  overlay->resize(600, 400);
  view.show();
  // Drags from (200, 120) to (320, 260) in overlay coordinates, a region of 120 by 140 pixels. The
  // picture is taken before the release, so it shows the region while it is still being drawn.
  QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(200, 120));
  QTest::mouseMove(overlay, QPoint(260, 180));
  QTest::mouseMove(overlay, QPoint(320, 260));
  saveGalleryShot(&view, QStringLiteral("viewport_add_face"));
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(320, 260));
}

TEST(Gallery, NavigationRailAndRemotePickDialog) {
  std::unique_ptr<QWidget> window(darkPanel({900, 720}));
  auto* row = new QHBoxLayout(window.get());
  row->setContentsMargins(0, 0, 0, 0);
  auto* pane = new CustomAppNavPane(new QWidget);
  row->addWidget(pane);
  // Builds one rail entry and leaves fields not named here at their defaults. The label arrives as
  // a narrow literal holding Chinese text, hence fromUtf8.
  auto entry = [](IconNames normal, IconNames selected, const char* label, bool isSelected, bool hot = false) {
    NavRailEntry e;
    e.iconFontUnselected = normal;
    e.iconFontSelected = selected;
    e.label = QString::fromUtf8(label);
    e.selected = isSelected;
    e.showHotBadge = hot;
    return e;
  };
  // One selected entry, one plain and one with the hot badge, with a divider after the first, so a
  // single picture shows these states together.
  pane->setEntries({entry(IconNames::kuaisuxuanpian, IconNames::kuaisuxuanpian_2, "选片交付", true),
                    NavRailEntry::makeDivider(),
                    entry(IconNames::renlianfenpian, IconNames::a_renlianfenpian_2, "人脸分片", false),
                    entry(IconNames::hezhaohuanlian, IconNames::hezhaohuanlian_2, "最佳合照", false, true)});
  window->show();
  QCoreApplication::processEvents();
  // Cropped to the rail's top left part, so green elsewhere in the window cannot satisfy the
  // search below.
  const QImage rail = saveGalleryShot(window.get(), QStringLiteral("navigation_rail"), QRect(0, 0, 88, 260));
  // The selected label is drawn in the accent green.
  bool green = false;
  // Both loops stop at the first exact match. Smoothed glyph edges blend with the background, so
  // the match has to come from a fully covered pixel inside a stroke.
  for (int y = 0; y < rail.height() && !green; ++y)
    for (int x = 0; x < rail.width() && !green; ++x) green = rail.pixelColor(x, y) == QColor(0x00, 0xE6, 0x4B);
  EXPECT_TRUE(green);

  showMyDialog(window.get(), [](DialogRoute*) { return new OfficialSiteRedirectDialog; });
  QCoreApplication::processEvents();
  const QImage dialog = saveGalleryShot(window.get(), QStringLiteral("remote_pick_dialog"));
  // The dialog body's margin, left of the carousel.
  auto* shown = window->findChild<OfficialSiteRedirectDialog*>();
  // Stops the case here, because the lines below dereference the dialog.
  ASSERT_NE(shown, nullptr);
  // The picture covers the whole window, so the surface's corner is mapped into window coordinates
  // before pixels are looked up.
  const QRect box(shown->surface()->mapTo(window.get(), QPoint(0, 0)), shown->surface()->size());
  EXPECT_LE(box.width(), 800);
  // Samples 12 pixels in from the left edge at half height.
  EXPECT_EQ(dialog.pixelColor(box.left() + 12, box.center().y()), QColor(0x18, 0x18, 0x1A)) << "dialog body colour";
  DialogRoute::openRoutes(window.get()).first()->pop();
}

}  // namespace zv
