// The transparent roster: its remembered style read back from whatever the
// storage holds, the grid layout, the cell drawings and the PNG checked by
// pngcheck and ImageMagick.
#include "utils/gpr_roster_transparent_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <map>

#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using Dir = GprTransparentRosterRowNumberDirection;
using testing_support::toolOutput;

// Filled by position, so the order has to follow the fields of GprRosterOutputFace.
GprRosterOutputFace trFace(qint64 id, double x, double width, std::optional<int> row, const QString& name) {
  return {id, x, width, row, name};
}

// Rows of the given sizes, faces 100 px apart, named "甲1", "甲2", ...
std::vector<GprRosterOutputFace> trRows(const std::vector<int>& sizes) {
  // Ids run on across rows and the name carries the id: sizes {5, 3, 4} give row 1 faces 1 to 5,
  // row 2 faces 6 to 8 and row 3 faces 9 to 12.
  std::vector<GprRosterOutputFace> out;
  qint64 id = 1;
  for (std::size_t r = 0; r < sizes.size(); ++r) {
    for (int i = 0; i < sizes[r]; ++i, ++id) {
      out.push_back(trFace(id, 100.0 * i, 40, int(r) + 1, QStringLiteral("甲%1").arg(id)));
    }
  }
  return out;
}

// Name texts of one grid row, in slot order (R rows, C columns).
QStringList trRowTexts(const GprTransparentRosterLayout& layout, int rowFromTop, int columns) {
  QStringList out;
  // Works because the layout emits blank seats too; `columns` has to be the size of the longest
  // row, or the index lands in another row.
  for (int c = 0; c < columns; ++c) out << layout.nameCells[std::size_t(rowFromTop * columns + c)].text;
  return out;
}

QString trOutPath(const QString& name) {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

// Covers the fallbacks of fromPersist: values that are no map, single mistyped entries, and
// numbers that are clamped, masked or cut.
TEST(GprTransparentRosterStyle, StoredValuesReadLeniently) {
  const GprTransparentRosterStyle defaults;
  EXPECT_EQ(GprTransparentRosterStyle::fromPersist(QJsonValue()), defaults);
  EXPECT_EQ(GprTransparentRosterStyle::fromPersist(QJsonValue(QStringLiteral("x"))), defaults);
  EXPECT_EQ(GprTransparentRosterStyle::fromPersist(QJsonArray{1, 2}), defaults);
  EXPECT_EQ(defaults.rowSpacing, 8);
  EXPECT_EQ(defaults.colSpacing, 12);
  EXPECT_EQ(defaults.fontSize, 18);
  EXPECT_EQ(defaults.fontWeight, 500);
  EXPECT_EQ(defaults.fontColor, 0xFF000000u);
  EXPECT_EQ(defaults.shadowColor, 0x80000000u);
  EXPECT_EQ(defaults.sheetPadding, 20);
  EXPECT_EQ(defaults.rowNumberFontWeight, 700);

  // Stores a single key, so any other difference from the defaults would come from the reader
  // itself.
  auto read = [](const char* key, const QJsonValue& v) {
    return GprTransparentRosterStyle::fromPersist(QJsonObject{{QLatin1String(key), v}});
  };
  EXPECT_EQ(read("fontSize", 30).fontSize, 30.0);
  EXPECT_EQ(read("fontSize", 30.5).fontSize, 30.5);
  EXPECT_EQ(read("fontSize", QStringLiteral("30")).fontSize, 18);
  EXPECT_EQ(read("fontSize", true).fontSize, 18);
  {
    GprTransparentRosterStyle only = defaults;
    only.fontSize = 30;
    EXPECT_EQ(read("fontSize", 30), only) << "every other field keeps its default";
  }
  // 7 and -1 are clamped to the ends of the range, while 2.5 is not an integer and falls back to
  // normal instead of being rounded.
  struct DirCase {
    QJsonValue stored;
    Dir expected;
  } dirs[] = {{7, Dir::rightStart}, {-1, Dir::normal}, {1, Dir::leftStart}, {2, Dir::rightStart},
              {2.5, Dir::normal}, {QStringLiteral("2"), Dir::normal}, {QJsonValue(), Dir::normal}};
  for (const DirCase& c : dirs) {
    EXPECT_EQ(read("rowNumberDirection", c.stored).rowNumberDirection, c.expected) << c.stored.toVariant().toString().toStdString();
  }
  // Only a JSON boolean switches the shadow on; a number or a string that looks true does not.
  EXPECT_FALSE(read("shadowEnabled", 1).shadowEnabled);
  EXPECT_FALSE(read("shadowEnabled", QStringLiteral("true")).shadowEnabled);
  EXPECT_TRUE(read("shadowEnabled", true).shadowEnabled);
  // The spaces survive reading, since trimming is left to resolvedFontFamily.
  EXPECT_EQ(read("fontFamily", QStringLiteral("  SimHei ")).fontFamily, QStringLiteral("  SimHei "));
  EXPECT_EQ(read("fontFamily", 5).fontFamily, QString());
  EXPECT_EQ(read("fontColor", qint64(0x1FF336699)).fontColor, 0xFF336699u) << "lowest 32 bits";
  EXPECT_EQ(read("fontColor", 4278190335.9).fontColor, 0xFF0000FFu) << "a fraction is truncated";
  EXPECT_EQ(read("shadowColor", QStringLiteral("red")).shadowColor, 0x80000000u);
  EXPECT_EQ(read("fontWeight", 450).fontWeight, 450) << "kept as stored; drawn at 500";
}

// Checks that what toPersistMap writes is what fromPersist reads, for the defaults and for an
// edited style. A key spelt differently on one side would show up as a field back at its default.
TEST(GprTransparentRosterStyle, WrittenStyleReadsBackWithEightBitChannels) {
  const QJsonObject defaults = GprTransparentRosterStyle().toPersistMap();
  EXPECT_EQ(defaults.size(), 17);
  // Compared as qint64: a colour stored through a signed int would come back negative here.
  EXPECT_EQ(defaults.value(QStringLiteral("shadowColor")).toInteger(), qint64(0x80000000));
  EXPECT_EQ(defaults.value(QStringLiteral("fontColor")).toInteger(), qint64(0xFF000000));
  EXPECT_EQ(defaults.value(QStringLiteral("rowNumberDirection")).toInteger(), 0);
  EXPECT_EQ(GprTransparentRosterStyle::fromPersist(defaults), GprTransparentRosterStyle());

  // 0.5 × 255 = 127.5 rounds away from zero to 128, which is 0x80.
  EXPECT_EQ(gprArgbFromChannels(0.5, 1, 0.5, 0), 0x80FF8000u);
  EXPECT_EQ(gprArgbFromChannels(1, 2, -1, 0.2), 0xFFFF0033u) << "clamped, 51 = 0.2 × 255";

  GprTransparentRosterStyle edited;
  edited.rowSpacing = 3.5;
  edited.fontFamily = QStringLiteral(" Noto Sans CJK SC ");
  // The channels round to 128, 64 and 191, so the colour is 0xFF8040BF before it is stored and
  // nothing more is lost on the way back.
  edited.fontColor = gprArgbFromChannels(1, 0.5, 0.25, 0.75);
  edited.shadowEnabled = true;
  edited.shadowColor = 0x40123456u;
  edited.showRowNumber = true;
  edited.rowNumberDirection = Dir::rightStart;
  // Above the layout's cap of 100 on purpose: the record has to return 150 unchanged.
  edited.rowNumberColSpacing = 150;
  EXPECT_EQ(GprTransparentRosterStyle::fromPersist(edited.toPersistMap()), edited);
}

// Three rows with a longest row of five make 3 × 5 = 15 cells, blank ones included.
TEST(GprTransparentRosterLayout, GridOfLongestRowWithEmptySlots) {
  GprTransparentRosterStyle style;
  const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(trRows({5, 3, 4}), style);
  ASSERT_EQ(layout.nameCells.size(), 15u);
  EXPECT_TRUE(layout.rowLabelCells.empty());
  const QString e = QStringLiteral("\u3000");
  // Back row (row 3, faces 9..12) on top; short rows flush left.
  EXPECT_EQ(trRowTexts(layout, 0, 5), (QStringList{"甲9", "甲10", "甲11", "甲12", e}));
  EXPECT_EQ(trRowTexts(layout, 1, 5), (QStringList{"甲6", "甲7", "甲8", e, e}));
  EXPECT_EQ(trRowTexts(layout, 2, 5), (QStringList{"甲1", "甲2", "甲3", "甲4", "甲5"}));
  // Taken from the layout instead of a fixed number, because the width depends on the font's
  // metrics.
  const double colW = layout.nameCells[0].rect.width();
  for (const auto& cell : layout.nameCells) EXPECT_DOUBLE_EQ(cell.rect.width(), colW);
  EXPECT_GT(colW, 2 * 18) << "names wider than the minimum widen every column";
  GprTransparentRosterStyle large;
  large.fontSize = 40;
  // One ideograph at size 40 is about 40 wide, 60 with the insets, which is below the minimum of
  // 80.
  const GprTransparentRosterLayout one = computeGprTransparentRosterLayout({trFace(1, 0, 10, 1, "王")}, large);
  EXPECT_DOUBLE_EQ(one.nameCells[0].rect.width(), 2 * 40) << "a short name keeps the 2 × size minimum";
  EXPECT_DOUBLE_EQ(layout.width, 5 * colW + 4 * 12);
  // That is 64.8 for the rows plus 16 for the two gaps, 80.8 in all.
  EXPECT_DOUBLE_EQ(layout.height, 3 * 1.2 * 18 + 2 * 8);
  // Cell 5 is the first of the second line from the top, 21.6 + 8 = 29.6 down.
  EXPECT_DOUBLE_EQ(layout.nameCells[5].rect.top(), 1.2 * 18 + 8);

  // A face without a row is not laid out, so a list of such faces gives the bare 1 × 1 layout.
  const GprTransparentRosterLayout none = computeGprTransparentRosterLayout({trFace(1, 0, 10, std::nullopt, "甲")}, style);
  EXPECT_EQ(none.width, 1);
  EXPECT_EQ(none.height, 1);
  EXPECT_TRUE(none.nameCells.empty());
}

// The front row has three people and the back row five, so the front row shows on which side the
// two blank slots fall. The second case sets rightStart with labels off and expects plain left to
// right order.
TEST(GprTransparentRosterLayout, DirectionsAndLabels) {
  const QString e = QStringLiteral("\u3000");
  struct Case {
    bool labels;
    Dir direction;
    QStringList frontRow;
    QString backLabel;
  } cases[] = {
      {true, Dir::rightStart, {e, e, "甲3", "甲2", "甲1"}, "第二排右起："},
      {false, Dir::rightStart, {"甲1", "甲2", "甲3", e, e}, ""},
      {true, Dir::leftStart, {"甲1", "甲2", "甲3", e, e}, "第二排左起："},
      {true, Dir::normal, {"甲1", "甲2", "甲3", e, e}, "第二排："},
  };
  for (const Case& c : cases) {
    GprTransparentRosterStyle style;
    style.showRowNumber = c.labels;
    style.rowNumberDirection = c.direction;
    // Far above the cap, so the offset of the first name cell below proves the clamp.
    style.rowNumberColSpacing = 500;
    const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(trRows({3, 5}), style);
    EXPECT_EQ(trRowTexts(layout, 1, 5), c.frontRow) << int(c.direction) << c.labels;
    if (!c.labels) {
      EXPECT_TRUE(layout.rowLabelCells.empty());
      EXPECT_EQ(layout.nameCells[0].rect.left(), 0);
      continue;
    }
    ASSERT_EQ(layout.rowLabelCells.size(), 2u);
    EXPECT_EQ(layout.rowLabelCells[0].text, c.backLabel);
    const double t = layout.rowLabelCells[0].rect.width();
    EXPECT_GT(t, 0);
    EXPECT_DOUBLE_EQ(layout.nameCells[0].rect.left(), t + 100) << "label gap capped at 100";
    // 700 is the default label weight; names default to 500, so this also shows that the labels do
    // not take the name weight.
    EXPECT_EQ(layout.rowLabelCells[0].style.font.weight(), 700);
  }
}

TEST(GprTransparentRosterLayout, RowsFollowBoxCentresLikeTheOtherOutputs) {
  // A wide box starting left of a narrow one whose centre lies further left.
  const std::vector<GprRosterOutputFace> faces = {trFace(1, 0, 300, 1, "宽"), trFace(2, 50, 20, 1, "窄"),
                                                  trFace(3, 400, 20, 1, "乙"), trFace(4, 390, 40, 1, "丙")};
  const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(faces, GprTransparentRosterStyle());
  EXPECT_EQ(trRowTexts(layout, 0, 4), (QStringList{"窄", "宽", "乙", "丙"})) << "equal centres: smaller id first";
}

// Covers the clamps that apply when a value is used, and the step from logical size to pixel size.
TEST(GprTransparentRosterLayout, WeightsCapsAndExportSize) {
  struct W {
    double in;
    int out;
  } weights[] = {{450, 500}, {449, 400}, {50, 100}, {1000, 900}, {480, 500}, {520, 500}};
  for (const W& w : weights) EXPECT_EQ(gprTransparentRosterNameFontWeight(w.in), w.out) << w.in;

  GprTransparentRosterStyle style;
  // Far over the limit; the dimensions below have to use a margin of 120.
  style.sheetPadding = 500;
  style.shadowEnabled = true;
  style.shadowBlur = 90;
  EXPECT_EQ(style.rosterTextShadows()->blur, 64);
  style.shadowEnabled = false;
  EXPECT_FALSE(style.rosterTextShadows());

  // Filled in by hand, so the sizes are exact and do not depend on any font.
  GprTransparentRosterLayout layout;
  layout.width = 100;
  layout.height = 50.2;
  GprTransparentPngExportDims d = gprTransparentPngExportDims(layout, style);
  EXPECT_EQ(d.margin, 120);
  EXPECT_EQ(d.logicalWidth, 340);
  // 50.2 + 2 × 120 = 290.2, rounded up.
  EXPECT_EQ(d.logicalHeight, 291);
  EXPECT_EQ(d.pixelWidth, 680);

  style.sheetPadding = 0;
  layout.width = 10000;
  layout.height = 2000;
  d = gprTransparentPngExportDims(layout, style);
  // At factor 2 the sheet would be 20000 wide, so the factor drops to 16384 / 10000. The height
  // follows as 2000 × 1.6384 = 3276.8, rounded to 3277.
  EXPECT_DOUBLE_EQ(d.factor, 1.6384);
  EXPECT_EQ(d.pixelWidth, 16384);
  EXPECT_EQ(d.pixelHeight, 3277);
  EXPECT_EQ(gprTransparentRosterExportPngPixelSize(layout, style), QSizeF(16384, 3277));
}

// Where ink lies in columns of an image: first and last column with alpha.
std::pair<int, int> trInkColumns(const QImage& image) {
  // Both stay -1 when no column has ink, which the caller uses to recognise an empty drawing.
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      // The threshold passes over the faint edge pixels of antialiased glyphs, which would
      // otherwise move the first or last column.
      if (qAlpha(image.pixel(x, y)) > 40) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

TEST(GprTransparentRosterCells, NamesSpreadToTheInsetsOrAreCut) {
  GprTransparentRosterStyle style;
  style.fontSize = 40;
  // Laid out just to obtain a real text style and a cell exactly wide enough for three characters.
  const GprTransparentRosterLayout ref = computeGprTransparentRosterLayout({trFace(1, 0, 10, 1, "张三丰")}, style);
  const GprTransparentRosterTextStyle text = ref.nameCells[0].style;
  const double cellW = ref.nameCells[0].rect.width();
  struct Case {
    QString name;
    double width;
    // False for a single character, which stays at the left inset, and for a long name, which is
    // cut; both end at a place that depends on the glyphs.
    bool spread;  // ink from the left inset to the right inset
  } cases[] = {{"李四", cellW, true}, {"张三丰", cellW, true}, {"王", cellW, false},
               {"欧阳长名字很长", cellW, false}};
  std::map<QString, int> lastInk;
  for (const Case& c : cases) {
    QImage image(int(c.width), 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      paintGprTransparentRosterLayoutCells(p, {{QRectF(0, 0, c.width, 60), c.name, text}}, true);
    }
    const auto [first, last] = trInkColumns(image);
    ASSERT_GE(first, 0) << c.name.toStdString();
    lastInk[c.name] = last;
    EXPECT_NEAR(first, 10, 4) << c.name.toStdString() << " starts at the left inset";
    if (c.spread) {
      // Glyph ink stops short of the advance by the side bearing.
      EXPECT_NEAR(last, c.width - 10, 7) << c.name.toStdString() << " ends at the right inset";
    } else {
      // Without spreading the end is not fixed, but the ink still must not run past the right
      // inset.
      EXPECT_LT(last, c.width - 10 + 1) << c.name.toStdString();
    }
  }
  EXPECT_NEAR(lastInk["李四"], lastInk["张三丰"], 3) << "two characters spread as wide as three";
  // Empty slots and too-narrow cells draw nothing.
  for (const auto& [name, width] : std::vector<std::pair<QString, double>>{{"\u3000", cellW}, {"", cellW}, {"李四", 20}}) {
    // The third case is 20 wide, so the two insets leave an inner width of 0 and the name is
    // skipped.
    QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      paintGprTransparentRosterLayoutCells(p, {{QRectF(0, 0, width, 60), name, text}}, true);
    }
    EXPECT_EQ(trInkColumns(image).first, -1) << name.toStdString();
  }
}

// Runs the whole export with labels, shadow and a custom colour, then lets outside tools judge the
// file, so a fault shared by Qt's writer and reader would still be noticed.
TEST(GprTransparentRosterPng, TransparentSheetPassesTheCheckers) {
  GprTransparentRosterStyle style;
  style.showRowNumber = true;
  style.rowNumberDirection = Dir::leftStart;
  style.shadowEnabled = true;
  style.fontColor = 0xFF1E5AC8u;
  style.shadowBlur = 6;
  std::vector<GprRosterOutputFace> faces = trRows({5, 3, 4});
  faces[0].matchedName = QStringLiteral("欧阳娜娜");
  faces[1].matchedName = QStringLiteral("王五");
  // Has no row and must not affect the sheet; the layout computed below from the same list gives
  // the expected size.
  faces.push_back(trFace(99, 0, 10, std::nullopt, "不在座"));
  const QByteArray png = gprRenderTransparentRosterGridPng(faces, style);
  const QString path = trOutPath(QStringLiteral("transparent_roster.png"));
  {
    // The inner block closes the file, so its bytes are on disk before the tools open it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
  }
  const GprTransparentRosterLayout layout = computeGprTransparentRosterLayout(faces, style);
  const GprTransparentPngExportDims d = gprTransparentPngExportDims(layout, style);
  int code = -1;
  const QString check = toolOutput(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path}, &code);
  EXPECT_EQ(code, 0) << check.toStdString();
  EXPECT_TRUE(check.contains(QStringLiteral("RGB+alpha"))) << check.toStdString();
  // "false" for opaque confirms that transparency is really in the file and not just an unused
  // alpha channel.
  EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h %[opaque]"), path})
                .toLower(),
            QStringLiteral("%1 x %2 false").arg(d.pixelWidth).arg(d.pixelHeight));

  const QImage image = QImage::fromData(png);
  // The default padding of 20 keeps the names well away from this corner.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the margin stays transparent";
  EXPECT_EQ(image.format(), QImage::Format_ARGB32);
  // Text in its colour and a soft shadow: both opaque ink and half-covered pixels.
  int opaque = 0, partial = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int a = qAlpha(image.pixel(x, y));
      // A comparison adds 0 or 1, so each pixel lands in at most one of the two counts and clear
      // pixels in neither.
      opaque += a == 255;
      partial += a > 0 && a < 255;
    }
  }
  EXPECT_GT(opaque, 200);
  // The blurred shadow covers a wider area than the solid cores of the strokes.
  EXPECT_GT(partial, opaque);

  // The preview of the same sheet: black outside, the checkerboard within.
  const QImage preview = gprRenderTransparentRosterPreview(faces, style, 1.5);
  preview.save(trOutPath(QStringLiteral("transparent_roster_preview.png")));
  // 40 is the default padding of 20 on both sides, scaled along with the layout.
  EXPECT_EQ(preview.width(), int(std::ceil((layout.width + 40) * 1.5)));
  const QRgb corner = preview.pixel(1, 1);
  // Pixel (1, 1) lies in the margin, where no text covers the board; both greys are accepted so
  // the test does not depend on which square comes first.
  EXPECT_TRUE(corner == qRgb(0xED, 0xED, 0xED) || corner == qRgb(0xD1, 0xD1, 0xD1));
}

TEST(GprTransparentRosterPng, RefusalsNameTheirReason) {
  GprTransparentRosterStyle style;
  struct Case {
    std::vector<GprRosterOutputFace> faces;
    QString message;
  } cases[] = {
      {{}, "无座次数据"},
      {{trFace(1, 0, 10, std::nullopt, "甲")}, "无座次数据"},
      // 2000 seats in one row: far past 16384 logical pixels.
      {trRows({2000}), "名单过大，无法导出图片"},
  };
  for (const Case& c : cases) {
    try {
      gprRenderTransparentRosterGridPng(c.faces, style);
      // Reached only when the call returns; without it a missing exception would let the case pass
      // unnoticed.
      ADD_FAILURE() << "no refusal for " << c.message.toStdString();
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// Blurs a small white block far from the edges, where the blur should move ink about without
// losing it.
TEST(GprTransparentRosterBlur, SpreadsInkAndKeepsItsSum) {
  QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(20, 20, 0xFFFFFFFFu);
  // Sets the four pixels from (19, 19) to (20, 20), the one above among them, so the starting
  // alpha is 4 × 255 = 1020.
  for (int i = 0; i < 4; ++i) image.setPixel(19 + i % 2, 19 + i / 2, 0xFFFFFFFFu);
  // Sigma 3 gives box radii 2, 2 and 3, so ink travels at most 7 pixels and none is lost over the
  // border of the 41 pixel image.
  gprBlurPremultipliedImage(image, 3);
  int total = 0;
  for (int y = 0; y < 41; ++y) {
    for (int x = 0; x < 41; ++x) total += qAlpha(image.pixel(x, y));
  }
  // The margin of 15 percent allows for rounding to whole bytes in each of the six line passes.
  EXPECT_NEAR(total, 4 * 255, 4 * 255 * 0.15);
  // Six rows below the block, still inside the reach of 7.
  EXPECT_GT(qAlpha(image.pixel(20, 26)), 0) << "two sigmas out still has ink";
  EXPECT_LT(qAlpha(image.pixel(20, 20)), 128);
  // Nineteen pixels from the block, beyond what the three boxes can reach.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
}  // namespace zv
