/*
 * Takes assist naming through its full round trip: export writes a real workbook, a Python script
 * edits it the way a person would, and import reads it back into the same database. One fixture
 * stands in for the outside world. It answers the file choosers and the avatar batch with futures
 * that are already finished, and it collects notices, cluster events, close calls and avatar
 * counts. Each test builds its own controller, waits for a run to end, and compares those
 * collections with the names left in the database. Where a test exports and then imports, the
 * collected notices are cleared in between.
 */
#include "controller/face_cluster/fc_assist_naming_controller.h"
#include "database/fc_db_fixture.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "utils/event_bus.h"
#include "utils/spreadsheet/xlsx_sheet_reader.h"
#include "jpeg_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;

QByteArray jpeg() { return testing_support::flatJpegBytes(QSize(32, 32)); }

// execute() gives the exit code, or a negative value when the program can't be started, so a
// missing interpreter and a missing module both come out as false.
bool hasOpenpyxl() { return QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import openpyxl"}) == 0; }

// Runs [script] with the workbook path as argv[1] (openpyxl), as someone
// filling in the exported workbook would.
void editWorkbook(const QString& path, const QString& script) {
  // The script text is pasted between the load and the save, so it has to end in a newline;
  // otherwise the save call would be glued to its last statement.
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.worksheets[0]\n") +
               script + QStringLiteral("wb.save(sys.argv[1])\n"),
           path});
  // A failed ASSERT returns from this helper only. The calling test records the failure and
  // carries on with the unedited workbook.
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class AssistNamingControllerTest : public testing::FcDbFixture {
 protected:
  void SetUp() override {
    FcDbFixture::SetUp();
    // The handler captures the fixture, so TearDown has to take it off the bus again. The pointer
    // form of any_cast gives null for a payload of another type, and such events are not recorded.
    listener_ = bus().on(QString::fromLatin1(events::kFcClustersUpdated), [this](const std::any& p) {
      if (const qint64* id = std::any_cast<qint64>(&p)) updates_ << *id;
    });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kFcClustersUpdated), listener_);
    FcDbFixture::TearDown();
  }

  // Leaves two hooks unset on purpose: without isShown the controller counts as shown, and without
  // detailController there is nothing to match avatars with. The hooks and the notice handler
  // capture the fixture, so the controller must not outlive it.
  std::unique_ptr<FcAssistNamingController> controller(qint64 project, QString savePath, QString openPath) {
    FcDetailServices services;
    services.database = &db();
    services.extractFaceAvatarsBatch = [this](const QList<FaceAvatarBatchItem>& items, bool,
                                               std::function<void(int, int)> progress) {
      // Adds up items rather than calls, so a test can tell how many persons had a picture
      // requested.
      requests_ += int(items.size());
      progress(int(items.size()), int(items.size()));
      return QtFuture::makeReadyFuture(QList<QByteArray>(items.size(), jpeg()));
    };
    FcAssistNamingHooks hooks;
    hooks.pickSavePath = [savePath](const QString& suggested) {
      // Runs inside the hook, so it checks the suggested name in every test whose export gets as
      // far as asking for a path. Only the prefix and the extension are fixed.
      EXPECT_TRUE(suggested.startsWith(QStringLiteral("协助命名_")) && suggested.endsWith(QStringLiteral(".xlsx")));
      return QtFuture::makeReadyFuture(savePath);
    };
    hooks.pickOpenPath = [openPath] { return QtFuture::makeReadyFuture(openPath); };
    hooks.close = [this] { ++closes_; };
    auto c = std::make_unique<FcAssistNamingController>(project, services, hooks);
    QObject::connect(c.get(), &FcAssistNamingController::notice, [this](const FcNotice& n) { notices_ << n; });
    return c;
  }
  QString nameOf(qint64 cluster) { return value(QStringLiteral("SELECT name FROM fc_clusters WHERE id = ?"), {cluster}).toString(); }
  // Marks the project as named from file names, with a named cover on [cluster].
  void setNamingState(qint64 project, qint64 cluster) {
    exec(QStringLiteral("UPDATE fc_projects SET is_file_name_auto_named = 1 WHERE id = ?"), {project});
    exec(QStringLiteral("UPDATE fc_clusters SET named_cover_image_path = 'x.jpg' WHERE id = ?"), {cluster});
  }
  // True only while both parts are still in place; false means that at least one of them was
  // reset.
  bool namingStateKept(qint64 project, qint64 cluster) {
    return value(QStringLiteral("SELECT is_file_name_auto_named FROM fc_projects WHERE id = ?"), {project}).toInt() == 1 &&
           !value(QStringLiteral("SELECT named_cover_image_path FROM fc_clusters WHERE id = ?"), {cluster}).isNull();
  }

  QList<FcNotice> notices_;
  QList<qint64> updates_;
  int closes_ = 0;
  int requests_ = 0;
  EventBus::Handle listener_ = 0;
};

// Covers the whole path with one row of each kind: two persons to rename, one row from another
// project, and one whose project fits but whose person does not.
TEST_F(AssistNamingControllerTest, ExportedWorkbookFilledInRenamesOnlyThisProjectsPersons) {
  if (!hasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  const qint64 project = addProject(QStringLiteral("毕业.照:2024"));
  const qint64 other = addProject(QStringLiteral("别的项目"));
  const qint64 image = addImage(project, tempPath(QStringLiteral("a.jpg")), false, 800, 600);
  const qint64 withFace = addCluster(project, QStringLiteral("人物1"), false, 5);
  const qint64 noFace = addCluster(project, QStringLiteral("人物2"), false, 2);
  // With 9 photos this one would head the list if suspected clusters were exported, so the row
  // checks below would notice it.
  addCluster(project, QStringLiteral("疑似"), true, 9);
  const qint64 foreign = addCluster(other, QStringLiteral("别人"), false, 1);
  const qint64 face = addFace(image, withFace);
  // Only this person gets a representative face, which is why a single avatar is requested
  // although two persons are exported.
  exec(QStringLiteral("UPDATE fc_clusters SET representative_face_id = ? WHERE id = ?"), {face, withFace});

  const QString book = tempPath(QStringLiteral("book.xlsx"));
  auto c = controller(project, book, book);
  ASSERT_TRUE(awaitFuture(c->exportExcel()));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0], (FcNotice{FcNotice::Severity::Success, QStringLiteral("成功"), QStringLiteral("Excel已导出到: ") + book}));
  EXPECT_FALSE(c->isExporting());
  EXPECT_EQ(requests_, 1);  // only the person with a face gets a picture

  // Two persons, most photos first, the suspected one left out; the picture on
  // the first person's row.
  QFile f(book);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::optional<XlsxSheet> sheet = readFirstXlsxSheet(f.readAll());
  f.close();
  ASSERT_TRUE(sheet.has_value());
  // One header row plus two persons. cell() counts rows and columns from 0 while picturesByRow
  // counts rows from 1, so the first person is cell row 1, picture row 2 and D2 in the script.
  ASSERT_EQ(sheet->rowCount(), 3);
  EXPECT_EQ(sheet->cell(1, 1), QString::number(withFace));
  EXPECT_EQ(sheet->cell(2, 1), QString::number(noFace));
  EXPECT_EQ(sheet->cell(1, 0), QString::number(project));
  EXPECT_TRUE(sheet->picturesByRow.contains(2));
  EXPECT_FALSE(sheet->picturesByRow.contains(3));

  // Filled in, plus a row of another project and a stale row naming another
  // project's person under this project's id.
  editWorkbook(book, QStringLiteral("ws['D2'] = ' 张三 '\nws['D3'] = '李四'\n"
                                    "ws.append(['%1', '%2', None, '王五'])\nws.append(['%3', '%2', None, '赵六'])\n")
                         .arg(other)
                         .arg(foreign)
                         .arg(project));
  // Set between export and import, so that the check after the import shows what the import itself
  // reset.
  setNamingState(project, withFace);
  notices_.clear();
  ASSERT_TRUE(awaitFuture(c->importExcel()));
  // The cell held the name with a space on either side; the import trims it.
  EXPECT_EQ(nameOf(withFace), QStringLiteral("张三"));
  EXPECT_EQ(nameOf(noFace), QStringLiteral("李四"));
  EXPECT_EQ(nameOf(foreign), QStringLiteral("别人"));
  EXPECT_FALSE(namingStateKept(project, withFace));
  ASSERT_EQ(notices_.size(), 2);
  // D2 and D3 are the 2 successes. The row with this project's id but a foreign person is the 1
  // failure, and the row with the other project's id is the 1 mismatch, which also earns the
  // second notice.
  EXPECT_EQ(notices_[0], (FcNotice{FcNotice::Severity::Success, QStringLiteral("完成"),
                                   QStringLiteral("导入完成：成功 2 条，失败 1 条，项目不匹配 1 条")}));
  EXPECT_EQ(notices_[1], (FcNotice{FcNotice::Severity::Warning, QStringLiteral("提示"),
                                   QStringLiteral("检测到 1 条数据的项目与当前项目不匹配，已跳过。")}));
  // One event for the whole import, not one for each renamed person.
  EXPECT_EQ(updates_, QList<qint64>{project});
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(c->isImporting());
}

// The project id in the row still fits and only the person id is stale, which sends the import to
// the avatar fallback instead of the mismatch count.
TEST_F(AssistNamingControllerTest, StaleIdsFallBackToThePicturesAndReportWhenThePageIsGone) {
  if (!hasOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  const qint64 project = addProject();
  const qint64 image = addImage(project, tempPath(QStringLiteral("a.jpg")), false, 800, 600);
  const qint64 person = addCluster(project, QStringLiteral("人物1"), false, 3);
  exec(QStringLiteral("UPDATE fc_clusters SET representative_face_id = ? WHERE id = ?"), {addFace(image, person), person});
  const QString book = tempPath(QStringLiteral("stale.xlsx"));
  auto c = controller(project, book, book);
  ASSERT_TRUE(awaitFuture(c->exportExcel()));
  // Clustered again since: the person id no longer exists.
  editWorkbook(book, QStringLiteral("ws['D2'] = '张三'\nws['B2'] = '999999'\n"));
  notices_.clear();
  ASSERT_TRUE(awaitFuture(c->importExcel()));
  EXPECT_EQ(nameOf(person), QStringLiteral("人物1"));
  // No page open: the avatar matching cannot run, and no summary follows.
  EXPECT_EQ(notices_, (QList<FcNotice>{{FcNotice::Severity::Error, QStringLiteral("错误"),
                                        QStringLiteral("头像匹配命名失败，请在人脸分片项目详情页打开协助命名后重试。")}}));
  // A failed fallback still announces the update and closes the dialog, unlike a file that can't
  // be decoded.
  EXPECT_EQ(updates_, QList<qint64>{project});
  EXPECT_EQ(closes_, 1);
}

// An empty project and one holding nothing but suspected clusters both end in a warning, each with
// its own text.
TEST_F(AssistNamingControllerTest, ExportWithoutConfirmedPersonsWarnsAndWritesNothing) {
  struct Case {
    bool suspected;
    QString text;
  };
  for (const Case& k : {Case{false, QStringLiteral("没有人物可导出")}, Case{true, QStringLiteral("疑似分类中的人物不会参与导出")}}) {
    SCOPED_TRACE(k.text.toStdString());
    const qint64 project = addProject();
    if (k.suspected) addCluster(project, QStringLiteral("疑似"), true);
    // The project id in the name gives each round its own path, so a file left by one case can't
    // affect the exists() check of the next.
    const QString book = tempPath(QStringLiteral("none_%1.xlsx").arg(project));
    notices_.clear();
    auto c = controller(project, book, {});
    ASSERT_TRUE(awaitFuture(c->exportExcel()));
    EXPECT_EQ(notices_, (QList<FcNotice>{{FcNotice::Severity::Warning, QStringLiteral("提示"), k.text}}));
    EXPECT_FALSE(QFile::exists(book));
    EXPECT_FALSE(c->isExporting());
  }
}

// Reading the workbook has to succeed before anything is touched: the naming marks stay, no event
// goes out and the dialog stays open for another try.
TEST_F(AssistNamingControllerTest, UndecodableFileKeepsTheNamingStateAndTheDialog) {
  const qint64 project = addProject();
  const qint64 person = addCluster(project, QStringLiteral("人物1"));
  setNamingState(project, person);
  const QString bad = tempPath(QStringLiteral("bad.xls"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a workbook");
  // Closing flushes the buffered text to disk before the import opens the same path.
  f.close();
  auto c = controller(project, {}, bad);
  ASSERT_TRUE(awaitFuture(c->importExcel()));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].title, QStringLiteral("错误"));
  // Only the start is compared, because the text after the colon is the detail of the particular
  // failure.
  EXPECT_TRUE(notices_[0].content.startsWith(QStringLiteral("Excel文件格式错误，请确保文件未被损坏: ")));
  EXPECT_TRUE(namingStateKept(project, person));
  EXPECT_EQ(closes_, 0);
  EXPECT_TRUE(updates_.isEmpty());
  EXPECT_FALSE(c->isImporting());
}

}  // namespace
}  // namespace zv::fc
