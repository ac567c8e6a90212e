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
#include <QFontMetricsF>
#include <QImage>

#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::toolOutput;

// The 96-dpi device the sheet measures on.
const QImage& nameSheetDevice() {
  // Built once and shared; its one pixel is never drawn on, it only supplies the resolution for
  // font metrics.
  static const QImage device(1, 1, QImage::Format_RGB32);
  return device;
}

// `count` faces spread evenly over one row of a photo `photoW` wide.
std::vector<GprRosterOutputFace> nameSheetEvenRow(int count, double photoW, int row, const QString& name, qint64 firstId = 1) {
  std::vector<GprRosterOutputFace> out;
  for (int i = 0; i < count; ++i) {
    // Each face sits in the middle of an equal slot: 5 faces across 4000 get centres 400, 1200,
    // 2000, 2800 and 3600. The box is 20 wide, so its left edge is 10 before the centre.
    const double cx = photoW * (i + 0.5) / count;
    out.push_back({firstId + i, cx - 10, 20, row, name});
  }
  return out;
}

QString nameSheetOutPath(const QString& name) {
  // Unlike a QTemporaryDir, this folder is not removed when the test ends, so the pictures can be
  // looked at afterwards.
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

QString saveNameSheetPng(const QByteArray& bytes, const QString& name) {
  const QString path = nameSheetOutPath(name);
  // The file is closed, and so flushed, when this function returns; the external tools then read a
  // complete picture.
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Checks the file's structure with pngcheck and its pixel size with identify. The ASSERT lines
// leave only this helper, so the calling test carries on after such a failure.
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
  // Closing flushes the policy to disk before identify starts and reads it.
  xml.close();
  QProcess identify;
  // Starts from the system environment, so that identify is still found through PATH, and adds
  // just the policy folder.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), policy.path());
  identify.setProcessEnvironment(env);
  identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"), path});
  ASSERT_TRUE(identify.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), size);
}

TEST(GprNameSheet, RasterFactorHalvesTowardsOneForLongSides) {
  // 8192 is the longest side that still doubles, as 2 * 8192 = 16384. At 20000 the quotient would
  // be 0.8192 and is raised to 1, and an empty size counts as small and gets 2.
  struct Case {
    double w, h, factor;
  } cases[] = {{2000, 1500, 2}, {8192, 100, 2}, {10000, 2000, 1.6384}, {16000, 500, 1.024},
               {16384, 100, 1}, {20000, 300, 1}, {0, 0, 2}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(gprExportRasterScale(c.w, c.h), c.factor) << c.w << "x" << c.h;
}

TEST(GprNameSheet, CrowdedRowsWidenTheLayout) {
  // The layout must widen because the centres come too close: 400 names over 16000 logical pixels
  // leave at most 40 for each, and over 8000 only 20.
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
    // The callback keeps the texts alone; the percentages are compared in the second search below.
    const GprNameSheetPlan plan = gprPickNameSheetWidth(in, [&](double, const QString& t) { texts << t; });
    EXPECT_EQ(plan.layoutW, c.layoutW);
    EXPECT_GE(plan.scale, 0.18);
    EXPECT_LE(plan.scale, 2.2);
    EXPECT_EQ(texts.back(), QStringLiteral("排版完成"));
    // The chosen scale fits and nothing in the search let a colliding one through.
    EXPECT_TRUE(gprTryNameSheetLayout(in, plan.scale, plan.layoutW, plan.outHiFixed).fits);
  }
  // The steps of the 16000 search, as the overlay shows them.
  QList<std::pair<double, QString>> steps;
  // Percentages are compared exactly. Each wider attempt reports 14 + 12 * width / 16384, so
  // widths 4000, 8000 and 16000 give about 16.9, 19.9 and 25.7, all between the fixed steps 14 and
  // 30.
  gprPickNameSheetWidth(gprNameSheetInput(1000, 8000, nameSheetEvenRow(400, 8000, 1, QStringLiteral("张")), {}),
                        [&](double percent, const QString& text) { steps.push_back({percent, text}); });
  const QString wider = QStringLiteral("正在试更宽的版面…");
  const QList<std::pair<double, QString>> expected = {
      {6, QStringLiteral("正在用默认大小试排名单…")},
      {10, QStringLiteral("名单太挤，正在检查最宽能否排下…")},
      {14, QStringLiteral("正在自动加宽版面（可能试几次）…")},
      {14 + 12 * 4000 / 16384.0, wider},
      {14 + 12 * 8000 / 16384.0, wider},
      {14 + 12 * 16000 / 16384.0, wider},
      {30, QStringLiteral("排版完成")}};
  EXPECT_EQ(steps, expected);

  // Even 16384 pixels would leave about 16 for each of 1000 names, so the search has to end in an
  // error. The empty callback also shows that progress is optional.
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
  // A name of blanks counts as no name and becomes U+3000, which still has a width. In the same
  // way, the blank title below is replaced by the default one.
  faces[1].matchedName = QStringLiteral("   ");
  const GprNameSheetInput in = gprNameSheetInput(1000, 8000, faces, QStringLiteral("  "));
  EXPECT_EQ(in.rows[0][1].name, QStringLiteral("\u3000"));
  EXPECT_EQ(in.title, QStringLiteral("合影名单"));
}

TEST(GprNameSheet, ANameStaysOnOneLineWhereItFits) {
  // Names at the given centres of a 1000-wide photo mapped onto a names
  // area 0..1000 in a 22-pixel font: one line where the box keeps 6 from its
  // neighbours, else vertical, the wider name of a crowded pair first.
  const QFont font = gprSheetFont(22, 500);
  // Photo and names area are both 1000 wide, so a centre is also its sheet position. With glyphs
  // 22 wide, a two-character box is 44 + 12 = 56; centres 60 apart then leave a gap of 4, below
  // the required 6, and one name must turn.
  struct Case {
    const char* what;
    std::vector<std::pair<double, QString>> names;
    std::vector<bool> oneLine;  // empty: the row collides even vertically
  } cases[] = {
      {"two-character names with room", {{100, "张三"}, {500, "李四"}, {900, "王五"}}, {true, true, true}},
      {"a lone four-character name", {{500, "欧阳娜娜"}}, {true}},
      {"one character stays as it is", {{100, "张"}, {900, "李"}}, {false, false}},
      {"a name at the edge is pinned and still fits", {{0, "张三丰"}, {500, "李四"}}, {true, true}},
      {"close neighbours: the wider turns", {{470, "欧阳娜娜"}, {530, "李四"}}, {false, true}},
      {"close equals: the left one turns", {{470, "张三"}, {530, "李四"}}, {false, true}},
      {"closer still: both turn", {{480, "张三"}, {530, "李四"}}, {false, false}},
      {"too close for both", {{490, "张三"}, {510, "李四"}}, {}},
      {"an unnamed face is one ideographic space", {{100, "\u3000"}, {900, "王五"}}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GprNameSheetEntry> row;
    for (const auto& [x, name] : c.names) row.push_back({x, name});
    const auto boxes = gprLayOutNameSheetRow(row, 0, 1000, 1000, font, 22);
    // An empty expectation means the whole row is rejected, so there are no boxes left to compare.
    if (c.oneLine.empty()) {
      EXPECT_FALSE(boxes.has_value());
      continue;
    }
    ASSERT_TRUE(boxes.has_value());
    // Sizes must agree before the loop indexes both lists.
    ASSERT_EQ(boxes->size(), c.oneLine.size());
    for (std::size_t i = 0; i < boxes->size(); ++i) {
      const GprNameSheetNameBox& b = (*boxes)[i];
      EXPECT_EQ(b.oneLine, c.oneLine[i]) << i;
      // Height counts code points: two characters give 2 * 1.22 * 22 + 10 = 63.68 when vertical
      // and 36.84 on one line. The 12 added to a one-line width is the padding of 6 on either
      // side.
      const qsizetype chars = row[i].name.toUcs4().size();
      EXPECT_DOUBLE_EQ(b.height, (b.oneLine ? 1 : chars) * 1.22 * 22 + 10) << i;
      EXPECT_DOUBLE_EQ(b.width, b.oneLine ? QFontMetricsF(font, &nameSheetDevice()).horizontalAdvance(row[i].name) + 12
                                          : gprVerticalTextColumnWidth(row[i].name, font))
          << i;
    }
  }
}

TEST(GprNameSheet, TwoCharacterNamesWithRoomAreDrawnOnOneLine) {
  // Five two-character names across a 4000-wide photo: the sheet's name
  // rows are one line of ink high, not two.
  const auto faces = nameSheetEvenRow(5, 4000, 1, QStringLiteral("李四"));
  // Repeats the renderer's own planning with the same photo size, faces and title, so that
  // positions in the finished picture can be worked out from the measure.
  const GprNameSheetInput in = gprNameSheetInput(3000, 4000, faces, QStringLiteral("一排"));
  const GprNameSheetPlan plan = gprPickNameSheetWidth(in, {});
  const GprNameSheetTrial trial = gprTryNameSheetLayout(in, plan.scale, plan.layoutW, plan.outHiFixed);
  ASSERT_TRUE(trial.measure.has_value());
  for (const GprNameSheetNameBox& b : trial.measure->names[0]) EXPECT_TRUE(b.oneLine);

  const QImage image = QImage::fromData(gprRenderRosterNameSheetPng(3000, 4000, {}, faces, QStringLiteral("一排")));
  saveNameSheetPng(gprRenderRosterNameSheetPng(3000, 4000, {}, faces, QStringLiteral("一排")),
                   QStringLiteral("name_sheet_one_line.png"));
  ASSERT_FALSE(image.isNull());
  // Ink rows below the title, right of the label column: one glyph high.
  const double f = double(image.width()) / plan.layoutW;
  const GprNameSheetMeasure& m = *trial.measure;
  const int left = int(m.namesLeft * f) + 1;
  // The same sum with which the painter places its first band: the vertical centring shift, the
  // title and the gaps around it. A change there must be made here too.
  const int top = int(((plan.outHiFixed - m.contentHeight) / 2 + 22 * m.s + m.title.height + 44 * m.s + 56) * f);
  int first = -1, last = -1;
  for (int y = top; y < image.height(); ++y) {
    for (int x = left; x < image.width(); ++x) {
      // Only name ink is dark enough to count: the ink is 26, while the separator is 200 and the
      // label cells are 232. One dark pixel settles a line, hence the break.
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  ASSERT_GE(first, 0) << "no name drawn";
  // In a vertical name the second character starts 1.22 font sizes lower, which pushes the ink
  // past this bound; a single line stays under it.
  EXPECT_LT(last - first, 1.3 * m.namePx * f) << "names span " << last - first << " pixels";
}

TEST(GprNameSheet, TwoThousandByFifteenHundredRendersAtTwiceItsSize) {
  std::vector<GprRosterOutputFace> faces = nameSheetEvenRow(5, 4000, 1, QStringLiteral("王小明"));
  // Ids start at 100 here and at 200 below, so they stay distinct across the rows.
  for (auto& f : nameSheetEvenRow(6, 4000, 2, QStringLiteral("李四"), 100)) faces.push_back(f);
  faces.push_back({200, 1800, 60, 3, QStringLiteral("欧阳娜娜")});
  const QByteArray png = gprRenderRosterNameSheetPng(3000, 4000, {}, faces, QStringLiteral("三年二班毕业合影"));
  // The layout is 2000 by 1500 logical pixels and short enough for factor 2, which gives 4000 by
  // 3000.
  expectNameSheetPngChecks(saveNameSheetPng(png, QStringLiteral("name_sheet_4000x3000.png")), QStringLiteral("4000 x 3000"));
}

TEST(GprNameSheet, AnEmptyMiddleRowKeepsItsBand) {
  std::vector<GprRosterOutputFace> faces = nameSheetEvenRow(4, 4000, 1, QStringLiteral("前排"));
  for (auto& f : nameSheetEvenRow(4, 4000, 3, QStringLiteral("后排"), 10)) faces.push_back(f);
  // A face without a row must add neither a band nor a name.
  faces.push_back({99, 100, 50, std::nullopt, QStringLiteral("未入座")});
  const GprNameSheetInput in = gprNameSheetInput(3000, 4000, faces, QStringLiteral("空排"));
  // The row count follows the highest row number, 3, although no face stands in row 2. Index 1 is
  // that empty row, and it still gets its label.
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
  // Two logical pixels inside the cell's left edge avoid its blended border.
  const int x = int((40 * plan.scale + 2) * f);
  int cells = 0;
  bool inCell = false;
  for (int y = 0; y < image.height(); ++y) {
    const bool grey = image.pixelColor(x, y) == QColor(0xE8, 0xE8, 0xE8);
    // Counts only the step from another colour into grey, so a cell many pixels high counts once.
    // The white gap between bands ends a cell.
    if (grey && !inCell) ++cells;
    inCell = grey;
  }
  EXPECT_EQ(cells, 3);
}

TEST(GprNameSheet, SixteenThousandWideRendersSixteenThousandThreeHundredEightyFourPixels) {
  // 400 faces force a layout 16000 wide and, in the photo's proportions, 2000 high. The factor
  // 16384 / 16000 = 1.024 turns this into 16384 by 2048, exactly at the side limit.
  const QByteArray png =
      gprRenderRosterNameSheetPng(1000, 8000, {}, nameSheetEvenRow(400, 8000, 1, QStringLiteral("张")), QStringLiteral("宽"));
  expectNameSheetPngChecks(saveNameSheetPng(png, QStringLiteral("name_sheet_16000.png")), QStringLiteral("16384 x 2048"));
}

TEST(GprNameSheet, RefusesSheetsBeyondTheRasterLimitsAndEmptyRosters) {
  // 200 rows of one face each make a sheet taller than 16384 at factor 1.
  std::vector<GprRosterOutputFace> tall;
  // The raster factor never drops below 1, so a sheet this tall cannot be shrunk to fit and is
  // refused.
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
      // Reaching the next line means nothing was thrown. An exception of another type is not
      // caught here and fails the test as well.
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
  // The future can finish before the watcher's last event is delivered, so the loop waits for
  // both. No event loop runs in a test, so events are pumped by hand, for at most a minute.
  while ((!f.isFinished() || !seen.contains(100)) && guard.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Stops here after a timeout, because f.result() below would block on an unfinished worker.
  ASSERT_TRUE(seen.contains(100));
  EXPECT_TRUE(onCaller);
  EXPECT_FALSE(f.result().isEmpty());
  // Percentages may repeat after rounding but must not go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

}  // namespace
}  // namespace zv
