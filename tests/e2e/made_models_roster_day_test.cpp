// 合影名单 on the real program with the models the set-up made from real
// weights, served by the online service's stand-in: sample5's five-person
// photo dropped on the pane makes a project, and a naming workbook made by
// hand (sheet 协助命名, tight head crops of three of its faces, a head that
// is a patch of wall, a head left without a name) is imported from the
// person list's menu. The page says how many names were bound and why the
// others were not, never 匹配完成 alone. Each step leaves a screenshot in
// screenshots/made_models_roster.
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "day_walk_support.h"
#include "desktop_drop.h"
#include "info_bar_texts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"
#include "page/group_photo_roster/gpr_project_detail_page.h"
#include "page/group_photo_roster/gpr_roster_list_pane.h"
#include "page/group_photo_roster/pane/gpr_project_pane.h"
#include "online_service/stand_in_models.h"

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include <iostream>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kMadeRosterPane = 2;
constexpr int kMadeRosterMs = 600000;

QString madeRosterDir() { return standin::defaultMadeModelsDir(); }

void madeRosterShot(QWidget* top, const QString& name) {
  testing_support::saveScreenshot(top, QStringLiteral("made_models_roster/") + name);
}

class MadeModelsRosterDay : public e2e::DayWalk {
 protected:
  MadeModelsRosterDay() : DayWalk(QStringLiteral("zv_made_models_roster_day")) {}

  void SetUp() override {
    const QDir made(madeRosterDir());
    for (const char* file : {"face_detection.onnx", "face_recognition.onnx", "landmark_106.onnx", "face_quality.onnx",
                             "photos/sample5.jpg"}) {
      if (!QFile::exists(made.filePath(QString::fromLatin1(file)))) {
        GTEST_SKIP() << "no made model or group photo " << file << " in " << madeRosterDir().toStdString()
                     << " (the set-up makes them from npm packages; without them the stand-ins serve)";
      }
    }
    DayWalk::SetUp();
    const QStringList small = service_.serveMadeModels(madeRosterDir());
    EXPECT_TRUE(small.isEmpty()) << "still stand-ins: " << small.join(QStringLiteral(", ")).toStdString();
  }
};

// A hand-made workbook binds what it can and says what it did not: three
// named tight heads bind to their own faces, a named patch of wall is
// told as a head without a face, and the head without a name is counted as
// left out.
TEST_F(MadeModelsRosterDay, APartlyBoundNamingWorkbookSaysWhatItBoundAndWhy) {
  const QString folder = work_.filePath(QStringLiteral("五人合影"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString photo = QDir(folder).filePath(QStringLiteral("DSC_5001.jpg"));
  ASSERT_TRUE(QFile::copy(QDir(madeRosterDir()).filePath(QStringLiteral("photos/sample5.jpg")), photo));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1500, 900);
  auto* pane = e2e::openRailPane<GprProjectPane>(shell, kMadeRosterPane, "roster pane");
  ASSERT_NE(pane, nullptr);
  auto* target = awaitChild<DesktopImageDropTarget>(pane);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return target->isVisible(); }, "drop target", kStepMs));
  ASSERT_TRUE(testing_support::dropLocalFiles(target, {photo}));
  ASSERT_NE(awaitChild<QLineEdit>(top_, QStringLiteral("gprProjectName"), kStepMs), nullptr);
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("gprCreateProjectButton")));
  auto* page = awaitChild<GprProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  GprProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->groupFaces().size() >= 4 && !c->isBusy(); }, "group photo imported",
                             kMadeRosterMs))
      << c->groupFaces().size() << " faces";
  auto* rowPrompt = awaitChild<GprRowCountDialog>(top_, {}, kStepMs);
  ASSERT_NE(rowPrompt, nullptr);
  QTest::qWait(300);
  madeRosterShot(top_, QStringLiteral("01_group_photo"));
  // A face the seating leaves out is named with why.
  const QString imported = testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning).join(QStringLiteral(" | "));
  std::cout << "[e2e made models roster] the import says: " << imported.toStdString() << std::endl;
  if (c->groupFaces().size() < 5) {
    EXPECT_TRUE(imported.contains(QStringLiteral("未排入座次"))) << imported.toStdString();
  }
  const QPointer<GprRowCountDialog> asked(rowPrompt);
  clickCentre(rowPrompt->okButton());
  ASSERT_TRUE(awaitCondition([&] { return (!asked || !asked->isVisible()) && !c->isBusy(); }, "rows confirmed", kStepMs));

  // The workbook: 人1-人3 the first three faces cut tight to their boxes,
  // 人4 a patch of the wall above the group, and a fourth face unnamed.
  const QImage group(photo);
  ASSERT_FALSE(group.isNull());
  QList<GprGroupFace> faces = c->groupFaces();
  std::sort(faces.begin(), faces.end(), [](const GprGroupFace& a, const GprGroupFace& b) { return a.x < b.x; });
  QJsonArray rows{QJsonArray{"项目ID", "座次", "头像", "姓名"}}, pictures;
  QHash<QString, qint64> faceOf;
  const auto addRow = [&](const QImage& head, const QString& name) {
    const int row = int(rows.size()) + 1;
    const QString file = QDir(folder).filePath(QStringLiteral("head_%1.png").arg(row));
    ASSERT_TRUE(head.save(file));
    rows.append(QJsonArray{1, "", QJsonValue(), name});
    pictures.append(QJsonObject{{"cell", QStringLiteral("C%1").arg(row)}, {"path", file}});
  };
  for (int i = 0; i < 3; ++i) {
    const GprGroupFace& f = faces[i];
    const QString name = QStringLiteral("人%1").arg(i + 1);
    faceOf.insert(name, f.id);
    ASSERT_NO_FATAL_FAILURE(addRow(group.copy(QRectF(f.x, f.y, f.width, f.height).toRect()), name));
  }
  ASSERT_NO_FATAL_FAILURE(addRow(group.copy(QRect(20, 20, 160, 160)), QStringLiteral("人4")));
  const GprGroupFace& unnamed = faces[3];
  ASSERT_NO_FATAL_FAILURE(addRow(group.copy(QRectF(unnamed.x, unnamed.y, unnamed.width, unnamed.height).toRect()), {}));
  const QString spec = QDir(folder).filePath(QStringLiteral("spec.json"));
  {
    QFile f(spec);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"sheets", QJsonArray{QJsonObject{
                                                     {"title", "协助命名"}, {"rows", rows}, {"pictures", pictures}}}}})
                .toJson());
  }
  const QString book = QDir(folder).filePath(QStringLiteral("五人合影协助命名.xlsx"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(ZV_SOURCE_DIR) + "/tests/support/roster/make_assist_workbook.py", spec, book}),
            0);

  // The person list's 命名Excel, the workbook given to its picker.
  QPushButton* import = page->rosterList()->importButton()->isVisible() ? page->rosterList()->importButton()
                                                                         : page->rosterList()->emptyImportButton();
  clickCentre(import);
  QMenu* menu = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); },
      "import menu", kStepMs));
  QAction* fromBook = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("命名Excel")) fromBook = a;
  ASSERT_NE(fromBook, nullptr);
  madeRosterShot(top_, QStringLiteral("02_import_menu"));
  e2e::answerNextSavePicker(folder, QFileInfo(book).fileName());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(fromBook).center());
  QStringList warned, succeeded;
  ASSERT_TRUE(awaitCondition(
      [&] {
        warned = testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning);
        succeeded = testing_support::shownInfoBarTexts(top_, InfoBarSeverity::success);
        return !c->isBusy() && !c->idImages().isEmpty() && !(warned + succeeded).isEmpty();
      },
      "workbook imported", kMadeRosterMs));
  QTest::qWait(300);
  warned = testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning);
  succeeded = testing_support::shownInfoBarTexts(top_, InfoBarSeverity::success);
  madeRosterShot(top_, QStringLiteral("03_partly_bound"));
  const QString told = (warned + succeeded).join(QStringLiteral(" | "));
  std::cout << "[e2e made models roster] the page says: " << told.toStdString() << std::endl;

  int bound = 0;
  for (const GprGroupFace& f : c->groupFaces()) {
    if (!f.idImageId) continue;
    ++bound;
    for (const GprIdImage& id : c->idImages())
      if (id.id == *f.idImageId) {
        EXPECT_EQ(faceOf.value(id.displayName, -1), f.id) << id.displayName.toStdString() << " bound to another face";
      }
  }
  std::cout << "[e2e made models roster] " << bound << " of 4 names bound, " << c->idImages().size()
            << " persons kept" << std::endl;
  EXPECT_EQ(bound, 3);
  EXPECT_FALSE(told.contains(QStringLiteral("匹配完成"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("已绑定 3/4 个姓名"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("1 张未检测到人脸"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("1 行姓名为空"))) << told.toStdString();
}

}  // namespace
}  // namespace zv
