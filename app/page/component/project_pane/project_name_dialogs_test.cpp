// The create and rename dialogs of the project panes over a project list of
// the test's own, whose answers the test holds back or fails.
#include "page/component/project_pane/project_name_dialogs.h"

#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "utils/data_errors.h"
#include "widget_probe.h"

#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

using testing_support::awaitCondition;

struct ListedProject {
  qint64 id = 0;
  QString name;
};

// A project list whose creations and renames wait for the test.
class HeldList : public QObject {
 public:
  bool isLoading() const { return loading; }
  QFuture<std::optional<ListedProject>> createProject(const QString& name) {
    created << name;
    // The name is already in created here, so the first project gets id 1 and the second id 2. The
    // creation pointer is left as it was, so a test that sets answerAtOnce must not reach through
    // it.
    if (answerAtOnce) return QtFuture::makeReadyFuture(std::optional<ListedProject>(ListedProject{qint64(created.size()), name}));
    // Each held call puts a new promise in place of the last one. A test therefore has to see the
    // call arrive in created before it answers through creation, or it would answer an earlier
    // call.
    creation = std::make_shared<QPromise<std::optional<ListedProject>>>();
    creation->start();
    return creation->future();
  }
  QFuture<void> renameProject(qint64 id, const QString& name) {
    // Id and name are kept as one text, so a single comparison checks both: project 3 renamed to
    // 新名 is recorded as "3:新名".
    renamed << QStringLiteral("%1:%2").arg(id).arg(name);
    renaming = std::make_shared<QPromise<void>>();
    renaming->start();
    return renaming->future();
  }

  bool loading = false;
  // A store that answers before the call returns, as one whose work ended
  // before the caller looked.
  bool answerAtOnce = false;
  QStringList created, renamed;
  std::shared_ptr<QPromise<std::optional<ListedProject>>> creation;
  std::shared_ptr<QPromise<void>> renaming;
};

// Fails a held creation or rename with the message [why]. Setting the exception is not enough: the
// continuations run when the promise finishes, so finish() has to follow.
template <typename T>
void failWith(QPromise<T>& promise, const QString& why) {
  promise.setException(std::make_exception_ptr(StateError(why)));
  promise.finish();
}

class ProjectNameDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(800, 600);
    window_.show();
  }
  // Closes whatever dialogs a test left open while window_ and list_ still exist, then lets the
  // pending events of that closing run before the members are destroyed.
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
  }

  // Each opens over the window once the dialogs closed before are gone.
  void openCreate(const QString& initialName) {
    testing_support::processPendingEvents();
    // The designated initializers have to follow the order of the members in
    // ProjectCreateDialogSetup. Members not named keep their defaults, and bindProjectCreation
    // then fills in list, listLoading and create.
    ProjectCreateDialogSetup setup{.names = {QStringLiteral("body"), QStringLiteral("name"), QStringLiteral("create")},
                                   .initialName = initialName,
                                   .check = refuseBlankName({QStringLiteral("提示"), QStringLiteral("请输入项目名称")}),
                                   .logPrefix = QStringLiteral("test create project: ")};
    // The callback runs when the dialog invokes the function that the creation's future delivered.
    // It notes at that very moment whether a route is still open, since a check made later in the
    // test could not tell which came first.
    bindProjectCreation<ListedProject>(setup, list_.get(), [this](const ListedProject& project) {
      opened_ << project.name;
      dialogGoneWhenOpened_ = DialogRoute::openRoutes(&window_).isEmpty();
    });
    showProjectCreateDialog(&window_, std::move(setup));
  }
  void openRename(const ListedProject& project) {
    testing_support::processPendingEvents();
    showProjectRenameDialogIn(&window_, list_.get(), project,
                              {QStringLiteral("body"), QStringLiteral("name"), QStringLiteral("ok")},
                              QStringLiteral("test rename project: "));
  }
  // Waits for the field to appear, whereas button() looks it up once and gives null when it is
  // missing. The tests therefore call field() first after opening a dialog.
  QLineEdit* field() { return testing_support::awaitChild<QLineEdit>(&window_, QStringLiteral("name")); }
  QPushButton* button(const QString& name) { return window_.findChild<QPushButton*>(name); }
  bool dialogOpen() { return !DialogRoute::openRoutes(&window_).isEmpty(); }
  // The texts of the info bars on the window, "title|content".
  QStringList bars() {
    QStringList out;
    for (InfoBarCard* card : window_.findChildren<InfoBarCard*>()) out << card->title() + u'|' + card->content();
    return out;
  }

  QWidget window_;
  std::unique_ptr<HeldList> list_ = std::make_unique<HeldList>();
  QStringList opened_;
  bool dialogGoneWhenOpened_ = false;
};

TEST_F(ProjectNameDialogsTest, CreationWaitsForTheListRunsOnceAndOpensTheProjectAfterClosing) {
  list_->loading = true;
  openCreate(QStringLiteral("  春游 "));
  QLineEdit* name = field();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("  春游 "));
  // The first Return starts a creation that has to wait for the list. The second arrives during
  // that wait and must not queue another one.
  QTest::keyClick(name, Qt::Key_Return);
  QTest::keyClick(name, Qt::Key_Return);
  QTest::qWait(120);  // more than two polls of the list
  EXPECT_TRUE(list_->created.isEmpty());
  // The form is already busy while it waits for the list, before createProject has been called at
  // all.
  EXPECT_FALSE(name->isEnabled());
  EXPECT_FALSE(button(QStringLiteral("create"))->isEnabled());

  list_->loading = false;
  // No further key is pressed: the creation held back by the loading list goes ahead by itself
  // once loading is false.
  ASSERT_TRUE(awaitCondition([&] { return list_->created.size() == 1; }, "creation asked"));
  EXPECT_EQ(list_->created, QStringList{QStringLiteral("春游")});
  EXPECT_TRUE(dialogOpen());
  // The dialog was still open just above because the promise had no answer. The result must be
  // added before finish(), as the continuation reads it when the future finishes.
  list_->creation->addResult(ListedProject{7, QStringLiteral("春游")});
  list_->creation->finish();
  ASSERT_TRUE(awaitCondition([&] { return !opened_.isEmpty(); }, "project opened"));
  EXPECT_EQ(opened_, QStringList{QStringLiteral("春游")});
  EXPECT_TRUE(dialogGoneWhenOpened_);
  EXPECT_EQ(list_->created.size(), 1);
}

// A second Return into the closing dialog of a project already made makes
// no second project, however soon the first was made.
TEST_F(ProjectNameDialogsTest, ReturnAgainAfterAMadeProjectCreatesNoSecond) {
  // The future is already finished when createProject returns, so a guard lasting only as long as
  // an unfinished future would let the second Return through.
  list_->answerAtOnce = true;
  openCreate(QStringLiteral("婚礼合照"));
  QLineEdit* name = field();
  ASSERT_NE(name, nullptr);
  QTest::keyClick(name, Qt::Key_Return);
  QTest::keyClick(name, Qt::Key_Return);
  testing_support::processPendingEvents();
  EXPECT_EQ(list_->created, QStringList{QStringLiteral("婚礼合照")});
  EXPECT_EQ(opened_, QStringList{QStringLiteral("婚礼合照")});
  ASSERT_TRUE(awaitCondition([&] { return !dialogOpen(); }, "dialog closed"));
}

TEST_F(ProjectNameDialogsTest, BlankNameWarnsAndAFailedCreationLeavesTheDialogForAnotherTry) {
  openCreate(QString());
  QLineEdit* name = field();
  ASSERT_NE(name, nullptr);
  // Three spaces are trimmed to nothing, so refuseBlankName gives its warning and createProject is
  // not reached.
  name->setText(QStringLiteral("   "));
  QTest::mouseClick(button(QStringLiteral("create")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return bars().contains(QStringLiteral("提示|请输入项目名称")); }, "blank warning"));
  EXPECT_TRUE(list_->created.isEmpty());

  name->setText(QStringLiteral("婚礼"));
  QTest::mouseClick(button(QStringLiteral("create")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return list_->created.size() == 1; }, "creation asked"));
  // The exception's text becomes the content of the bar, while its title 创建失败 comes from the
  // dialog.
  failWith(*list_->creation, QStringLiteral("磁盘已满"));
  ASSERT_TRUE(awaitCondition([&] { return bars().contains(QStringLiteral("创建失败|磁盘已满")); }, "failure bar"));
  EXPECT_TRUE(dialogOpen());
  EXPECT_TRUE(name->isEnabled());
  EXPECT_EQ(name->text(), QStringLiteral("婚礼"));

  QTest::keyClick(name, Qt::Key_Return);
  // Until the second call has arrived, list_->creation is still the promise that failed, and a
  // result added to it would reach nobody.
  ASSERT_TRUE(awaitCondition([&] { return list_->created.size() == 2; }, "second creation"));
  list_->creation->addResult(ListedProject{8, QStringLiteral("婚礼")});
  list_->creation->finish();
  ASSERT_TRUE(awaitCondition([&] { return !dialogOpen(); }, "dialog closed"));
  EXPECT_EQ(opened_, QStringList{QStringLiteral("婚礼")});
}

TEST_F(ProjectNameDialogsTest, ClosingWhileTheListLoadsOrLosingTheListCreatesNothing) {
  list_->loading = true;
  openCreate(QStringLiteral("年会"));
  ASSERT_NE(field(), nullptr);
  QTest::keyClick(field(), Qt::Key_Return);
  // The dialog is closed while its creation still waits for the list. The wait must end with it,
  // so the list that finishes loading afterwards is not asked for a project.
  DialogRoute::openRoutes(&window_).last()->pop();
  list_->loading = false;
  QTest::qWait(120);
  EXPECT_TRUE(list_->created.isEmpty());

  openCreate(QStringLiteral("年会"));
  QLineEdit* name = field();
  ASSERT_NE(name, nullptr);
  // The list dies under an open dialog. listLoading then gives false, so loading no longer holds
  // the creation back; the dialog has to notice through setup.list that the list is gone, because
  // create would call createProject through a null pointer.
  list_.reset();
  QTest::keyClick(name, Qt::Key_Return);
  testing_support::processPendingEvents();
  EXPECT_TRUE(name->isEnabled()) << "no creation waits on a list that is gone";
  EXPECT_TRUE(dialogOpen());
}

TEST_F(ProjectNameDialogsTest, RenameClosesOnAnUnchangedNameAndStaysOpenWhenStoringFails) {
  const ListedProject project{3, QStringLiteral("原名")};
  // The first text trims to the current name and the second to nothing. Both close the dialog
  // without calling renameProject, which the empty renamed list confirms after the loop.
  for (const QString& typed : {QStringLiteral(" 原名 "), QStringLiteral("   ")}) {
    SCOPED_TRACE(typed.toStdString());
    openRename(project);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->text(), QStringLiteral("原名"));
    field()->setText(typed);
    QTest::mouseClick(button(QStringLiteral("ok")), Qt::LeftButton);
    ASSERT_TRUE(awaitCondition([&] { return !dialogOpen(); }, "closed unchanged"));
  }
  EXPECT_TRUE(list_->renamed.isEmpty());

  openRename(project);
  ASSERT_NE(field(), nullptr);
  field()->setText(QStringLiteral(" 新名 "));
  QTest::mouseClick(button(QStringLiteral("ok")), Qt::LeftButton);
  // Checked without waiting, because the click calls renameProject before it returns. The name
  // arrives trimmed.
  EXPECT_EQ(list_->renamed, QStringList{QStringLiteral("3:新名")});
  failWith(*list_->renaming, QStringLiteral("数据库已锁定"));
  ASSERT_TRUE(awaitCondition([&] { return bars().contains(QStringLiteral("错误|数据库已锁定")); }, "failure bar"));
  EXPECT_TRUE(dialogOpen());
  // A failed rename leaves the text as it was typed, spaces included, so the user can try again.
  EXPECT_EQ(field()->text(), QStringLiteral(" 新名 "));

  QTest::mouseClick(button(QStringLiteral("ok")), Qt::LeftButton);
  // The second click has already replaced the failed promise with a new one. A void promise needs
  // no result, so finishing it counts as success.
  list_->renaming->finish();
  ASSERT_TRUE(awaitCondition([&] { return !dialogOpen(); }, "closed after the rename"));
  EXPECT_EQ(list_->renamed.size(), 2);
}

}  // namespace
}  // namespace zv
