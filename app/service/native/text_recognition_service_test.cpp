// Text recognition and name extraction from the application's service,
// through the real engine library: the real text models read a name card
// this test renders, and a small generated name model finds names.
#include "text_recognition_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <cstdlib>

#include "engine_lib.h"
#include "model/real_ocr_models.h"
#include "system_operations.h"
#include "engine_call_waits.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;
using zv::testing_models::real_ocr_models;

QString outDir() {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/text_recognition");
  QDir().mkpath(dir);
  return dir;
}

// Dark lines on a plain light card, in Noto CJK.
QString renderCard(const QString& name, const QStringList& lines) {
  QImage card(900, 120 + 110 * int(lines.size()), QImage::Format_RGB888);
  card.fill(QColor(246, 244, 236));
  QPainter p(&card);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(56);
  p.setFont(font);
  p.setPen(QColor(25, 25, 30));
  for (int i = 0; i < lines.size(); ++i) p.drawText(80, 130 + 110 * i, lines[i]);
  p.end();
  // Named after the running test too: CTest runs the tests of this file at
  // once, and a card rewritten under another test's read reads as empty.
  const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  const QString path = outDir() + QLatin1Char('/') + test + QLatin1Char('_') + name + QStringLiteral(".png");
  EXPECT_TRUE(card.save(path));
  return path;
}

// Qt sets full-width brackets with wide gaps that split the line in two, so
// the class goes without them here.
const QStringList kCard = {QStringLiteral("张伟"), QStringLiteral("李娜"), QStringLiteral("高三2班"),
                           QStringLiteral("2024年6月18日")};

class TextRecognitionServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override {
    if (!real_ocr_models()) GTEST_SKIP() << zv::testing_models::kRealOcrModelsMissing;
    const auto& m = *real_ocr_models();
    const QString det = QString::fromStdString(m.detector), rec = QString::fromStdString(m.recogniser);
    await(loadOcr(QString::fromStdString(m.classifier), det, rec, det, rec));
  }
  TextRecognitionService service;
};

TEST_F(TextRecognitionServiceTest, ReadsEveryCharacterOfARenderedNameCard) {
  const QStringList lines = await(service.ocrDetect(renderCard(QStringLiteral("card"), kCard)));
  EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()), QSet<QString>(kCard.begin(), kCard.end())) << lines.join(
      QLatin1Char('|')).toStdString();
  EXPECT_TRUE(await(service.ocrDetect(renderCard(QStringLiteral("blank"), {}))).isEmpty());
  EXPECT_FALSE(engineError(service.ocrDetect(outDir() + QStringLiteral("/none.png"))).isEmpty());
}

TEST_F(TextRecognitionServiceTest, BatchReportsProgressAndTakesItsResult) {
  const QString card = renderCard(QStringLiteral("card"), kCard), blank = renderCard(QStringLiteral("blank"), {});
  QList<OcrBatchProgress> posts;
  const QList<QStringList> lines = await(service.ocrDetectBatch(
      false, {blank, card}, [&](const OcrBatchProgress& p) { posts.push_back(p); }));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].isEmpty());
  EXPECT_EQ(QSet<QString>(lines[1].begin(), lines[1].end()), QSet<QString>(kCard.begin(), kCard.end()));
  ASSERT_EQ(posts.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(posts[i].done, uint32_t(i));
    EXPECT_EQ(posts[i].total, 2u);
  }
  // The service took the stored result: nothing is left for a second take.
  EXPECT_EQ(engineError(getLastOcrDetectBatchResult()), QStringLiteral("no OCR batch result"));
  EXPECT_TRUE(await(service.ocrDetectBatch(false, {})).isEmpty());

  // A missing photo fails the whole batch; no partial result.
  QList<OcrBatchProgress> failing;
  auto failed = service.ocrDetectBatch(false, {blank, outDir() + QStringLiteral("/none.png"), card},
                                       [&](const OcrBatchProgress& p) { failing.push_back(p); });
  EXPECT_FALSE(engineError(failed).isEmpty());
  // (0, 3) and (1, 3) are posted; the failed reply may end the stream
  // before the second post is read.
  ASSERT_FALSE(failing.isEmpty());
  EXPECT_LE(failing.size(), 2);
  EXPECT_EQ(failing[0].done, 0u);
  EXPECT_EQ(failing.back().total, 3u);
}

TEST(TextRecognitionNames, NamesFromTheGeneratedModel) {
  if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  const QString dir = outDir() + QStringLiteral("/ner");
  const std::string cmd = std::string("/usr/bin/python3 '") + ZV_SOURCE_DIR +
                          "/engine/src/ner_chinese/testing/make_ner_model.py' '" + dir.toStdString() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  await(loadModel(QStringLiteral("chinese_ner"), dir + QStringLiteral("/model.onnx"), QString()));
  const auto names = await(TextRecognitionService().chineseNerExtractPersonNames(
      {QStringLiteral("张三是王五伟"), QStringLiteral("是的"), QStringLiteral("  ")}));
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[0], std::optional<QString>(QStringLiteral("王五伟")));
  EXPECT_FALSE(names[1].has_value());
  EXPECT_FALSE(names[2].has_value());
}

}  // namespace
