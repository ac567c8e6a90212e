// The AI-edit panel: its sections by model and configuration, the
// reference grid and picker, the prompt and its history, busy, and
// pictures of it for a person to look at.
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel_parts.h"
#include "widget_probe.h"

namespace zv::ogp {
namespace {

// What the panel's callbacks were called with.
struct PanelCalls {
  QList<AiImageModelPreset> models;
  QList<AiInpaintOutputTier> tiers;
  QList<AiInpaintGptQuality> qualities;
  QList<QStringList> added;
  QList<int> removed;
  QStringList runs;
  int cancels = 0;
  int settingsSaved = 0;
  QStringList favourites;
};

OgpAiInpaintPanelInputs panelTestInputs(PanelCalls& calls) {
  OgpAiInpaintPanelInputs in;
  in.apiConfigured = true;
  in.onModelChanged = [&calls](AiImageModelPreset p) { calls.models << p; };
  in.onOutputTierChanged = [&calls](AiInpaintOutputTier t) { calls.tiers << t; };
  in.onQualityChanged = [&calls](AiInpaintGptQuality q) { calls.qualities << q; };
  in.onApiSettingsSaved = [&calls] { ++calls.settingsSaved; };
  in.onAddReferences = [&calls](QStringList paths) {
    calls.added << paths;
    return QtFuture::makeReadyFuture();
  };
  in.onRemoveReference = [&calls](int i) { calls.removed << i; };
  in.onRun = [&calls](QString prompt) { calls.runs << prompt; };
  in.onCancel = [&calls] { ++calls.cancels; };
  in.onToggleFavorite = [&calls](QString prompt) { calls.favourites << prompt; };
  return in;
}

QStringList panelLabelTexts(const QWidget* root) {
  QStringList out;
  for (const QLabel* l : root->findChildren<QLabel*>()) {
    if (!l->text().isEmpty()) out << l->text();
  }
  return out;
}

QPushButton* panelButton(const QWidget* root, const QString& text) {
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

QStringList panelReferenceFiles(const QTemporaryDir& dir, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) {
    const QString path = dir.filePath(QStringLiteral("ref_%1.jpg").arg(i));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::aiTestImage(80 + i, 60, "JPG", QColor(40 + i * 10, 120, 200 - i * 8)));
    out << path;
  }
  return out;
}

TEST(OgpAiInpaintPanel, QualityShowsForGptOnlyAndChoicesCallBackWithTheirValue) {
  PanelCalls calls;
  OgpAiInpaintPanel panel;
  OgpAiInpaintPanelInputs in = panelTestInputs(calls);
  in.preset = AiImageModelPreset::nanoBanana;
  panel.setInputs(in);
  EXPECT_FALSE(panelLabelTexts(&panel).contains(QStringLiteral("输出质量")));
  ASSERT_TRUE(panelButton(&panel, QStringLiteral("GPT Image 2")));
  QTest::mouseClick(panelButton(&panel, QStringLiteral("GPT Image 2")), Qt::LeftButton);
  EXPECT_EQ(calls.models, QList<AiImageModelPreset>{AiImageModelPreset::image2});

  in.preset = AiImageModelPreset::image2;
  in.gptQuality = AiInpaintGptQuality::medium;
  panel.setInputs(in);
  EXPECT_TRUE(panelLabelTexts(&panel).contains(QStringLiteral("输出质量")));
  // The selected option is the green one.
  EXPECT_TRUE(panelButton(&panel, QStringLiteral("中"))->styleSheet().contains(QStringLiteral("#00E64B")));
  EXPECT_FALSE(panelButton(&panel, QStringLiteral("高"))->styleSheet().contains(QStringLiteral("#00E64B")));
  QTest::mouseClick(panelButton(&panel, QStringLiteral("4K")), Qt::LeftButton);
  QTest::mouseClick(panelButton(&panel, QStringLiteral("中")), Qt::LeftButton);
  EXPECT_EQ(calls.tiers, QList<AiInpaintOutputTier>{AiInpaintOutputTier::k4});
  EXPECT_EQ(calls.qualities, QList<AiInpaintGptQuality>{AiInpaintGptQuality::medium});
}

TEST(OgpAiInpaintPanel, BannerAndSelectionHintFollowConfiguration) {
  PanelCalls calls;
  OgpAiInpaintPanel panel;
  struct Row {
    const char* name;
    bool configured;
    std::optional<QString> hint;
    bool bannerShown;
    QString bannerHint;
    bool selectHintShown;
  };
  const Row rows[] = {
      {"configured", true, std::nullopt, false, QString(), true},
      {"missing key", false, QStringLiteral("请填写令牌"), true, QStringLiteral("请填写令牌"), false},
      {"no hint given", false, std::nullopt, true, QStringLiteral("请选择服务商并填写令牌"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OgpAiInpaintPanelInputs in = panelTestInputs(calls);
    in.apiConfigured = r.configured;
    in.configurationHint = r.hint;
    panel.setInputs(in);
    const QStringList texts = panelLabelTexts(&panel);
    EXPECT_EQ(texts.contains(QStringLiteral("GPT Image 2 尚未配置 API")), r.bannerShown);
    if (r.bannerShown) {
      EXPECT_TRUE(texts.contains(r.bannerHint));
    }
    EXPECT_EQ(texts.contains(QStringLiteral("请先在照片上框选区域")), r.selectHintShown);
    EXPECT_EQ(panel.settingsButton()->toolTip(),
              r.configured ? QStringLiteral("API 设置") : QStringLiteral("尚未配置 API，点击设置"));
  }
}

TEST(OgpAiInpaintPanel, ReferenceGridOffersOnlyTheRoomLeftAndDeletesByIndex) {
  QTemporaryDir dir;
  const QStringList files = panelReferenceFiles(dir, 20);
  PanelCalls calls;
  OgpAiInpaintPanel panel;
  OgpAiInpaintPanelInputs in = panelTestInputs(calls);
  in.referencePaths = files.mid(0, 12);
  panel.setInputs(in);
  panel.setPickFiles([&](QWidget*) { return QStringList{QString()} + files; });
  panel.pickReferences();
  ASSERT_EQ(calls.added.size(), 1);
  EXPECT_EQ(calls.added[0], files.mid(0, 3));
  EXPECT_EQ(panel.findChildren<OgpAiAddReferenceTile*>().size(), 1);

  in.referencePaths = files.mid(0, 15);
  panel.setInputs(in);
  EXPECT_TRUE(panel.findChildren<OgpAiAddReferenceTile*>().isEmpty());
  panel.pickReferences();
  EXPECT_EQ(calls.added.size(), 1);
  const QList<OgpAiReferenceTile*> tiles = panel.findChildren<OgpAiReferenceTile*>();
  ASSERT_EQ(tiles.size(), 15);
  QTest::mouseClick(tiles[4]->removeButton(), Qt::LeftButton);
  EXPECT_EQ(calls.removed, QList<int>{4});
  // Pictures are read off the event loop and arrive later.
  EXPECT_TRUE(testing_support::awaitCondition([&] { return tiles[0]->hasPicture(); }, "reference picture"));
}

TEST(OgpAiInpaintPanel, HistoryChipsFillThePromptAndToggleFavourites) {
  PanelCalls calls;
  OgpAiInpaintPanel panel;
  OgpAiInpaintPanelInputs in = panelTestInputs(calls);
  in.favoritePrompts = {QStringLiteral("换成蓝天白云")};
  in.recentPrompts = {QStringLiteral("去掉背景里的路人"), QStringLiteral("把地上的垃圾去掉")};
  panel.setInputs(in);
  const QList<OgpAiPromptChip*> chips = panel.findChildren<OgpAiPromptChip*>();
  ASSERT_EQ(chips.size(), 3);
  EXPECT_TRUE(panelLabelTexts(&panel).contains(QStringLiteral("常用")));
  EXPECT_TRUE(panelLabelTexts(&panel).contains(QStringLiteral("最近")));
  panel.promptBox()->setPlainText(QStringLiteral("半句"));
  QTest::mouseClick(chips[1], Qt::LeftButton);
  EXPECT_EQ(panel.promptBox()->toPlainText(), QStringLiteral("去掉背景里的路人"));
  QTest::mouseClick(chips[1]->starButton(), Qt::LeftButton);
  EXPECT_EQ(calls.favourites, QStringList{QStringLiteral("去掉背景里的路人")});

  // The typed prompt survives rebuilds and goes out trimmed; a new reset token clears it.
  panel.promptBox()->setPlainText(QStringLiteral("  换成草地  "));
  panel.setInputs(in);
  QTest::mouseClick(panel.runButton(), Qt::LeftButton);
  EXPECT_EQ(calls.runs, QStringList{QStringLiteral("换成草地")});
  in.formResetToken = 1;
  panel.setInputs(in);
  EXPECT_TRUE(panel.promptBox()->toPlainText().isEmpty());
}

TEST(OgpAiInpaintPanel, WhileBusyOnlyCancelDoesAnything) {
  QTemporaryDir dir;
  PanelCalls calls;
  OgpAiInpaintPanel panel;
  OgpAiInpaintPanelInputs in = panelTestInputs(calls);
  in.busy = true;
  in.referencePaths = panelReferenceFiles(dir, 2);
  in.recentPrompts = {QStringLiteral("去掉路人")};
  panel.setInputs(in);
  int dialogs = 0;
  panel.setOpenApiSettings([&](QWidget*, AiImageModelPreset) {
    ++dialogs;
    return QtFuture::makeReadyFuture(true);
  });
  panel.setPickFiles([&](QWidget*) { return QStringList{QStringLiteral("/x.jpg")}; });
  QTest::mouseClick(panelButton(&panel, QStringLiteral("2K")), Qt::LeftButton);
  QTest::mouseClick(panel.findChildren<OgpAiPromptChip*>().value(0), Qt::LeftButton);
  QTest::mouseClick(panel.findChildren<OgpAiPromptChip*>().value(0)->starButton(), Qt::LeftButton);
  QTest::mouseClick(panel.findChildren<OgpAiReferenceTile*>().value(0)->removeButton(), Qt::LeftButton);
  panel.pickReferences();
  panel.openApiSettings();
  EXPECT_TRUE(calls.tiers.isEmpty());
  EXPECT_TRUE(calls.favourites.isEmpty());
  EXPECT_TRUE(calls.removed.isEmpty());
  EXPECT_TRUE(calls.added.isEmpty());
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(panel.promptBox()->toPlainText().isEmpty());
  EXPECT_FALSE(panel.promptBox()->isEnabled());
  EXPECT_FALSE(panel.settingsButton()->isEnabled());
  EXPECT_TRUE(panel.findChildren<OgpAiAddReferenceTile*>().isEmpty());
  EXPECT_TRUE(panelLabelTexts(&panel).contains(QStringLiteral("预计需要1-2分钟...")));
  EXPECT_TRUE(panelLabelTexts(&panel).contains(QStringLiteral("重绘中…")));
  EXPECT_FALSE(panel.runButton()->isEnabled());
  ASSERT_TRUE(panel.cancelButton());
  QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(calls.cancels, 1);

  // Idle again: the settings dialog's save reloads the settings.
  in.busy = false;
  panel.setInputs(in);
  EXPECT_EQ(panel.cancelButton(), nullptr);
  panel.openApiSettings();
  EXPECT_TRUE(testing_support::awaitCondition([&] { return calls.settingsSaved == 1; }, "settings saved"));
}

TEST(OgpAiInpaintPanel, ScreenshotsIdleUnconfiguredAndBusy) {
  QTemporaryDir dir;
  PanelCalls calls;
  OgpAiInpaintPanel panel;
  panel.resize(OgpAiInpaintPanel::kWidth, 900);
  OgpAiInpaintPanelInputs in = panelTestInputs(calls);
  in.referencePaths = panelReferenceFiles(dir, 5);
  in.favoritePrompts = {QStringLiteral("换成蓝天白云")};
  in.recentPrompts = {QStringLiteral("去掉背景里的路人"), QStringLiteral("把地上的垃圾去掉，保持地砖纹理自然")};
  in.hasSelection = true;
  panel.setInputs(in);
  panel.promptBox()->setPlainText(QStringLiteral("去掉背景里的路人"));
  panel.show();
  const QList<OgpAiReferenceTile*> tiles = panel.findChildren<OgpAiReferenceTile*>();
  ASSERT_EQ(tiles.size(), 5);
  EXPECT_TRUE(testing_support::awaitCondition([&] { return tiles.last()->hasPicture(); }, "pictures"));
  testing_support::saveScreenshot(&panel, QStringLiteral("ogp_ai_edit/panel_idle"));
  in.apiConfigured = false;
  in.configurationHint = QStringLiteral("请选择服务商");
  in.preset = AiImageModelPreset::nanoBanana;
  in.hasSelection = false;
  panel.setInputs(in);
  testing_support::saveScreenshot(&panel, QStringLiteral("ogp_ai_edit/panel_unconfigured"));
  in.apiConfigured = true;
  in.preset = AiImageModelPreset::image2;
  in.busy = true;
  in.hasSelection = true;
  panel.setInputs(in);
  const QImage busy = testing_support::saveScreenshot(&panel, QStringLiteral("ogp_ai_edit/panel_busy"));
  EXPECT_EQ(busy.width(), OgpAiInpaintPanel::kWidth * int(busy.devicePixelRatio()));
}

}  // namespace
}  // namespace zv::ogp
