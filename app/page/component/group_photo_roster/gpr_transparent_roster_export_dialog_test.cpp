// The transparent roster dialog driven offscreen: the stored style read and
// written back, the font list ordered and filtered, the live preview drawn
// off the event loop, the font error under the field, and confirm that
// stays open on a cancelled save. Screenshots land in the build folder.
#include "page/component/group_photo_roster/gpr_transparent_roster_export_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>

#include "future_wait.h"
#include "page/component/group_photo_roster/gpr_font_picker_field.h"
#include "page/component/slider/custom_slider.h"
#include "service/fonts/gpr_system_font_loader.h"
#include "storage/app_storage.h"
#include "storage/storage_keys.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

// The sorter puts "MiSans" first even when the system does not report it, so an empty list still
// offers one family. Duplicates collapse, the YaHei and Noto Sans CJK SC names come ahead of the
// rest, and what remains sorts without regard to case: "alpha", "Bravo", "simsun", where a plain
// code point sort would start with "Bravo".
TEST(GprFontPicker, FamiliesAreOfferedInTheirOrderAndFiltered) {
  struct Case {
    QStringList input;
    QStringList expected;
  } cases[] = {
      {{}, {"MiSans"}},
      {{"SimHei", "SimHei"}, {"MiSans", "SimHei"}},
      {{"simsun", "Bravo", "alpha", "Microsoft YaHei", "Microsoft YaHei UI", "MiSans"},
       {"MiSans", "Microsoft YaHei UI", "Microsoft YaHei", "alpha", "Bravo", "simsun"}},
      {{"Noto Sans CJK SC", "DejaVu", "Dej"}, {"MiSans", "Noto Sans CJK SC", "Dej", "DejaVu"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sortGprFontFamiliesForPicker(c.input), c.expected) << c.input.join(',').toStdString();

  const QStringList offered = {"MiSans", "Microsoft YaHei UI", "Microsoft YaHei", "SimHei", "Arial", "Theia"};
  // The query is trimmed and matched anywhere in the name, ignoring case. "  HEI " becomes "hei",
  // which keeps "Theia" as well as the YaHei names and drops "MiSans" and "Arial". The offered
  // order is kept.
  EXPECT_EQ(filterGprFontFamilies(offered, QStringLiteral("  HEI ")),
            (QStringList{"Microsoft YaHei UI", "Microsoft YaHei", "SimHei", "Theia"}));
  // A query of blanks counts as no filter, so the whole list comes back rather than an empty one.
  EXPECT_EQ(filterGprFontFamilies(offered, QStringLiteral("   ")), offered);
  EXPECT_TRUE(filterGprFontFamilies(offered, QStringLiteral("xyz")).isEmpty());

  GprFontPickerField field([](const QString&) {});
  // The field shows the trimmed value, and a stored family that is empty or blank is displayed as
  // "MiSans".
  for (const auto& [value, shown] : std::vector<std::pair<QString, QString>>{
           {"  SimHei ", "SimHei"}, {"", "MiSans"}, {"   ", "MiSans"}}) {
    field.setValue(value);
    EXPECT_EQ(field.displayValue(), shown);
  }
}

// Gives each test its own storage folder and a font loader fed by promises that the test completes
// itself. Because the family list and the DejaVu bytes stay pending until answerFamilies() and
// answerFontBytes() are called, the dialog's loading states can be checked without racing a real
// load.
class GprTransparentDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.isValid());
    // The override has to be in place before initAppStorage(), so that the storage opens in the
    // temporary folder.
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
    GprSystemFontLoader::resetForTesting();
    // The first source returns the bytes of a family, the second the list of families. Every
    // family but "DejaVu Sans" is answered at once with nullopt, which stands for a font the
    // system cannot supply.
    GprSystemFontLoader::setSourcesForTesting(
        [this](const QString& family, quint32) {
          asked_ << family;
          if (family != QLatin1String("DejaVu Sans")) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
          // Held until the test lets it arrive.
          fontBytes_ = std::make_shared<QPromise<std::optional<QByteArray>>>();
          fontBytes_->start();
          return fontBytes_->future();
        },
        [this] {
          // Each request for the list makes a fresh promise, so answerFamilies() completes the
          // latest request. Dropping an unfinished QPromise cancels its future.
          families_ = std::make_shared<QPromise<QStringList>>();
          families_->start();
          return families_->future();
        });
  }
  void TearDown() override {
    // The sources capture this fixture, so they are removed before it is destroyed. The storage is
    // likewise released while its folder still exists, since storage_ deletes that folder only
    // when the fixture goes away after TearDown.
    GprSystemFontLoader::setSourcesForTesting({}, {});
    GprSystemFontLoader::resetForTesting();
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
  }

  // Five faces in row 1 at x = 0 to 400 and three in row 2 at x = 0 to 200, plus face 99, which
  // has no gridRow and so counts as unplaced.
  static QList<GprGroupFace> faces() {
    QList<GprGroupFace> out;
    const char* names[] = {"张三", "李四", "王五", "赵六", "欧阳娜娜", "孙七", "周八", "吴九"};
    for (int i = 0; i < 8; ++i) {
      GprGroupFace f;
      f.id = i + 1;
      f.x = 100.0 * (i % 5);
      f.width = 40;
      f.gridRow = i < 5 ? 1 : 2;
      f.matchedName = QString::fromUtf8(names[i]);
      out << f;
    }
    GprGroupFace unplaced;
    unplaced.id = 99;
    out << unplaced;
    return out;
  }

  // Keeps the event loop running while it polls, which the futures and the off-loop preview need
  // to make progress. Returns false after 10 seconds.
  bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

  static void screenshot(QWidget& w, const QString& name) {
    const QString dir = QStringLiteral(ZV_TEST_TMP_DIR "/roster_outputs");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name);
  }

  // Call this only once the dialog has asked for the list, because families_ is null until then.
  // "无此字体" is listed here although its bytes are refused, so a family can be offered and still
  // fail to load.
  void answerFamilies() {
    families_->addResult(QStringList{"DejaVu Sans", "SimHei", "无此字体"});
    families_->finish();
  }
  // Needs a pending request for "DejaVu Sans" and the font file at this path. The ASSERT leaves
  // only this helper, not the calling test.
  void answerFontBytes() {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    fontBytes_->addResult(file.readAll());
    fontBytes_->finish();
  }

  QTemporaryDir storage_;
  QStringList asked_;
  std::shared_ptr<QPromise<QStringList>> families_;
  std::shared_ptr<QPromise<std::optional<QByteArray>>> fontBytes_;
};

TEST_F(GprTransparentDialogTest, StyleIsEditedPreviewedExportedAndRemembered) {
  // Written before the dialog is built, because the style is read when it opens. The size of 80
  // lies beyond the slider's end on purpose.
  appStorage().write(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle),
                     QJsonObject{{"fontSize", 80}, {"showRowNumber", true}, {"rowNumberDirection", 1}});
  QList<GprTransparentRosterStyle> confirmed;
  std::optional<QString> answer;
  {
    // The inner scope destroys the dialog before the storage is read again below, and closing is
    // what writes the style.
    GprTransparentRosterExportDialog dialog(
        faces(),
        [&](const GprTransparentRosterStyle& s) {
          confirmed << s;
          return QtFuture::makeReadyFuture(answer);
        },
        nullptr);
    dialog.resize(1300, 760);
    dialog.show();
    QTest::qWait(50);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled()) << "not before the first font load";
    EXPECT_TRUE(dialog.fontField()->isLoading());
    answerFamilies();
    ASSERT_TRUE(waitFor([&] { return dialog.fontReady() && !dialog.previewImage().isNull(); }));
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    // The style keeps the stored 80 while the knob shows 64, so merely opening the dialog does not
    // clamp a stored value.
    EXPECT_EQ(dialog.style().fontSize, 80);
    EXPECT_EQ(dialog.slider(QStringLiteral("字体大小"))->config().value, 64) << "the knob stops at its end";
    EXPECT_TRUE(dialog.slider(QStringLiteral("排号字重"))->isEnabledSlider());
    EXPECT_TRUE(asked_.isEmpty()) << "the interface family needs no load";
    const QString sizeBefore = dialog.sizeText();
    EXPECT_TRUE(sizeBefore.endsWith(QStringLiteral(" px")));

    dialog.onFontFamilyChanged(QStringLiteral("DejaVu Sans"));
    QTest::qWait(50);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled()) << "until the new family is loaded";
    answerFontBytes();
    ASSERT_TRUE(waitFor([&] { return dialog.fontReady(); }));
    // Calls the slider's callback directly, as a drag would, so the result does not depend on
    // pixel positions.
    dialog.slider(QStringLiteral("字体大小"))->config().onChanged(30);
    dialog.shadowBox()->click();
    EXPECT_TRUE(dialog.slider(QStringLiteral("阴影模糊"))->isVisible());
    dialog.slider(QStringLiteral("阴影偏移X"))->config().onChanged(4);
    EXPECT_EQ(dialog.slider(QStringLiteral("阴影偏移X"))->config().defaultValue, 0.0) << "double tap sets 0";
    EXPECT_NE(dialog.sizeText(), sizeBefore);
    const int before = dialog.previewRequests();
    ASSERT_TRUE(waitFor([&] { return !dialog.previewImage().isNull() && dialog.previewRequests() >= before; }));
    QTest::qWait(300);
    screenshot(dialog, QStringLiteral("transparent_dialog.png"));

    dialog.confirmExport();
    // The callback runs inside confirmExport() itself, so its style can be checked without
    // waiting.
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed[0].fontFamily, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(confirmed[0].fontSize, 30);
    EXPECT_TRUE(confirmed[0].shadowEnabled);
    // The 1 seeded in the storage is read as leftStart, and passes through the dialog unchanged.
    EXPECT_EQ(confirmed[0].rowNumberDirection, GprTransparentRosterRowNumberDirection::leftStart);
    ASSERT_TRUE(waitFor([&] { return !dialog.exporting(); })) << "a cancelled save keeps the dialog open";
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
  }
  const GprTransparentRosterStyle stored = GprTransparentRosterStyle::fromPersist(
      appStorage().read(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle)));
  EXPECT_EQ(stored, confirmed[0]) << "the style is written when the dialog closes";
}

TEST_F(GprTransparentDialogTest, WithoutSeatsTheRowControlsAndExportAreOff) {
  appStorage().write(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle),
                     QJsonObject{{"showRowNumber", true}});
  QList<GprGroupFace> unplaced = faces();
  // Without a gridRow no face is placed, which leaves nothing to draw or export.
  for (GprGroupFace& f : unplaced) f.gridRow.reset();
  {
    GprTransparentRosterExportDialog dialog(unplaced, [](const GprTransparentRosterStyle&) {
      return QtFuture::makeReadyFuture(std::optional<QString>());
    }, nullptr);
    dialog.resize(1100, 700);
    dialog.show();
    // Relies on the list having been requested by the time show() returns.
    answerFamilies();
    ASSERT_TRUE(waitFor([&] { return dialog.fontReady(); }));
    EXPECT_EQ(dialog.sizeText(), QStringLiteral("—"));
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    EXPECT_FALSE(dialog.fitButton()->isEnabled());
    EXPECT_FALSE(dialog.rowNumberBox()->isEnabled());
    // The stored choice stays ticked though the box is disabled, so it survives to the next
    // opening with seats.
    EXPECT_TRUE(dialog.rowNumberBox()->isChecked());
    EXPECT_FALSE(dialog.slider(QStringLiteral("排号字重"))->isEnabledSlider());
    EXPECT_FALSE(dialog.slider(QStringLiteral("排号间距"))->isEnabledSlider());
    EXPECT_TRUE(dialog.slider(QStringLiteral("行间距"))->isEnabledSlider());
    dialog.slider(QStringLiteral("行间距"))->config().onChanged(40);
    // With no placed face the preview viewport is not created, so callers must expect null.
    EXPECT_EQ(dialog.viewport(), nullptr);
    screenshot(dialog, QStringLiteral("transparent_dialog_no_seats.png"));
  }
  const GprTransparentRosterStyle stored = GprTransparentRosterStyle::fromPersist(
      appStorage().read(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle)));
  EXPECT_EQ(stored.rowSpacing, 40) << "closing without export still stores the changes";
  EXPECT_TRUE(stored.showRowNumber);
}

TEST_F(GprTransparentDialogTest, AFontTheSystemLacksShowsItsErrorUntilAnotherLoads) {
  GprTransparentRosterExportDialog dialog(faces(), [](const GprTransparentRosterStyle&) {
    return QtFuture::makeReadyFuture(std::optional<QString>());
  }, nullptr);
  dialog.resize(1200, 700);
  dialog.show();
  answerFamilies();
  ASSERT_TRUE(waitFor([&] { return dialog.fontReady(); }));
  // The loader answers nullopt for this family, which turns into an error naming it and blocks the
  // export.
  dialog.onFontFamilyChanged(QStringLiteral("无此字体"));
  ASSERT_TRUE(waitFor([&] { return !dialog.errorText().isEmpty(); }));
  EXPECT_EQ(dialog.errorText(), QStringLiteral("无法加载字体：无此字体"));
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  auto* error = dialog.findChild<QLabel*>(QStringLiteral("gprTransparentFontError"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  ASSERT_TRUE(waitFor([&] { return !dialog.previewImage().isNull(); }));
  QTest::qWait(200);
  screenshot(dialog, QStringLiteral("transparent_dialog_font_error.png"));
  // "MiSans" is the interface family and needs no bytes, so the dialog becomes ready again and the
  // old error is cleared.
  dialog.onFontFamilyChanged(QStringLiteral("MiSans"));
  ASSERT_TRUE(waitFor([&] { return dialog.fontReady(); }));
  EXPECT_TRUE(dialog.errorText().isEmpty());
  EXPECT_FALSE(error->isVisible());
  EXPECT_TRUE(dialog.confirmButton()->isEnabled());
}

TEST_F(GprTransparentDialogTest, ColourPickersGiveOpacityToTheShadowOnly) {
  GprTransparentRosterExportDialog dialog(faces(), [](const GprTransparentRosterStyle&) {
    return QtFuture::makeReadyFuture(std::optional<QString>());
  }, nullptr);
  dialog.resize(1200, 700);
  dialog.show();
  answerFamilies();
  dialog.shadowBox()->click();
  struct Case {
    const char* swatch;
    const char* title;
    bool alpha;
    // Both pickers are given 0x40336699, alpha first. The shadow keeps the 0x40 alpha, while the
    // font colour is forced opaque and becomes 0xFF336699.
    QRgb expected;
  } cases[] = {{"gprTransparentFontColour", "字体颜色", false, 0xFF336699u},
               {"gprTransparentShadowColour", "阴影颜色", true, 0x40336699u}};
  for (const Case& c : cases) {
    auto* swatch = dialog.findChild<QPushButton*>(QLatin1String(c.swatch));
    ASSERT_TRUE(swatch);
    swatch->click();
    // The picker can be found right after the click because it opens without blocking; a nested
    // exec() would not return here.
    auto* picker = dialog.findChild<QColorDialog*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(picker->testOption(QColorDialog::ShowAlphaChannel), c.alpha);
    picker->setCurrentColor(QColor::fromRgba(0x40336699u));
    picker->accept();
    const QRgb got = c.alpha ? dialog.style().shadowColor : dialog.style().fontColor;
    EXPECT_EQ(got, c.expected) << c.title;
    // The old picker must be gone before the next case, or findChild could return it instead of
    // the new one.
    ASSERT_TRUE(waitFor([&] { return dialog.findChild<QColorDialog*>() == nullptr; }));
  }
}

TEST_F(GprTransparentDialogTest, OpenedOverTheWindowItClosesWithTheSavedPathOrNothing) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  struct Case {
    std::optional<QString> saved;
    bool pressEsc;
  } cases[] = {{QStringLiteral("/tmp/名单.png"), false}, {std::nullopt, true}};
  bool first = true;
  for (const Case& c : cases) {
    QFuture<std::optional<QString>> result = showGprTransparentRosterExportDialog(
        &window, [&c](const GprTransparentRosterStyle&) { return QtFuture::makeReadyFuture(c.saved); }, faces());
    GprTransparentRosterExportDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<GprTransparentRosterExportDialog*>()) != nullptr; }));
    // The products are truncated: 1280 * 0.96 = 1228.8 gives 1228, and 800 * 0.94 gives 752.
    EXPECT_EQ(dialog->size(), QSize(int(1280 * 0.96), int(800 * 0.94)));
    // The list is answered for the first opening only. The second dialog becomes ready without
    // another answer, since the loader's state outlives the dialog.
    if (first) answerFamilies();
    first = false;
    ASSERT_TRUE(waitFor([&] { return dialog->fontReady(); }));
    // Escape closes the route without a path, so the future yields nullopt; confirming closes it
    // with the path the callback returned.
    if (c.pressEsc) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      dialog->confirmExport();
    }
    ASSERT_TRUE(awaitFuture(result));
    EXPECT_EQ(result.result(), c.saved);
    // The result can arrive before the widget is deleted, and the next case must not find this
    // dialog.
    ASSERT_TRUE(waitFor([&] { return window.findChild<GprTransparentRosterExportDialog*>() == nullptr; }));
  }
}

}  // namespace
}  // namespace zv
