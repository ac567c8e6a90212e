// The roster name sheet: width choice, bands of empty rows, raster size and
// the refusal of oversized sheets, with the PNG checked by pngcheck and
// ImageMagick.
#include "utils/gpr_roster_export_image.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <QFile>
#include <QImage>

#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::toolOutput;

// `count` faces spread evenly over one row of a photo `photoW` wide.
std::vector<GprRosterOutputFace> nameSheetEvenRow(int count, double photoW, int row, const QString& name, qint64 firstId = 1) {
  std::vector<GprRosterOutputFace> out;
  for (int i = 0; i < count; ++i) {
    const double cx = photoW * (i + 0.5) / count;
    out.push_back({firstId + i, cx - 10, 20, row, name});
  }
  return out;
}

QString nameSheetOutPath(const QString& name) {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

QString saveNameSheetPng(const QByteArray& bytes, const QString& name) {
  const QString path = nameSheetOutPath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

void expectNameSheetPngChecks(const QString& path, const QString& size) {
  int code = -1;
  toolOutput(QStringLiteral("pngcheck"), {path}, &code);
  EXPECT_EQ(code, 0) << "pngcheck refused " << path.toStdString();
  // Debian's ImageMagick policy refuses sides of 16384 pixels; a policy of
  // our own lets identify read what the roster may write.
  QTemporaryDir policy;
  QFile xml(policy.filePath(QStringLiteral("policy.xml")));
  ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
  xml.write(R"(<policymap><policy domain="resource" name="width" value="32KP"/>)"
            R"(<policy domain="resource" name="height" value="32KP"/></policymap>)");
  xml.close();
  QProcess identify;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), policy.path());
  identify.setProcessEnvironment(env);
  identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"), path});
  ASSERT_TRUE(identify.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), size);
}

TEST(GprNameSheet, RasterFactorHalvesTowardsOneForLongSides) {
  struct Case {
    double w, h, factor;
  } cases[] = {{2000, 1500, 2}, {8192, 100, 2}, {10000, 2000, 1.6384}, {16000, 500, 1.024},
               {16384, 100, 1}, {20000, 300, 1}, {0, 0, 2}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(gprExportRasterScale(c.w, c.h), c.factor) << c.w << "x" << c.h;
}

TEST(GprNameSheet, CrowdedRowsWidenTheLayout) {
  struct Case {
    const char* what;
    int faces;
    double layoutW;
  } cases[] = {
      {"a few names fit the default", 6, 2000},
      {"150 in a row need 8000", 150, 8000},
      {"400 in a row need 16000", 400, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GprNameSheetInput in = gprNameSheetInput(1000, 8000, nameSheetEvenRow(c.faces, 8000, 1, QStringLiteral("张")), {});
    QStringList texts;
    const GprNameSheetPlan plan = gprPickNameSheetWidth(in, [&](double, const QString& t) { texts << t; });
    EXPECT_EQ(plan.layoutW, c.layoutW);
    EXPECT_GE(plan.scale, 0.18);
    EXPECT_LE(plan.scale, 2.2);
    EXPECT_EQ(texts.back(), QStringLiteral("排版完成"));
    // The chosen scale fits and nothing in the search let a colliding one through.
    EXPECT_TRUE(gprTryNameSheetLayout(in, plan.scale, plan.layoutW, plan.outHiFixed).fits);
  }
  const GprNameSheetInput tooMany = gprNameSheetInput(1000, 8000, nameSheetEvenRow(1000, 8000, 1, QStringLiteral("张")), {});
  try {
    gprPickNameSheetWidth(tooMany, {});
    ADD_FAILURE() << "1000 names in one row cannot fit";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("无法排布名单"));
  }
}

TEST(GprNameSheet, AnEmptyNameStillTakesPartInTheOverlapTest) {
  // Two faces whose one-character columns would just clear each other; an
  // unnamed face keeps an ideographic-space column of the same width.
  std::vector<GprRosterOutputFace> faces = nameSheetEvenRow(2, 8000, 1, QStringLiteral("张"));
  faces[1].matchedName = QStringLiteral("   ");
  const GprNameSheetInput in = gprNameSheetInput(1000, 8000, faces, QStringLiteral("  "));
  EXPECT_EQ(in.rows[0][1].name, QStringLiteral("\u3000"));
  EXPECT_EQ(in.title, QStringLiteral("合影名单"));
}

TEST(GprNameSheet, TwoThousandByFifteenHundredRendersAtTwiceItsSize) {
  std::vector<GprRosterOutputFace> faces = nameSheetEvenRow(5, 4000, 1, QStringLiteral("王小明"));
  for (auto& f : nameSheetEvenRow(6, 4000, 2, QStringLiteral("李四"), 100)) faces.push_back(f);
  faces.push_back({200, 1800, 60, 3, QStringLiteral("欧阳娜娜")});
  const QByteArray png = gprRenderRosterNameSheetPng(3000, 4000, {}, faces, QStringLiteral("三年二班毕业合影"));
  expectNameSheetPngChecks(saveNameSheetPng(png, QStringLiteral("name_sheet_4000x3000.png")), QStringLiteral("4000 x 3000"));
}

TEST(GprNameSheet, AnEmptyMiddleRowKeepsItsBand) {
  std::vector<GprRosterOutputFace> faces = nameSheetEvenRow(4, 4000, 1, QStringLiteral("前排"));
  for (auto& f : nameSheetEvenRow(4, 4000, 3, QStringLiteral("后排"), 10)) faces.push_back(f);
  faces.push_back({99, 100, 50, std::nullopt, QStringLiteral("未入座")});
  const GprNameSheetInput in = gprNameSheetInput(3000, 4000, faces, QStringLiteral("空排"));
  ASSERT_EQ(in.rows.size(), 3u);
  EXPECT_TRUE(in.rows[1].empty());
  EXPECT_EQ(in.labels[1], QStringLiteral("第二排"));
  const GprNameSheetPlan plan = gprPickNameSheetWidth(in, {});

  const QByteArray png = gprRenderRosterNameSheetPng(3000, 4000, {}, faces, QStringLiteral("空排"));
  saveNameSheetPng(png, QStringLiteral("name_sheet_empty_middle_row.png"));
  const QImage image = QImage::fromData(png);
  ASSERT_FALSE(image.isNull());
  // Walk down just inside the label cells' left edge and count grey cells.
  const double f = double(image.width()) / plan.layoutW;
  const int x = int((40 * plan.scale + 2) * f);
  int cells = 0;
  bool inCell = false;
  for (int y = 0; y < image.height(); ++y) {
    const bool grey = image.pixelColor(x, y) == QColor(0xE8, 0xE8, 0xE8);
    if (grey && !inCell) ++cells;
    inCell = grey;
  }
  EXPECT_EQ(cells, 3);
}

TEST(GprNameSheet, SixteenThousandWideRendersSixteenThousandThreeHundredEightyFourPixels) {
  const QByteArray png =
      gprRenderRosterNameSheetPng(1000, 8000, {}, nameSheetEvenRow(400, 8000, 1, QStringLiteral("张")), QStringLiteral("宽"));
  expectNameSheetPngChecks(saveNameSheetPng(png, QStringLiteral("name_sheet_16000.png")), QStringLiteral("16384 x 2048"));
}

TEST(GprNameSheet, RefusesSheetsBeyondTheRasterLimitsAndEmptyRosters) {
  // 200 rows of one face each make a sheet taller than 16384 at factor 1.
  std::vector<GprRosterOutputFace> tall;
  for (int r = 1; r <= 200; ++r) tall.push_back({r, 500, 40, r, QStringLiteral("名")});
  const std::vector<GprRosterOutputFace> unplaced = {{1, 10, 10, std::nullopt, QStringLiteral("甲")}};
  struct Case {
    const char* what;
    std::vector<GprRosterOutputFace> faces;
    QString message;
  } cases[] = {
      {"too tall", tall, QStringLiteral("名单过大，无法导出图片")},
      {"no placed face", unplaced, QStringLiteral("无座次数据")},
      {"no face", {}, QStringLiteral("无座次数据")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      gprRenderRosterNameSheetPng(1000, 1000, {}, c.faces, {});
      ADD_FAILURE() << "no refusal";
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(GprNameSheet, WorkerBuildReportsProgressOnTheCallersThread) {
  QObject context;
  QList<int> seen;
  bool onCaller = true;
  QFuture<QByteArray> f = gprBuildRosterNameSheetPng(
      3000, 4000,
      [&](double percent, const QString&) {
        seen << int(percent);
        onCaller = onCaller && QThread::currentThread() == context.thread();
      },
      nameSheetEvenRow(3, 4000, 1, QStringLiteral("赵")), QStringLiteral("t"), &context);
  QElapsedTimer guard;
  guard.start();
  while ((!f.isFinished() || !seen.contains(100)) && guard.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(seen.contains(100));
  EXPECT_TRUE(onCaller);
  EXPECT_FALSE(f.result().isEmpty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

}  // namespace
}  // namespace zv
