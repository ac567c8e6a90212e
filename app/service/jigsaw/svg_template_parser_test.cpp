/*
 * Feeds short SVG texts to the template parser, the transform reader and the path reader and
 * checks the geometry that comes back. Slots are judged mostly by their bounding boxes, transforms
 * by where they send one point, and malformed input by the absence of a result.
 */
#include "service/jigsaw/svg_template_parser.h"

#include <gtest/gtest.h>

#include "service/jigsaw/svg_path_data.h"

namespace {

using namespace zv::jigsaw;

// Both arguments go in through one arg() call, so a percent sign in the first is not taken for a
// placeholder.
QString svg(const QString& rootAttrs, const QString& body) {
  return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" %1>%2</svg>").arg(rootAttrs, body);
}

// Takes two corners, not a width and height, and allows for rounding from mapped outlines.
void expectRect(const QRectF& r, double x0, double y0, double x1, double y1) {
  EXPECT_NEAR(r.left(), x0, 1e-6);
  EXPECT_NEAR(r.top(), y0, 1e-6);
  EXPECT_NEAR(r.right(), x1, 1e-6);
  EXPECT_NEAR(r.bottom(), y1, 1e-6);
}

TEST(SvgTemplateParser, ViewBoxGivesTheCanvasSize) {
  struct Case {
    const char* root;
    int w, h;
  };
  // Covers comma separators, too few values, no viewBox at all, and a fractional width, which
  // falls back to 1200 while the height is kept.
  const Case cases[] = {{"viewBox=\"0,0,800,600\"", 800, 600}, {"viewBox=\"0 0 800\"", 1200, 1200},
                        {"", 1200, 1200},                      {"viewBox=\"0 0 1080 1920\"", 1080, 1920},
                        {"viewBox=\"0 0 1080.5 1920\"", 1200, 1920}};
  for (const auto& c : cases) {
    const auto g = parseSvgTemplate(svg(QString::fromUtf8(c.root), {}), 2);
    ASSERT_TRUE(g) << c.root;
    EXPECT_EQ(g->width, c.w) << c.root;
    EXPECT_EQ(g->height, c.h) << c.root;
  }
}

// Mixes both kinds of slot in one document, with slot-1 present as a clip path and as a rect.
// Neither `slot-b`, which has no number, nor that rect adds a slot, so five remain.
TEST(SvgTemplateParser, ClipPathsWinOverShapesAndSlotsSortByIndex) {
  const auto g = parseSvgTemplate(
      svg({}, "<defs><clipPath id=\"slot-2\"><rect x=\"10\" y=\"20\" width=\"100\" height=\"50\"/></clipPath>"
              "<clipPath id=\"slot-1\" transform=\"translate(5,5)\"><rect x=\"10\" y=\"20\" width=\"100\" height=\"50\"/>"
              "</clipPath><clipPath id=\"slot-a\"><circle cx=\"0\" cy=\"0\" r=\"10\"/></clipPath></defs>"
              "<rect id=\"slot-1\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>"
              "<path id=\"slot-b\" d=\"M0 0 L5 5\"/>"
              "<g transform=\"scale(2)\"><polyline id=\"slot-3\" points=\"0,0 10,0 10,10\"/></g>"
              "<polygon id=\"slot-4\" points=\"0,0 10\"/>"),
      5);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->photoSlots.size(), 5);
  EXPECT_EQ(g->photoSlots[0].index, 0);  // slot-a reads as 0
  expectRect(g->photoSlots[0].bounds, -10, -10, 10, 10);
  EXPECT_EQ(g->photoSlots[1].index, 1);
  expectRect(g->photoSlots[1].bounds, 15, 25, 115, 75);  // the clip path, not the rect
  expectRect(g->photoSlots[2].bounds, 10, 20, 110, 70);
  // An open polyline: two segments, scaled by its group.
  EXPECT_EQ(g->photoSlots[3].path.elementCount(), 3);
  // The points reach 10 in each direction, and the group's scale(2) doubles that.
  expectRect(g->photoSlots[3].bounds, 0, 0, 20, 20);
  // Three numbers make only one point, so the slot exists with an empty outline.
  EXPECT_TRUE(g->photoSlots[4].path.isEmpty());
  EXPECT_TRUE(g->photoSlots[4].bounds.isEmpty());

  // A polygon with the same points is closed.
  const auto closed = parseSvgTemplate(svg({}, "<polygon id=\"slot-0\" points=\"0,0 10,0 10,10\"/>"), 1);
  ASSERT_TRUE(closed);
  // Closing adds a line back to the first point, as the last one differs from it.
  EXPECT_GT(closed->photoSlots[0].path.elementCount(), 3);
}

TEST(SvgTemplateParser, PhotoCountLimitsEachPass) {
  QString clips;
  for (int i : {4, 0, 3, 1, 2}) clips += QStringLiteral("<clipPath id=\"slot-%1\"><rect width=\"1\" height=\"1\"/></clipPath>").arg(i);
  // The clip pass takes 4, 0 and 3 and stops at the limit of three; slot-9 is appended before the
  // shape pass tests the limit.
  const auto g = parseSvgTemplate(svg({}, clips + "<rect id=\"slot-9\" width=\"2\" height=\"2\"/>"), 3);
  ASSERT_TRUE(g);
  // The first three in document order, sorted; the shape pass still adds one.
  QList<int> indices;
  for (const auto& s : g->photoSlots) indices.append(s.index);
  EXPECT_EQ(indices, (QList<int>{0, 3, 4, 9}));
}

TEST(SvgTemplateParser, TransformsActRightmostFirst) {
  struct Case {
    const char* text;
    QPointF in, out;
  };
  // In the row with two functions, (1, 1) is doubled to (2, 2) and then moved to (12, 2). The
  // four-value matrix and the unknown name leave the point alone.
  const Case cases[] = {
      {"rotate(90 50 50)", {100, 50}, {50, 100}},
      {"scale(2)", {3, 4}, {6, 8}},
      {"skewX(45)", {0, 10}, {10, 10}},
      {"matrix(1 0 0 1)", {3, 4}, {3, 4}},
      {"matrix(1,0,0,1,5,6)", {3, 4}, {8, 10}},
      {"translate(10) scale(2)", {1, 1}, {12, 2}},
      {"unknown(3)", {3, 4}, {3, 4}},
  };
  for (const auto& c : cases) {
    const QPointF p = parseSvgTransform(QString::fromUtf8(c.text)).map(c.in);
    EXPECT_NEAR(p.x(), c.out.x(), 1e-9) << c.text;
    EXPECT_NEAR(p.y(), c.out.y(), 1e-9) << c.text;
  }
}

TEST(SvgTemplateParser, PathDataCoversTheGrammarAndRefusesMalformedData) {
  // Relative lines and an arc of a 50-radius quarter circle.
  auto p = parseSvgPathData(QStringLiteral("M350 150 h200 a50 50 0 0 1 50 50 v200 l-250 0z"));
  ASSERT_TRUE(p);
  expectRect(p->boundingRect(), 350, 150, 600, 400);
  // The arc's centre is (550, 200). This point lies about 56.6 from it, beyond the radius of 50,
  // and the next one about 31.6, inside.
  EXPECT_TRUE(p->contains(QPointF(590, 160)) == false);  // the rounded corner is cut off
  EXPECT_TRUE(p->contains(QPointF(560, 170)));
  // A full circle from two half arcs, compact flags and numbers.
  auto c = parseSvgPathData(QStringLiteral("M0,50A50,50,0,1,1,100,50a50 50 0 1 1-100 0Z"));
  ASSERT_TRUE(c);
  // The two arcs share the diameter from (0, 50) to (100, 50), one bulging each way, so the box is
  // the whole circle.
  expectRect(c->boundingRect(), 0, 0, 100, 100);
  // Runs C, S, Q and T in a chain, so S and T each mirror a real control point.
  auto curves = parseSvgPathData(QStringLiteral("M0 0C0 10 10 10 10 0S20-10 20 0Q25 5 30 0T40 0"));
  ASSERT_TRUE(curves);
  EXPECT_NEAR(curves->currentPosition().x(), 40, 1e-9);
  auto implicitLines = parseSvgPathData(QStringLiteral("m1 1 2 2 3 3"));
  ASSERT_TRUE(implicitLines);
  EXPECT_EQ(implicitLines->currentPosition(), QPointF(6, 6));
  // L lacks its second number, and X is no command.
  EXPECT_FALSE(parseSvgPathData(QStringLiteral("M0 0 L5")));
  EXPECT_FALSE(parseSvgPathData(QStringLiteral("X10")));
  // One bad outline refuses the whole template; it does not just drop the slot.
  EXPECT_FALSE(parseSvgTemplate(svg({}, "<path id=\"slot-0\" d=\"M0 0 Q\"/>"), 1));
  EXPECT_FALSE(parseSvgTemplate(QStringLiteral("<svg><rect></svg>"), 1));
  EXPECT_FALSE(parseSvgTemplate(
      QStringLiteral("<!DOCTYPE svg [<!ENTITY a \"x\">]><svg viewBox=\"0 0 9 9\">&a;</svg>"), 1));
}

}  // namespace
