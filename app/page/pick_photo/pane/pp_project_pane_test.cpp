// The pick pane's create dialog and drops: what each refused input says,
// and what a creation makes and opens.
#include "page/pick_photo/pane/pp_project_pane.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controller/pick_photo/pp_project_controller.h"
#include "database/pp_db_fixture.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_text.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::shownInfoBarTexts;

class PpPaneFlows : public testing_support::PpDocumentsFixture {
 protected:
  void SetUp() override {
    PpDocumentsFixture::SetUp();
    list_ = std::make_unique<PpProjectController>(&db());
    list_->onInit();
    ASSERT_TRUE(awaitFuture(list_->initialLoad(), 10000));
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 700);
    auto* layout = new QVBoxLayout(host_.get());
    pane_ = new PpProjectPane(list_.get(), [this](QWidget*, const PpProject& p, const std::optional<QSet<QString>>& only) {
      opened << p;
      openedOnly = only;
    });
    layout->addWidget(pane_);
    host_->show();
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    host_.reset();
    testing_support::processPendingEvents();
    list_->onClose();
    list_.reset();
    PpDocumentsFixture::TearDown();
  }
  QWidget* openDialog(const QString& name, const std::optional<QString>& folder,
                      const std::optional<QStringList>& only = std::nullopt) {
    EXPECT_TRUE(awaitFuture(pane_->openPickCreateDialog(name, folder, only)));
    return testing_support::awaitChild<QWidget>(host_.get(), QStringLiteral("ppCreateProjectBody"));
  }
  void closeDialogs() {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    EXPECT_TRUE(awaitCondition(
        [&] { return !host_->findChild<QWidget*>(QStringLiteral("ppCreateProjectBody")); }, "dialog gone"));
  }
  QStringList warnings() { return shownInfoBarTexts(host_.get(), InfoBarSeverity::warning); }
  QStringList errors() { return shownInfoBarTexts(host_.get(), InfoBarSeverity::error); }
  QString makeFolder(const QString& name, const QStringList& files) {
    const QString folder = home_.filePath(name);
    QDir().mkpath(folder);
    for (const QString& f : files) {
      QImage image(8, 8, QImage::Format_RGB32);
      image.fill(Qt::gray);
      EXPECT_TRUE(image.save(QDir(folder).filePath(f), f.endsWith(QStringLiteral(".png")) ? "PNG" : "JPG"));
    }
    return folder;
  }

  std::unique_ptr<PpProjectController> list_;
  std::unique_ptr<QWidget> host_;
  PpProjectPane* pane_ = nullptr;
  QList<PpProject> opened;
  std::optional<QSet<QString>> openedOnly;
};

TEST_F(PpPaneFlows, TheCreateDialogRefusesEachMissingPieceInTurnAndThenCreatesAndOpens) {
  const QString folder = makeFolder(QStringLiteral("客片"), {QStringLiteral("a.jpg")});
  QWidget* body = openDialog(QString(), std::nullopt);
  ASSERT_NE(body, nullptr);
  auto* name = body->findChild<QLineEdit*>(QStringLiteral("ppProjectName"));
  auto* create = body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton"));
  ASSERT_TRUE(name && create);
  ASSERT_NE(body->findChild<QComboBox*>(QStringLiteral("ppCreatePickPreset")), nullptr);
  // No retouch preset stored: no retouch choice.
  EXPECT_EQ(body->findChild<QComboBox*>(QStringLiteral("ppCreateRetouchPreset")), nullptr);
  EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("ppCreateFolder"))->text(), QStringLiteral("请选择文件夹"));

  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return warnings().contains(QStringLiteral("提示请输入项目名称")); }, "name"));
  name->setText(QStringLiteral("  婚礼  "));
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return warnings().contains(QStringLiteral("提示请选择照片文件夹")); }, "folder"));
  closeDialogs();

  body = openDialog(QStringLiteral("婚礼"), home_.filePath(QStringLiteral("没有")));
  ASSERT_NE(body, nullptr);
  QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return warnings().contains(QStringLiteral("提示文件夹不存在")); }, "missing"));
  closeDialogs();

  body = openDialog(QStringLiteral("婚礼"), folder);
  ASSERT_NE(body, nullptr);
  QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return opened.size() == 1; }, "opened"));
  EXPECT_EQ(opened.first().name, QStringLiteral("婚礼"));
  EXPECT_EQ(opened.first().path, folder);
  EXPECT_FALSE(openedOnly.has_value());
  EXPECT_EQ(list_->projects().first().id, opened.first().id);
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty());
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pp_project_settings WHERE project_id = ?"), {opened.first().id}).toInt(), 1);
}

TEST_F(PpPaneFlows, WithoutAnyPickPresetCreatingIsAnError) {
  exec(QStringLiteral("DELETE FROM pp_pick_presets"));
  QWidget* body = openDialog(QStringLiteral("婚礼"), makeFolder(QStringLiteral("f"), {QStringLiteral("a.jpg")}));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->findChild<QComboBox*>(QStringLiteral("ppCreatePickPreset")), nullptr);
  QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return errors().contains(QStringLiteral("错误无选片预设，无法创建项目")); }, "no preset"));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PpPaneFlows, DropsProposeAFolderProjectOrOneLimitedToThePhotosOrAreRefused) {
  const QString a = makeFolder(QStringLiteral("夏日"), {QStringLiteral("1.jpg"), QStringLiteral("2.png"), QStringLiteral("3.jpg")});
  const QString b = makeFolder(QStringLiteral("冬日"), {QStringLiteral("4.jpg")});
  const QString none = makeFolder(QStringLiteral("空"), {});

  ASSERT_TRUE(awaitFuture(pane_->onPickPhotoListDrop({none})));
  EXPECT_TRUE(warnings().contains(QStringLiteral("提示未识别到可导入的 JPG/PNG")));
  ASSERT_TRUE(awaitFuture(pane_->onPickPhotoListDrop({a + QStringLiteral("/1.jpg"), b + QStringLiteral("/4.jpg")})));
  EXPECT_TRUE(warnings().contains(QStringLiteral("提示选片项目请拖入同一文件夹内的 JPG/PNG 或整个文件夹")));
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty());

  // Two photos of one folder: the project is limited to them.
  ASSERT_TRUE(awaitFuture(pane_->onPickPhotoListDrop({a + QStringLiteral("/1.jpg"), a + QStringLiteral("/3.jpg")})));
  QWidget* body = testing_support::awaitChild<QWidget>(host_.get(), QStringLiteral("ppCreateProjectBody"));
  ASSERT_NE(body, nullptr);
  QPointer<QWidget> closed(body);
  EXPECT_EQ(body->findChild<QLineEdit*>(QStringLiteral("ppProjectName"))->text(), QStringLiteral("夏日"));
  QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return opened.size() == 1; }, "opened"));
  ASSERT_TRUE(openedOnly.has_value());
  EXPECT_EQ(openedOnly->size(), 2);
  // The closed dialog is deleted on a later turn; until then it would be
  // found in place of the next one.
  ASSERT_TRUE(awaitCondition([&] { return closed.isNull(); }, "first dialog deleted"));

  // A whole folder: the whole folder is the project.
  ASSERT_TRUE(awaitFuture(pane_->onPickPhotoListDrop({b})));
  body = testing_support::awaitChild<QWidget>(host_.get(), QStringLiteral("ppCreateProjectBody"));
  ASSERT_NE(body, nullptr);
  QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return opened.size() == 2; }, "opened folder"));
  EXPECT_FALSE(openedOnly.has_value());
  EXPECT_EQ(opened.last().path, b);
}

}  // namespace
}  // namespace zv
