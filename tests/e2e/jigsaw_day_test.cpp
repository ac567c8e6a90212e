// A photographer's jigsaws on the real program and engine: from "其他工具"
// four 24-megapixel photos become a 2 × 2 grid (one swapped, one panned), a
// vertical long strip, an SVG jigsaw from the service's catalogue and a PSD
// jigsaw from an imported template; each export is read back by identify.
// Every preview leaves a screenshot in screenshots/jigsaw.
#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "info_bar_texts.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"
#include "page/tools/jigsaw/jigsaw_preview.h"
#include "page/tools/jigsaw/jigsaw_template_panels.h"
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"
#include "page/tools/tools_pane.h"
#include "psd_test_fixtures.hpp"
#include "real_size_photo_files.h"
#include "tool_output.h"

#include <QFileInfo>
#include <QImage>

namespace zv {
namespace {

using namespace e2e::walk_names;
using jigsaw::JigsawPreview;
using jigsaw::JigsawToolController;
using jigsaw::JigsawToolDialog;
using testing_support::measureEventLoopGap;
using testing_support::toolOutput;

void shootJigsaw(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("jigsaw/") + name); }

// A PSD of 1600 × 1000 with two photo layers over a background.
bool writeJigsawTemplatePsd(const QString& path) {
  namespace pt = zv::psd::testing;
  auto back = pt::solid_layer("背景", 0, 0, 1600, 1000, 230, 220, 200);
  auto first = pt::solid_layer("照片1", 100, 100, 600, 800, 0, 0, 0);
  auto second = pt::solid_layer("照片2", 900, 100, 600, 800, 0, 0, 0);
  for (auto* l : {&back, &first, &second}) l->clipping = 0;
  pt::TestDocument d;
  d.width = 1600;
  d.height = 1000;
  d.layers = pt::layer_section({back, first, second}).b;
  const auto bytes = pt::psd_bytes(d);
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())) == qsizetype(bytes.size());
}

// Answers the next open picker with [file], typed into its name box.
void answerNextOpenPicker(const QString& file) {
  e2e::answerNextPicker([file](QFileDialog* picker) {
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    name->setText(file);
    static_cast<QDialog*>(picker)->accept();
    return true;
  });
}

QString identified(const QString& path) {
  return toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path});
}

class JigsawDay : public e2e::DayWalk {
 protected:
  JigsawDay() : DayWalk(QStringLiteral("zv_jigsaw_day")) {}

  // Drags on the preview through [points] with the left button.
  static void dragOn(QWidget* w, const QList<QPointF>& points) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, points.first().toPoint());
    for (qsizetype i = 1; i < points.size(); ++i) {
      QTest::mouseMove(w, points[i].toPoint());
      QCoreApplication::processEvents();
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, points.last().toPoint());
  }

  // Saves under [name] in [folder] through the export button. The event
  // loop is measured up to the save picker's answer (drawing, encoding and
  // the picker's own opening) and from there to the dialog's result; the
  // second span holds no picker and must not freeze.
  void exportAs(JigsawToolDialog* dialog, const QString& folder, const QString& name, const char* what) {
    JigsawToolController* c = dialog->controller();
    bool answered = false;
    e2e::answerNextSavePicker(folder, name, [&answered](QFileDialog*) { answered = true; });
    const auto toPicker = measureEventLoopGap([&] { clickCentre(dialog->exportButton()); }, [&] { return answered; }, 180000);
    ASSERT_TRUE(toPicker.finished) << what;
    const auto toResult = measureEventLoopGap(
        [] {}, [&] { return c->exportStatus == 0 && QFileInfo::exists(QDir(folder).filePath(name)); }, 180000);
    ASSERT_TRUE(toResult.finished) << what;
    std::printf("[jigsaw day] %s export up to the save picker's answer: longest event-loop gap %lld ms (interface "
                "thread busy %lld ms of it)\n",
                what, static_cast<long long>(toPicker.longestGapMs), static_cast<long long>(toPicker.busiestGapMs));
    std::printf("[jigsaw day] %s export after the save picker: longest event-loop gap %lld ms (interface thread busy "
                "%lld ms of it)\n",
                what, static_cast<long long>(toResult.longestGapMs), static_cast<long long>(toResult.busiestGapMs));
    // The wall-clock gaps hold the picker's closing repaint and, on a shared
    // machine, time spent waiting for a processor: they are printed, and the
    // walk fails on the interface thread's own work alone. Up to the answer
    // that work holds the toolkit's own picker being built, so only after it
    // is it held to a turn's budget.
    zv::testing_support::expectNoFreeze("jigsaw day", what, toResult);
    EXPECT_TRUE(awaitCondition(
        [&] { return testing_support::shownInfoBarTexts(dialog, InfoBarSeverity::success).contains(QStringLiteral("导出成功")); },
        "导出成功", kStepMs));
  }

  // The selector's button of template [id] once it is listed, or null.
  static jigsaw::JigsawTemplateButton* templateButton(JigsawToolDialog* dialog, const QString& id) {
    jigsaw::JigsawTemplateButton* found = nullptr;
    const bool listed = awaitCondition(
        [&] {
          for (auto* b : dialog->templateSelector()->buttons())
            if (b->jigsawTemplate().id == id) found = b;
          return found != nullptr;
        },
        "a template's button", kStepMs);
    return listed ? found : nullptr;
  }

  bool settled(JigsawToolDialog* dialog) {
    JigsawPreview* p = dialog->preview();
    return awaitCondition([p] { return p->settled() && !p->scene().canvas.isEmpty(); }, "the preview's pictures", 60000);
  }
};

TEST_F(JigsawDay, GridStripSvgAndPsdJigsawsFromTheToolsPane) {
  const QString photos = work_.filePath(QStringLiteral("photos"));
  const QString out = work_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(photos));
  ASSERT_TRUE(QDir().mkpath(out));
  QStringList files;
  for (int i = 0; i < 4; ++i) {
    files << photos + QStringLiteral("/婚礼_%1.jpg").arg(i + 1);
    ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(i * 80), files.back(), 92));
  }
  const QString psd = photos + QStringLiteral("/双人模板.psd");
  ASSERT_TRUE(writeJigsawTemplatePsd(psd));

  // Each export shows its folder; on the test display that must not start
  // a browser beside the walk.
  qputenv("BROWSER", "true");
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  QWidget* toolsEntry = nullptr;
  for (int i = 0; shell->railButton(i); ++i)
    if (shell->railButton(i)->label() == QStringLiteral("其他工具")) toolsEntry = shell->railButton(i);
  ASSERT_NE(toolsEntry, nullptr);
  clickCentre(toolsEntry);
  ToolsPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        pane = top_->findChild<ToolsPane*>();
        return pane && pane->isVisible();
      },
      "tools pane", kStepMs));
  clickCentre(pane->cards()[0]);
  JigsawToolDialog* dialog = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (DialogRoute* route : DialogRoute::openRoutes())
          if (auto* d = qobject_cast<JigsawToolDialog*>(route->content())) dialog = d;
        return dialog && dialog->isVisible();
      },
      "the jigsaw dialog", kStepMs));
  JigsawToolController* c = dialog->controller();
  shootJigsaw(top_, QStringLiteral("e2e_01_empty"));
  c->addPhotos(files);

  // A 2 × 2 grid: photo 2 dragged onto photo 4, photo 1 panned.
  clickCentre(dialog->kindSegments()[1]);
  jigsaw::JigsawTemplateButton* four = templateButton(dialog, QStringLiteral("grid_4_1"));
  ASSERT_NE(four, nullptr);
  clickCentre(four);
  ASSERT_TRUE(settled(dialog));
  JigsawPreview::Scene s = dialog->preview()->scene();
  ASSERT_EQ(s.places.size(), 4);
  const QPointF a = s.canvas.topLeft() + s.places[1].rect.center(), b = s.canvas.topLeft() + s.places[3].rect.center();
  dragOn(dialog->preview(), {a, a + QPointF(0, 10), a + QPointF(0, s.places[1].rect.height() * 0.6), b});
  EXPECT_EQ(c->photos[1], files[3]);
  EXPECT_EQ(c->photos[3], files[1]);
  const QPointF p = s.canvas.topLeft() + s.places[0].rect.center();
  dragOn(dialog->preview(), {p, p + QPointF(10, 0), p + QPointF(40, 0)});
  EXPECT_GT(c->imageCellOffsets[0].x(), 0);
  ASSERT_TRUE(settled(dialog));
  shootJigsaw(top_, QStringLiteral("e2e_02_grid"));
  exportAs(dialog, out, QStringLiteral("grid.png"), "grid");
  EXPECT_EQ(identified(out + QStringLiteral("/grid.png")), QStringLiteral("PNG 1200 1200"));

  // A vertical long strip of the four.
  clickCentre(dialog->kindSegments()[0]);
  ASSERT_TRUE(settled(dialog));
  ASSERT_TRUE(awaitCondition([&] { return c->jigsawHeight > 0; }, "the strip's size", kStepMs));
  const int stripWidth = c->jigsawWidth, stripHeight = c->jigsawHeight;
  EXPECT_EQ(stripWidth, 6000);
  shootJigsaw(top_, QStringLiteral("e2e_03_long"));
  exportAs(dialog, out, QStringLiteral("long.jpg"), "long strip");
  EXPECT_EQ(identified(out + QStringLiteral("/long.jpg")), QStringLiteral("JPEG %1 %2").arg(stripWidth).arg(stripHeight));

  // The service's two-slot SVG template.
  clickCentre(dialog->kindSegments()[1]);
  jigsaw::JigsawTemplateButton* hearts = templateButton(dialog, QStringLiteral("svg_11"));
  ASSERT_NE(hearts, nullptr);
  dialog->templateSelector()->ensureWidgetVisible(hearts);
  clickCentre(hearts);
  ASSERT_TRUE(awaitCondition([&] { return c->selectedTemplate->svg() && !c->selectedTemplate->svg()->photoSlots.isEmpty(); },
                             "the template's slots", kStepMs));
  ASSERT_TRUE(settled(dialog));
  shootJigsaw(top_, QStringLiteral("e2e_04_svg"));
  exportAs(dialog, out, QStringLiteral("svg.png"), "SVG");
  EXPECT_EQ(identified(out + QStringLiteral("/svg.png")), QStringLiteral("PNG 1200 800"));
  // Beside the screenshots, to be looked at against rsvg-convert's drawing of the template.
  testing_support::saveImageShot(QImage(out + QStringLiteral("/svg.png")), QStringLiteral("jigsaw/e2e_07_svg_export"));

  // A PSD template imported from the panel.
  clickCentre(dialog->kindSegments()[2]);
  ASSERT_TRUE(awaitCondition([&] { return dialog->psdPanel()->importButton() && dialog->psdPanel()->importButton()->isVisible(); },
                             "the import button", kStepMs));
  shootJigsaw(top_, QStringLiteral("e2e_05_psd_empty"));
  answerNextOpenPicker(psd);
  clickCentre(dialog->psdPanel()->importButton());
  ASSERT_TRUE(awaitCondition([&] { return c->selectedTemplate && c->selectedTemplate->psd(); }, "the imported template", 60000));
  EXPECT_EQ(c->jigsawWidth, 1600);
  ASSERT_EQ(c->psdTemplateMetas.size(), 1);
  // The store's preview and masks read back as the preview shows them.
  EXPECT_EQ(QImage(c->psdTemplateMetas.first().previewPath).size(), QSize(1600, 1000));
  for (const auto& slot : c->psdTemplateMetas.first().slotMetas) EXPECT_EQ(QImage(slot.maskPath).size(), QSize(600, 800));
  ASSERT_TRUE(settled(dialog));
  shootJigsaw(top_, QStringLiteral("e2e_06_psd"));
  exportAs(dialog, out, QStringLiteral("psd.png"), "PSD");
  EXPECT_EQ(identified(out + QStringLiteral("/psd.png")), QStringLiteral("PNG 1600 1000"));

  // Everything was exported: closing asks nothing.
  EXPECT_FALSE(dialog->closeQuestion().has_value());
  DialogRoute* route = DialogRoute::of(dialog);
  ASSERT_NE(route, nullptr);
  QTest::keyClick(route, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return route->isPopped(); }, kStepMs));
}

}  // namespace
}  // namespace zv
