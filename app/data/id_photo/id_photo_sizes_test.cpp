/*
 * Checks how size payloads are parsed, how the resulting configuration answers lookups and
 * searches, and the arithmetic for print resolution and centred cropping. Payloads are written as
 * JSON text and turned into values by a helper, then parsed; the results are flattened to string
 * lists so that one comparison covers content and order. The tables name their cases through
 * SCOPED_TRACE, so a failure inside a loop tells which row it came from. The tests share no state
 * and can run in any order.
 */
#include "data/id_photo/id_photo_crop.h"
#include "data/id_photo/id_photo_sizes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "utils/data_errors.h"

namespace zv {
namespace {

// Wraps the text in an array before parsing, because QJsonDocument takes an object or array at the
// top level, while some payloads here are a bare number or a quoted string. "42" becomes "[42]",
// whose first element is the number 42.
QJsonValue idsJson(const char* text) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
  EXPECT_TRUE(doc.isArray()) << text;
  return doc.array().first();
}

QStringList idsIds(const QList<IdPhotoSpec>& specs) {
  QStringList out;
  for (const IdPhotoSpec& s : specs) out << s.id;
  return out;
}

// Joins id and label as "id=label", so a list comparison catches a wrong label as well as a wrong
// id or order.
QStringList idsCategoryIds(const QList<IdPhotoCategory>& categories) {
  QStringList out;
  for (const IdPhotoCategory& c : categories) out << c.id + QLatin1Char('=') + c.label;
  return out;
}

// Specs keep the payload's order even where inferred categories are re-sorted: specs 1, 2, 3
// arrive as visa, school, standard, yet the categories come out as standard, visa, school. In the
// loose-number case one of five entries survives: "abc" gives no width, 0 is not positive, one is
// custom and one is not an object.
TEST(IdPhotoSpecsParse, PayloadShapesGiveTheirSpecsAndCategories) {
  const struct {
    const char* name;
    const char* payload;
    QStringList specs;
    QStringList categories;
  } cases[] = {
      {"a bare list infers categories", R"([{"id":"a","name":"一寸","widthPx":295,"heightPx":413,"category":"standard"}])",
       {"a"}, {"standard=常用标准"}},
      {"photoSpecs read as specs", R"({"photoSpecs":[{"id":"p","name":"二寸","widthPx":413,"heightPx":579}]})", {"p"},
       {"other=其他"}},
      {"a null specs falls back to photoSpecs",
       R"({"specs":null,"photoSpecs":[{"id":"p","name":"二寸","widthPx":413,"heightPx":579}]})", {"p"}, {"other=其他"}},
      {"an empty categories list is inferred",
       R"({"specs":[{"id":"v","name":"签证","widthPx":600,"heightPx":600,"category":"visa"}],"categories":[]})", {"v"},
       {"visa=签证护照"}},
      {"given categories are kept, unused ones too",
       R"({"specs":[{"id":"v","name":"签证","widthPx":600,"heightPx":600,"category":"visa"}],
           "categories":[{"id":"x","label":"自定"},5,{"id":"visa","label":"签证"}]})",
       {"v"}, {"x=自定", "visa=签证"}},
      {"known categories first in table order, unknown ones after",
       R"([{"id":"1","name":"a","widthPx":1,"heightPx":1,"category":"visa"},
           {"id":"2","name":"b","widthPx":1,"heightPx":1,"category":"school"},
           {"id":"3","name":"c","widthPx":1,"heightPx":1,"category":"standard"}])",
       {"1", "2", "3"}, {"standard=常用标准", "visa=签证护照", "school=school"}},
      {"loose numbers: text and rounding; unreadable and custom specs dropped",
       R"([{"id":"t","name":"a","widthPx":"413","heightPx":579.6},{"id":"bad","name":"b","widthPx":"abc","heightPx":5},
           {"id":"c","name":"c","widthPx":10,"heightPx":10,"custom":true},{"id":"z","name":"z","widthPx":0,"heightPx":5},
           "not an object"])",
       {"t"}, {"other=其他"}},
      {"sides above the limit are not offered",
       R"([{"id":"huge","name":"a","widthPx":5001,"heightPx":400},{"id":"edge","name":"b","widthPx":5000,"heightPx":5000}])",
       {"edge"}, {"other=其他"}},
      {"a JSON text is decoded", R"("[{\"id\":\"s\",\"name\":\"n\",\"widthPx\":3,\"heightPx\":4}]")", {"s"}, {"other=其他"}},
      {"a blank text is empty", R"("   ")", {}, {}},
      {"a number is empty", "42", {}, {}},
      {"a map without a list has no specs", R"({"specs":{"id":"a"}})", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IdPhotoSpecsConfig config = IdPhotoSpecsConfig::parseConfigPayload(idsJson(c.payload));
    EXPECT_EQ(idsIds(config.specs()), c.specs);
    EXPECT_EQ(idsCategoryIds(config.categories()), c.categories);
  }
  // Parsed again because the table compares ids and would not notice a wrongly converted number.
  // The text "413" must read as 413, 579.6 must round to 580, and the millimetre text "25.5" must
  // keep its fraction.
  const IdPhotoSpecsConfig loose = IdPhotoSpecsConfig::parseConfigPayload(
      idsJson(R"([{"id":"t","name":"a","widthPx":"413","heightPx":579.6,"widthMm":"25.5","heightMm":35}])"));
  // Stops the test here if the spec was dropped, since the next lines index the first element.
  ASSERT_EQ(loose.specs().size(), 1);
  EXPECT_EQ(loose.specs()[0].widthPx, 413);
  EXPECT_EQ(loose.specs()[0].heightPx, 580);
  EXPECT_EQ(loose.specs()[0].widthMm, 25.5);
}

// In order: a numeric id, a missing name, a numeric category, a text for the boolean, a category
// without a label, and a text that is not JSON. The category case throws although the specs list
// is empty. The last payload is itself a valid JSON string, so idsJson accepts it and the failure
// arises in parseConfigPayload.
TEST(IdPhotoSpecsParse, WrongTypesOfRequiredOrTypedKeysAndBadJsonThrow) {
  for (const char* payload : {R"([{"id":7,"name":"a","widthPx":1,"heightPx":1}])", R"([{"id":"a","widthPx":1,"heightPx":1}])",
                              R"([{"id":"a","name":"a","category":3,"widthPx":1,"heightPx":1}])",
                              R"([{"id":"a","name":"a","custom":"yes","widthPx":1,"heightPx":1}])",
                              R"({"specs":[],"categories":[{"id":"x"}]})", R"("{not json")"}) {
    SCOPED_TRACE(payload);
    EXPECT_THROW(IdPhotoSpecsConfig::parseConfigPayload(idsJson(payload)), StateError);
  }
}

// The data mixes both kinds of size: "one" and "two" have millimetres, "exam" and "misc" have
// pixels alone. "misc" names no category and so falls under "other", which the payload's
// categories leave out, while "unused" is listed without any spec.
TEST(IdPhotoSpecsQueries, LabelsLookupsAndSearch) {
  const IdPhotoSpecsConfig config = IdPhotoSpecsConfig::parseConfigPayload(idsJson(R"({
    "specs":[{"id":"one","name":"一寸","category":"standard","widthPx":295,"heightPx":413,"widthMm":25,"heightMm":35},
             {"id":"two","name":"二寸","category":"standard","widthPx":413,"heightPx":579,"widthMm":35,"heightMm":49.5},
             {"id":"exam","name":"公务员考试","category":"exam","widthPx":295,"heightPx":413},
             {"id":"misc","name":"Other Size","widthPx":600,"heightPx":600}],
    "categories":[{"id":"standard","label":"常用标准"},{"id":"exam","label":"考试报名"},{"id":"unused","label":"没用"}]})"));
  EXPECT_EQ(config.specById("two")->comboLabel(), QStringLiteral("二寸 (35×49.5mm)"));
  EXPECT_EQ(config.specById("exam")->comboLabel(), QStringLiteral("公务员考试 (295×413px)"));
  EXPECT_EQ(config.specById("one")->sizeLabel(), QStringLiteral("25×35mm"));
  // Without any size the label is the bare name, with no empty parentheses after it.
  const IdPhotoSpec bare{.id = QStringLiteral("n"), .name = QStringLiteral("无尺寸")};
  EXPECT_EQ(bare.comboLabel(), QStringLiteral("无尺寸"));
  EXPECT_FALSE(config.specById("").has_value());
  EXPECT_FALSE(config.specById("gone").has_value());
  EXPECT_EQ(config.defaultSpecId(), QStringLiteral("one"));
  EXPECT_EQ(IdPhotoSpecsConfig().defaultSpecId(), QString());
  // "other" is not among the payload's categories: the built-in label.
  EXPECT_EQ(config.categoryLabel("other"), QStringLiteral("其他"));
  // Neither the payload nor the built-in table has a label for "school", so the id itself is
  // returned.
  EXPECT_EQ(config.categoryLabel("school"), QStringLiteral("school"));
  // "unused" is left out because no spec refers to it; "other" is absent too, although "misc" uses
  // it, as the payload's list does not contain it.
  EXPECT_EQ(idsCategoryIds(config.selectableCategories()), (QStringList{"standard=常用标准", "exam=考试报名"}));

  // The search looks at the size label as shown, not at the stored numbers. "413" therefore finds
  // "exam" through "295×413px" but neither "one" nor "two", which also have a 413 pixel side but
  // are labelled in millimetres.
  const struct {
    std::optional<QString> category;
    const char* query;
    QStringList found;
  } searches[] = {
      {std::nullopt, "", {"one", "two", "exam", "misc"}},
      {QStringLiteral("exam"), "  ", {"exam"}},  // blanks keep the category view
      {QStringLiteral("exam"), "mm", {"one", "two"}},  // a search ignores the category
      {std::nullopt, "考试报名", {"exam"}},              // a category's label
      {std::nullopt, "other SIZE", {"misc"}},          // case folded
      {std::nullopt, "413", {"exam"}},  // sizes in mm hide the pixels
      {std::nullopt, "无此规格", {}},
  };
  for (const auto& s : searches) {
    SCOPED_TRACE(s.query);
    EXPECT_EQ(idsIds(config.filterSelectableSpecs(s.category, QString::fromUtf8(s.query))), s.found);
  }
}

TEST(IdPhotoSpecs, APrintedSizeGivesTheResolutionItsPixelsPrintAt) {
  const struct {
    const char* name;
    std::optional<int> w, h;
    std::optional<double> mmW, mmH;
    std::optional<IdPhotoDpi> dpi;
  } cases[] = {
      {"ID card", 358, 441, 26, 32, IdPhotoDpi{350, 350}},
      {"two inch", 413, 579, 35, 49, IdPhotoDpi{300, 300}},
      {"axes apart", 600, 600, 50.8, 25.4, IdPhotoDpi{300, 600}},
      {"capped", 5000, 5000, 0.001, 0.001, IdPhotoDpi{65535, 65535}},
      {"no millimetres", 358, 441, std::nullopt, std::nullopt, std::nullopt},
      {"one side only", 358, 441, 26, std::nullopt, std::nullopt},
      {"no pixels", std::nullopt, 441, 26, 32, std::nullopt},
      {"zero length", 358, 441, 0, 32, std::nullopt},
      {"negative pixels", -358, 441, 26, 32, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdPhotoSpec spec;
    spec.widthPx = c.w, spec.heightPx = c.h, spec.widthMm = c.mmW, spec.heightMm = c.mmH;
    // Compares optionals, so a row expecting none fails if any resolution is returned.
    EXPECT_EQ(spec.printDpi(), c.dpi);
  }
}

// One side of the source is kept whole and the other is trimmed equally at both ends: 3000x4000
// cropped to a square keeps the width and starts 500 down. A source of zero width yields a
// zero-width rectangle at full height, and a zero target side returns the whole source.
TEST(IdPhotoCenterCrop, TheLargestCentredRectangleOfTheAspect) {
  const struct {
    double w, h, tw, th;
    QRectF expected;
  } cases[] = {
      {4000, 3000, 413, 579, QRectF((4000 - 3000.0 * 413 / 579) / 2, 0, 3000.0 * 413 / 579, 3000)},
      {3000, 4000, 600, 600, QRectF(0, 500, 3000, 3000)},
      {826, 1158, 413, 579, QRectF(0, 0, 826, 1158)},  // the exact ratio
      {0, 3000, 413, 579, QRectF(0, 0, 0, 3000)},
      {4000, 3000, 0, 579, QRectF(0, 0, 4000, 3000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to " << c.tw << "x" << c.th);
    const QRectF r = computeIdPhotoCenterCropRect(c.w, c.h, c.tw, c.th);
    EXPECT_NEAR(r.left(), c.expected.left(), 1e-9);
    EXPECT_NEAR(r.top(), c.expected.top(), 1e-9);
    EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
  }
  // Repeats the first case with literal numbers, because the table's expectation is written as a
  // formula: 3000 * 413 / 579 is about 2139.9, and half of the remaining 1860.1 is 930.05.
  const QRectF wide = computeIdPhotoCenterCropRect(4000, 3000, 413, 579);
  EXPECT_NEAR(wide.width(), 2139.9, 0.05);
  EXPECT_NEAR(wide.left(), 930.05, 0.005);
}

}  // namespace
}  // namespace zv
