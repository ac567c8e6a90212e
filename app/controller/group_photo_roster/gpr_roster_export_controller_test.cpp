// The roster exports on a temporary database: file names, cancelled dialogs,
// the overlay and busy flag released on every path, failures as notices,
// and the assist-naming rows (seat labels, names, avatar requests).
#include "controller/group_photo_roster/gpr_roster_export_controller.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTimer>

#include "database/gpr_db_fixture.h"
#include "service/fonts/gpr_system_font_loader.h"
#include "utils/gpr_landmark_blob.h"
#include "utils/spreadsheet/xlsx_sheet_reader.h"
#include "jpeg_bytes.h"

namespace zv {

namespace {

using testing_support::awaitResult;
using testing_support::settle;
using Severity = GprNotice::Severity;

// A fixed clock makes the suggested file names exact strings the tests can compare.
constexpr qint64 kNow = 1700000000123;

// Stands in for each cropped avatar; the workbook test later expects a picture on every data row.
QByteArray exportTestJpeg() { return testing_support::flatJpegBytes(QSize(32, 32)); }

// Gives each test a database with one project, its group photo row and one person photo, plus an
// exporter whose hooks record what they are asked. The hooks capture the fixture itself, so tests
// steer them by setting answer_, dropAvatars_ or engineSize_, even after the exporter has been
// built.
class GprRosterExportTest : public testing_support::GprDbFixture {
 protected:
  // The base SetUp() has to run first because the inserts below need its database. The project
  // name contains a dot so that the file names show the cleaning step, and the photo row has a
  // complete 4000 x 3000 size so that the engine is not needed by default.
  void SetUp() override {
    GprDbFixture::SetUp();
    project_id_ = addProject(QStringLiteral("三班.合影"));
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, 4000, 3000, 1)",
         {project_id_, tempPath(QStringLiteral("group.jpg"))});
    person_ = sql([&](SqliteConnection& c) {
      return c.insert("gpr_id_image", {{"project_id", project_id_}, {"display_name", QStringLiteral("证件王")},
                                        {"stored_path", QString()}, {"feature", QByteArray(4, 0)}, {"created_at", 1}});
    });
  }

  // Faces differ only in what the exports look at: x decides the order within a row, while y and
  // the box size are the same for all. No row is stored as NULL, which leaves the face unseated.
  qint64 addFace(double x, std::optional<int> row, const QVariant& name, const QVariant& idImage = QVariant(),
                 const QVariant& landmarks = QVariant()) {
    return sql([&](SqliteConnection& c) {
      return c.insert("gpr_group_face",
                      {{"project_id", project_id_}, {"x", x}, {"y", 500}, {"width", 100}, {"height", 100},
                       {"feature", QByteArray(4, 0)}, {"grid_row", row ? QVariant(*row) : QVariant()},
                       {"matched_name", name}, {"id_image_id", idImage}, {"landmark_blob", landmarks}, {"updated_at", 1}});
    });
  }

  // Add faces before calling this: refreshAll() loads them into the detail controller, and
  // canExportRoster() and the assist workbook work from that loaded state. Each call replaces
  // detail_, so an exporter from an earlier call must already be gone.
  std::unique_ptr<GprRosterExportController> exporter() {
    GprDetailServices services;
    services.database = &db();
    services.enginesReady = [] { return true; };
    detail_ = std::make_unique<GprProjectDetailController>(
        GprProject{project_id_, QStringLiteral("三班.合影"), {}, QStringLiteral("/nowhere")}, std::move(services));
    QObject::connect(detail_.get(), &GprProjectDetailController::notice,
                     [this](const GprNotice& n) { notices_.push_back(n); });
    settle(detail_->refreshAll());
    GprRosterExportHooks hooks;
    hooks.database = &db();
    hooks.nowMs = [] { return kNow; };
    // Records the three arguments joined as "name|label|extension". An empty answer_ plays a
    // cancelled dialog; otherwise the path lies in the temporary directory and is used exactly as
    // given, with no extension added.
    hooks.pickSavePath = [this](const QString& name, const QString& label, const QString& ext) {
      asked_.push_back(name + QLatin1Char('|') + label + QLatin1Char('|') + ext);
      return QtFuture::makeReadyFuture(answer_.isEmpty() ? QString() : tempPath(answer_));
    };
    hooks.openLoadingBar = [this] {
      ++opened_;
      return [this](double percent, const QString& text) {
        // Sampled at each progress call, so the value left after a run is the busy state at the
        // last report, before endLongRun() clears it.
        busyWhileOpen_ = detail_->isBusy();
        progress_.push_back({percent, text});
      };
    };
    hooks.releaseLoading = [this] { ++released_; };
    hooks.imageDimensions = [this](const QString& path) {
      dimensionsAsked_ << path;
      return QtFuture::makeReadyFuture(engineSize_);
    };
    hooks.extractFaceAvatarsBatch = [this](const QList<FaceAvatarBatchItem>& items, bool flag, FaceAvatarProgress p) {
      requests_ = items;
      flag_ = flag;
      QList<QByteArray> out;
      // A dropAvatars_ above 0 returns that many pictures too few while the progress call still
      // reports all of them, which imitates a batch that lost some results.
      for (int i = 0; i < items.size() - dropAvatars_; ++i) out.push_back(exportTestJpeg());
      if (p) p(int(items.size()), int(items.size()));
      return QtFuture::makeReadyFuture(out);
    };
    return std::make_unique<GprRosterExportController>(detail_.get(), std::move(hooks));
  }

  // Equal counts also hold when the overlay never opened (0 and 0), so tests that care check
  // opened_ as well. It needs a living detail_ and cannot be used once a test has reset it.
  void expectReleased() {
    ASSERT_TRUE(detail_);
    EXPECT_EQ(opened_, released_);
    EXPECT_FALSE(detail_->isBusy());
  }

  qint64 project_id_ = 0;
  qint64 person_ = 0;
  // Owned by the fixture while the exporter is a local of the test body, so the exporter is
  // destroyed first, as its constructor requires.
  std::unique_ptr<GprProjectDetailController> detail_;
  QString answer_ = QStringLiteral("out.file");
  QStringList asked_;
  QList<GprNotice> notices_;
  QList<std::pair<double, QString>> progress_;
  QList<FaceAvatarBatchItem> requests_;
  bool flag_ = false;
  int dropAvatars_ = 0;
  int opened_ = 0;
  int released_ = 0;
  bool busyWhileOpen_ = false;
  QStringList dimensionsAsked_;
  // A 2:1 size, deliberately unlike the stored 4:3, so a sheet's shape tells which source was
  // used.
  bridge::ImageDimensions engineSize_{2000, 1000};
};

// Covers the plain success path: the third face has no row, the stored size is complete so the
// engine must not be asked, and the one success notice must be the only notice.
TEST_F(GprRosterExportTest, NameSheetIsWrittenUnderTheOverlayAndReported) {
  addFace(100, 1, QStringLiteral("甲"));
  addFace(900, 2, QStringLiteral("乙"));
  addFace(2000, std::nullopt, QStringLiteral("未入座"));
  auto e = exporter();
  const std::optional<QString> path = awaitResult(e->exportRosterImage(), 60000);
  ASSERT_TRUE(path);
  EXPECT_EQ(asked_, QStringList{QStringLiteral("合影名单_三班_合影_1700000000123.png|PNG|png")});
  EXPECT_TRUE(QImage(*path).size() == QSize(4000, 3000));
  EXPECT_TRUE(dimensionsAsked_.isEmpty());
  EXPECT_EQ(notices_, QList<GprNotice>({{Severity::Success, QStringLiteral("成功"), QStringLiteral("已保存: ") + *path}}));
  EXPECT_TRUE(busyWhileOpen_);
  expectReleased();
  ASSERT_FALSE(progress_.isEmpty());
  EXPECT_EQ(progress_.front(), std::make_pair(0.0, QStringLiteral("正在导出合影名单为图片…")));
}

TEST_F(GprRosterExportTest, AMissingPhotoSizeIsReadThroughTheEngine) {
  // Only the height is removed, yet the stored width of 4000 must be ignored too, because the task
  // replaces both sides together.
  exec("UPDATE gpr_group_image SET height = NULL");
  addFace(100, 1, QStringLiteral("甲"));
  auto e = exporter();
  const std::optional<QString> path = awaitResult(e->exportRosterImage(), 60000);
  ASSERT_TRUE(path);
  EXPECT_EQ(dimensionsAsked_, QStringList{tempPath(QStringLiteral("group.jpg"))});
  // The engine's 2:1 photo, not the stored 4:3, shapes the sheet.
  EXPECT_EQ(QImage(*path).size(), QSize(4000, 2000));
}

TEST_F(GprRosterExportTest, APageClosedDuringTheExportReleasesTheOverlayAndTouchesNothing) {
  addFace(100, 1, QStringLiteral("甲"));
  auto e = exporter();
  // The page and its controllers go away while the sheet is being drawn.
  bool scheduled = false;
  QObject::connect(detail_.get(), &GprProjectDetailController::changed, [&] {
    // The signal can also fire while nothing is running, so the busy check waits for the moment
    // when the overlay is up. `scheduled` keeps later signals from queuing a second teardown.
    if (scheduled || !detail_->isBusy()) return;
    scheduled = true;
    // The teardown is queued rather than done here because this slot runs inside a signal of
    // detail_, which must not be destroyed while it is still emitting. The exporter goes before
    // the detail controller it points to.
    QTimer::singleShot(0, [&] {
      e.reset();
      detail_.reset();
    });
  });
  QFuture<std::optional<QString>> run = e->exportRosterImage();
  EXPECT_FALSE(awaitResult(run, 60000));
  EXPECT_TRUE(scheduled);
  EXPECT_EQ(opened_, 1);
  // With the exporter destroyed, this release can only come from the copy of the hook that the
  // coroutine took at its start.
  EXPECT_EQ(released_, 1);
  EXPECT_TRUE(notices_.isEmpty());
}

// Runs all three exports through the two ways of stopping early. The unseated cases supply a
// usable answer, so it is the canExportRoster() guard that stops them, with a warning; the
// cancelled cases have a seated face and must end without a notice.
TEST_F(GprRosterExportTest, RefusalsAndCancelsWriteNothing) {
  struct Case {
    const char* what;
    bool placed;
    QString answer;
    int operation;  // 0 image, 1 seat chart, 2 assist workbook
    QList<GprNotice> notices;
  };
  const QList<GprNotice> none;
  const Case cases[] = {
      {"image, nothing placed", false, QStringLiteral("a"), 0,
       {{Severity::Warning, QStringLiteral("提示"), QStringLiteral("暂无可导出的名单数据")}}},
      {"chart, nothing placed", false, QStringLiteral("a"), 1,
       {{Severity::Warning, QStringLiteral("提示"), QStringLiteral("暂无可导出的名单数据")}}},
      {"assist, nothing placed", false, QStringLiteral("a"), 2,
       {{Severity::Warning, QStringLiteral("提示"), QStringLiteral("暂无可导出的座次数据")}}},
      {"image, dialog cancelled", true, QString(), 0, none},
      {"chart, dialog cancelled", true, QString(), 1, none},
      {"assist, dialog cancelled", true, QString(), 2, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from exactly one face and no notices; leftovers from the previous case
    // would change both the guard's answer and the comparison below.
    exec("DELETE FROM gpr_group_face");
    addFace(100, c.placed ? std::optional<int>(1) : std::nullopt, QStringLiteral("甲"));
    notices_.clear();
    answer_ = c.answer;
    auto e = exporter();
    QFuture<std::optional<QString>> run =
        c.operation == 0 ? e->exportRosterImage() : c.operation == 1 ? e->exportRosterExcel() : e->exportAssistNamingExcel(false);
    EXPECT_FALSE(awaitResult(run));
    EXPECT_EQ(notices_, c.notices);
    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("a"))));
    // Both early exits come before beginLongRun(), so the overlay must not have opened at all, not
    // merely have been closed again.
    EXPECT_EQ(opened_, 0);
    expectReleased();
  }
}

TEST_F(GprRosterExportTest, ALayoutThatCannotFitFailsThroughTheErrorPath) {
  // 2000 faces in one row collide even at the widest layout.
  exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
       "INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, grid_row, matched_name, updated_at) "
       "SELECT ?, i * 2, 500, 100, 100, x'00000000', 1, '名', 1 FROM n",
       {project_id_});
  auto e = exporter();
  EXPECT_FALSE(awaitResult(e->exportRosterImage(), 60000));
  // The layout error is thrown while the overlay is up, so this also covers the route through the
  // stored exception: release first, then report. The single notice shows that no success message
  // came before it.
  EXPECT_EQ(notices_, QList<GprNotice>({{Severity::Error, QStringLiteral("导出失败"), QStringLiteral("无法排布名单")}}));
  EXPECT_FALSE(QFile::exists(tempPath(answer_)));
  EXPECT_EQ(opened_, 1);
  expectReleased();
}

TEST_F(GprRosterExportTest, SeatChartIsSavedWithTheRosterFileName) {
  // Inserted right to left on purpose: the chart has to order the row by x, not by insertion, and
  // put 甲 at 100 before 乙 at 900.
  addFace(900, 1, QStringLiteral("乙"));
  addFace(100, 1, QStringLiteral("甲"));
  addFace(500, 2, QStringLiteral("丙"));
  auto e = exporter();
  const std::optional<QString> path = awaitResult(e->exportRosterExcel());
  ASSERT_TRUE(path);
  EXPECT_EQ(asked_, QStringList{QStringLiteral("合影名单_三班_合影_1700000000123.xlsx|Excel|xlsx")});
  QFile file(*path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::optional<XlsxSheet> sheet = readFirstXlsxSheet(file.readAll());
  ASSERT_TRUE(sheet);
  // The rear row comes first: sheet row 1 holds roster row 2 and sheet row 2 holds roster row 1,
  // with the row label in column 0 and the names from column 1 on.
  EXPECT_EQ(sheet->cell(1, 0), QStringLiteral("第二排"));
  EXPECT_EQ(sheet->cell(1, 1), QStringLiteral("丙"));
  EXPECT_EQ(sheet->cell(2, 1), QStringLiteral("甲"));
  EXPECT_EQ(sheet->cell(2, 2), QStringLiteral("乙"));
  EXPECT_EQ(opened_, 0);  // no overlay, no busy flag for the quick chart
}

TEST_F(GprRosterExportTest, AssistWorkbookNumbersOnlyTheExportedSeatsAndNamesFromPersonPhotos) {
  // The coordinates run from 1 to 10, so each flattened entry can be told apart: entry 0 must be 1
  // and entry 9 must be 10.
  const QByteArray landmarks = gprEncodeLandmarkBlob(FaceLandmark{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
  addFace(100, 1, QStringLiteral("  张三  "), QVariant(), landmarks);
  addFace(500, 1, QVariant(), person_);        // named by its person photo
  addFace(900, 1, QStringLiteral("   "));      // unnamed
  addFace(1300, 1, QVariant());                // unnamed
  addFace(300, 2, QStringLiteral("后排"));
  auto e = exporter();
  EXPECT_EQ(e->assistNamingPlacedFaceCount(), 5);
  // The blank name at 900 and the missing one at 1300 count; the face at 500 does not, because its
  // person photo supplies a name.
  EXPECT_EQ(e->assistNamingUnnamedPlacedFaceCount(), 2);

  struct Case {
    bool onlyUnnamed;
    QStringList rows;  // seat|name per row
  } cases[] = {
      {false, {"1-1|张三", "1-2|证件王", "1-3|", "1-4|", "2-1|后排"}},
      {true, {"1-1|", "1-2|"}},  // positions among the exported faces only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onlyUnnamed);
    const std::optional<QString> path = awaitResult(e->exportAssistNamingExcel(c.onlyUnnamed));
    ASSERT_TRUE(path);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<XlsxSheet> sheet = readFirstXlsxSheet(file.readAll());
    ASSERT_TRUE(sheet);
    QStringList rows;
    // Sheet row 0 is skipped as it carries no face. Column 1 holds the seat label and column 3 the
    // name; picturesByRow is keyed one higher than the cell row, hence r + 1.
    for (int r = 1; r < sheet->rowCount(); ++r) {
      rows << sheet->cell(r, 1).value_or(QString()) + QLatin1Char('|') + sheet->cell(r, 3).value_or(QString());
      EXPECT_TRUE(sheet->picturesByRow.contains(r + 1));
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(flag_);
    // One request per exported row shows that the onlyUnnamed filter is applied before cropping,
    // so faces left out cost no avatar work.
    ASSERT_EQ(requests_.size(), c.rows.size());
    EXPECT_EQ(requests_[0].avatarSize, 512u);
    EXPECT_EQ(requests_[0].imagePath, tempPath(QStringLiteral("group.jpg")));
    expectReleased();
  }
  EXPECT_EQ(asked_.front(), QStringLiteral("协助命名_三班_合影_1700000000123.xlsx|Excel|xlsx"));
  // Exporting all: the first face carries its landmarks, the others none.
  awaitResult(e->exportAssistNamingExcel(false));
  // The full export was repeated just above because requests_ keeps only the last batch, and the
  // loop ended with the unnamed faces, none of which has landmarks.
  EXPECT_EQ(requests_[0].landmarks[0], 1.0);
  EXPECT_EQ(requests_[0].landmarks[9], 10.0);
  // A face without a blob must leave its entries unset; a 0 would be a real coordinate.
  EXPECT_FALSE(requests_[1].landmarks[0].has_value());
  EXPECT_EQ(progress_.back(), std::make_pair(100.0, QStringLiteral("完成")));
}

TEST_F(GprRosterExportTest, AssistWorkbookRefusesAWrongAvatarCountAndAFullyNamedRoster) {
  addFace(100, 1, QStringLiteral("甲"));
  addFace(500, 1, QVariant());
  auto e = exporter();
  // Two faces are requested and one picture comes back, so the count check throws before a row is
  // built and no file may appear.
  dropAvatars_ = 1;
  EXPECT_FALSE(awaitResult(e->exportAssistNamingExcel(false)));
  EXPECT_EQ(notices_.back(), (GprNotice{Severity::Error, QStringLiteral("导出失败"),
                                        QStringLiteral("头像批量数量异常: 期望 2 实际 1")}));
  EXPECT_FALSE(QFile::exists(tempPath(answer_)));
  expectReleased();

  exec("UPDATE gpr_group_face SET matched_name = '乙' WHERE matched_name IS NULL");
  // The names come from the detail controller's loaded faces, so a change made directly in the
  // database is not seen until it refreshes.
  settle(detail_->refreshAll());
  // dropAvatars_ is still 1 but plays no part: with every face named, the filtered list is empty
  // and the task stops before the dialog and the batch.
  EXPECT_FALSE(awaitResult(e->exportAssistNamingExcel(true)));
  EXPECT_EQ(notices_.back(), (GprNotice{Severity::Warning, QStringLiteral("提示"), QStringLiteral("当前没有姓名为空的座次")}));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(GprRosterExportTest, TransparentRosterIsSavedAndAMissingFontFailsEveryTimeItIsAsked) {
  addFace(100, 1, QStringLiteral("甲"));
  addFace(900, 1, QStringLiteral("乙"));
  addFace(2000, std::nullopt, QStringLiteral("未入座"));
  // The loader's state is static and outlives a test, so it is cleared before the fake source is
  // installed and again at the end.
  GprSystemFontLoader::resetForTesting();
  QStringList fontAsks;
  GprSystemFontLoader::setSourcesForTesting(
      [&fontAsks](const QString& family, quint32 weight) {
        // Records each request as "family:weight" and answers with no data, so every font that is
        // really looked up fails.
        fontAsks << family + QLatin1Char(':') + QString::number(weight);
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
      },
      {});
  auto e = exporter();
  GprTransparentRosterStyle style;
  const std::optional<QString> path = awaitResult(e->exportRosterTransparentPng(style), 60000);
  ASSERT_TRUE(path);
  EXPECT_EQ(asked_, QStringList{QStringLiteral("合影名单透明_三班_合影_1700000000123.png|PNG|png")});
  const QImage written(*path);
  EXPECT_TRUE(written.hasAlphaChannel());
  // The corner pixel must be fully transparent; an alpha channel alone would not show that the
  // background was left out.
  EXPECT_EQ(qAlpha(written.pixel(0, 0)), 0);
  EXPECT_TRUE(fontAsks.isEmpty()) << "the interface family is never loaded";
  EXPECT_TRUE(busyWhileOpen_);
  EXPECT_EQ(progress_.front(), std::make_pair(0.0, QStringLiteral("正在导出透明名单…")));
  expectReleased();

  // The padding spaces check that the family is trimmed both in the lookup and in the error text.
  style.fontFamily = QStringLiteral(" 无此字体 ");
  style.fontWeight = 480;
  // The second attempt must reach the source again: a remembered failure would leave one entry in
  // fontAsks instead of two.
  for (int attempt = 0; attempt < 2; ++attempt) {
    notices_.clear();
    EXPECT_FALSE(awaitResult(e->exportRosterTransparentPng(style), 60000));
    EXPECT_EQ(notices_, QList<GprNotice>({{Severity::Error, QStringLiteral("导出失败"), QStringLiteral("无法加载字体：无此字体")}}));
    expectReleased();
  }
  EXPECT_EQ(fontAsks, (QStringList{QStringLiteral("无此字体:480"), QStringLiteral("无此字体:480")}))
      << "a failed font is asked for again";
  // The installed source refers to the local fontAsks, so it has to be removed before the test
  // returns and that list is destroyed.
  GprSystemFontLoader::setSourcesForTesting({}, {});
  GprSystemFontLoader::resetForTesting();

  answer_.clear();
  notices_.clear();
  EXPECT_FALSE(awaitResult(e->exportRosterTransparentPng(GprTransparentRosterStyle()), 60000));
  EXPECT_TRUE(notices_.isEmpty()) << "a cancelled save says nothing";
  // One successful export and two failed ones opened the overlay three times; the cancelled one
  // must not add a fourth.
  EXPECT_EQ(opened_, 3) << "no overlay for a cancelled save";
}

}  // namespace
}  // namespace zv
