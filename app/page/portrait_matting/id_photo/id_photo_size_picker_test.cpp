// The photo-size field and its picker as the photographer uses them: what
// the field shows for empty, stale and missing choices, the category the
// dialog opens on, search and its blank and empty cases, and a row that
// closes the dialog before the choice arrives.
#include "page/portrait_matting/id_photo/id_photo_size_picker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "future_wait.h"
#include "widget_probe.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {
namespace {

// Two categories and four specs, built so that each rule has a case: the two standard sizes share
// a category, us_visa is alone in its own, and poster has no millimetre sizes and 6000 x 9000
// pixels. The string goes through parseConfigPayload, so the tests also depend on what parsing
// leaves out. Changing a size or label here changes the expected field texts and search hits
// below.
IdPhotoSpecsConfig pickerConfig() {
  return IdPhotoSpecsConfig::parseConfigPayload(QJsonDocument::fromJson(R"({
    "categories": [{"id": "standard", "label": "常用标准"}, {"id": "visa", "label": "签证护照"}],
    "specs": [
      {"id": "one_inch", "name": "一寸", "widthPx": 295, "heightPx": 413, "widthMm": 25, "heightMm": 35,
       "category": "standard"},
      {"id": "two_inch", "name": "二寸", "widthPx": 413, "heightPx": 579, "widthMm": 35, "heightMm": 49,
       "category": "standard"},
      {"id": "poster", "name": "海报", "widthPx": 6000, "heightPx": 9000, "category": "standard"},
      {"id": "us_visa", "name": "美国签证", "widthPx": 600, "heightPx": 600, "widthMm": 51, "heightMm": 51,
       "category": "visa"}]})").object());
}

// Hosts the field in a shown window and reads the dialog through its object names, since the
// dialog is built inside a function that returns nothing. A test sets the configuration, opens the
// picker, waits until picker() is non-null, and then uses row(), rowIds(), search() and
// chipsShown(), which all dereference picker() unchecked.
class IdPhotoSpecPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(900, 700);
    field_ = new IdPhotoSpecPickerField([this](const QString& id) {
      // The dialog is gone before the choice arrives.
      openWhenChosen_ = !DialogRoute::openRoutes().isEmpty();
      chosen_ << id;
    }, &host_);
    field_->setFixedWidth(260);
    host_.show();
  }
  void TearDown() override {
    // A test may end with its dialog still open, as the category test does. It is popped here and
    // the pending events run while the field, the host and chosen_ still exist, so nothing is left
    // for the next test to find in openRoutes().
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
  }
  // Looks through the open routes for the picker's body, so null means that no picker is open at
  // the moment.
  QWidget* picker() {
    for (DialogRoute* r : DialogRoute::openRoutes()) {
      if (auto* body = r->findChild<QWidget*>(QStringLiteral("idPhotoSpecPicker"))) return body;
    }
    return nullptr;
  }
  QWidget* row(const char* id) { return picker()->findChild<QWidget*>(QStringLiteral("idPhotoSpecRow_") + id); }
  QStringList rowIds() {
    QStringList ids;
    for (QWidget* w : picker()->findChildren<QWidget*>()) {
      // The prefix "idPhotoSpecRow_" is 15 characters long, so mid(15) leaves the id:
      // "idPhotoSpecRow_us_visa" gives "us_visa". The ids come in the order findChildren returns
      // the widgets, and the comparisons below rely on that order.
      if (w->objectName().startsWith(QLatin1String("idPhotoSpecRow_"))) ids << w->objectName().mid(15);
    }
    return ids;
  }
  // Types as the input method does, then lets the list rebuild.
  void search(const QString& text) {
    auto* box = picker()->findChild<QLineEdit*>(QStringLiteral("idPhotoSpecSearch"));
    // Both calls emit textChanged, so the query passes through empty before the new text arrives.
    // An empty argument ends in the same state as clearing the box.
    box->clear();
    box->insert(text);
    testing_support::processPendingEvents();
  }
  bool chipsShown() { return picker()->findChild<QWidget*>(QStringLiteral("idPhotoSpecChips"))->isVisible(); }

  QWidget host_;
  IdPhotoSpecPickerField* field_ = nullptr;
  QStringList chosen_;
  // Starts as true so that the later check for false can pass only if the callback ran and found
  // no open route.
  bool openWhenChosen_ = true;
};

TEST_F(IdPhotoSpecPicker, TheFieldShowsTheStoredSizeOrTheFirstOfferedAndNothingOpensWithoutOne) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"two_inch", "二寸 (35×49mm)"},
               {"", "一寸 (25×35mm)"},
               {"gone", "一寸 (25×35mm)"},
               {"poster", "一寸 (25×35mm)"}};  // above the side limit: not offered
  // One field serves all the cases, so each setConfig must replace the text left by the case
  // before. "poster" is in the payload but falls back to the first size just as the unknown "gone"
  // does.
  for (const auto& c : cases) {
    field_->setConfig(pickerConfig(), QString::fromUtf8(c.stored));
    EXPECT_EQ(field_->text(), QString::fromUtf8(c.shown)) << c.stored;
  }
  // A stored id alone names nothing: without a configuration the field shows its prompt, even for
  // an id that was valid a moment ago.
  field_->setConfig(std::nullopt, QStringLiteral("one_inch"));
  EXPECT_EQ(field_->text(), QStringLiteral("选择规格"));
  field_->setConfig(IdPhotoSpecsConfig({}, {}), QString());
  EXPECT_EQ(field_->text(), QStringLiteral("选择规格"));
  QTest::mouseClick(field_, Qt::LeftButton);
  // Lets a dialog that was opened late appear before its absence is checked.
  testing_support::processPendingEvents();
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty());
}

TEST_F(IdPhotoSpecPicker, TheDialogOpensOnTheSizesCategoryAndHighlightsOnlyAStoredOfferedSize) {
  // An empty choice: the first offered size, highlighted, in its category.
  field_->setConfig(pickerConfig(), QString());
  QTest::mouseClick(field_, Qt::LeftButton);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return picker() != nullptr; }, "picker"));
  EXPECT_EQ(rowIds(), (QStringList{"one_inch", "two_inch"}));
  EXPECT_TRUE(row("one_inch")->property("selectedSpec").toBool());
  EXPECT_FALSE(row("two_inch")->property("selectedSpec").toBool());
  EXPECT_TRUE(picker()->findChild<QPushButton*>(QStringLiteral("idPhotoSpecChip_standard"))->isChecked());
  // The pop and the event run must come before the next opening, or the wait for picker() could be
  // met at once by the old dialog and the rows read from it.
  DialogRoute::openRoutes().first()->pop();
  testing_support::processPendingEvents();

  // A visa size opens on its category.
  field_->setConfig(pickerConfig(), QStringLiteral("us_visa"));
  field_->openPicker();
  ASSERT_TRUE(testing_support::awaitCondition([&] { return picker() != nullptr; }, "picker"));
  EXPECT_EQ(rowIds(), QStringList{"us_visa"});
  EXPECT_TRUE(row("us_visa")->property("selectedSpec").toBool());
  DialogRoute::openRoutes().first()->pop();
  testing_support::processPendingEvents();

  // A stale choice: the field's size's category, no row highlighted.
  field_->setConfig(pickerConfig(), QStringLiteral("gone"));
  field_->openPicker();
  ASSERT_TRUE(testing_support::awaitCondition([&] { return picker() != nullptr; }, "picker"));
  EXPECT_EQ(rowIds(), (QStringList{"one_inch", "two_inch"}));
  // The field shows one_inch as its fallback here too, yet the row stays plain, unlike after an
  // empty choice: a stored id that matches no size is not presented as if one_inch had been
  // chosen.
  for (const char* id : {"one_inch", "two_inch"}) EXPECT_FALSE(row(id)->property("selectedSpec").toBool()) << id;
}

TEST_F(IdPhotoSpecPicker, SearchHidesTheCategoriesAndARowClosesTheDialogBeforeItsChoiceArrives) {
  field_->setConfig(pickerConfig(), QStringLiteral("one_inch"));
  field_->openPicker();
  ASSERT_TRUE(testing_support::awaitCondition([&] { return picker() != nullptr; }, "picker"));
  // Moves away from the category the dialog opened on, so that the later checks can tell a
  // remembered category from the initial one. The wait allows for rows that are rebuilt after the
  // click.
  QTest::mouseClick(picker()->findChild<QPushButton*>(QStringLiteral("idPhotoSpecChip_visa")), Qt::LeftButton);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return rowIds() == QStringList{"us_visa"}; }, "visa rows"));

  search(QStringLiteral("   "));  // blanks keep the category view
  EXPECT_TRUE(chipsShown());
  EXPECT_EQ(rowIds(), QStringList{"us_visa"});
  // The visa chip is still chosen, yet a standard size is found. Of the offered sizes only
  // two_inch, 35×49mm, contains the text; the others end in 35mm and 51mm.
  search(QStringLiteral("49mm"));  // across categories, by size
  EXPECT_FALSE(chipsShown());
  EXPECT_EQ(rowIds(), QStringList{"two_inch"});
  EXPECT_NE(row("two_inch")->findChild<QLabel*>(), nullptr);
  // All of the row's label texts are collected, so the check for the category name does not depend
  // on which label carries it.
  QStringList labels;
  for (QLabel* l : row("two_inch")->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QStringLiteral("常用标准"))) << labels.join('|').toStdString();
  // This is poster's exact name, so an empty result shows that the size is missing from the search
  // as well as from its category.
  search(QStringLiteral("海报"));  // not offered
  EXPECT_TRUE(rowIds().isEmpty());
  const QLabel* none = picker()->findChild<QLabel*>(QStringLiteral("idPhotoSpecNone"));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), QStringLiteral("无匹配规格"));
  EXPECT_TRUE(none->isVisible());
  search(QString());  // the category chosen before comes back
  EXPECT_TRUE(chipsShown());
  EXPECT_EQ(rowIds(), QStringList{"us_visa"});

  QTest::mouseClick(row("us_visa"), Qt::LeftButton);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return !chosen_.isEmpty(); }, "choice"));
  EXPECT_EQ(chosen_, QStringList{"us_visa"});
  // The value was recorded inside the callback, at the moment the choice arrived; checking the
  // routes here would not show which came first.
  EXPECT_FALSE(openWhenChosen_);

  // Cancel chooses nothing.
  field_->openPicker();
  ASSERT_TRUE(testing_support::awaitCondition([&] { return picker() != nullptr; }, "picker again"));
  QTest::mouseClick(picker()->findChild<QPushButton*>(QStringLiteral("idPhotoSpecCancel")), Qt::LeftButton);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return DialogRoute::openRoutes().isEmpty(); }, "closed"));
  EXPECT_EQ(chosen_, QStringList{"us_visa"});
}

}  // namespace
}  // namespace zv
