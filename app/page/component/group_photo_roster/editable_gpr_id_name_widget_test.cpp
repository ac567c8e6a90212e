// The click-to-edit person name: what Enter, leaving the box and new names
// from its creator do.
#include "page/component/group_photo_roster/editable_gpr_id_name_widget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "future_wait.h"

namespace zv {
namespace {

struct Submitted {
  QList<std::pair<qint64, std::optional<QString>>> calls;
  EditableGprIdNameWidget::Submit hook() {
    return [this](qint64 id, std::optional<QString> name) {
      calls.push_back({id, name});
      return QtFuture::makeReadyFuture();
    };
  }
};

class EditableNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(200, 60);
    name_ = new EditableGprIdNameWidget(5, QStringLiteral("张三"), submitted_.hook(), &window_);
    name_->setGeometry(10, 10, 120, 22);
    other_ = new QLineEdit(&window_);
    other_->setGeometry(10, 36, 120, 20);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void edit(const QString& text) {
    QTest::mouseClick(name_, Qt::LeftButton);
    ASSERT_TRUE(name_->isEditing());
    name_->editor()->setText(text);
  }

  QWidget window_;
  Submitted submitted_;
  EditableGprIdNameWidget* name_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(EditableNameTest, EnterSubmitsTheTrimmedNameAndBlankShowsTheOldOneAgain) {
  EXPECT_EQ(name_->label()->text(), QStringLiteral("张三"));
  edit(QStringLiteral("  李四 "));
  QTest::keyClick(name_->editor(), Qt::Key_Return);
  EXPECT_FALSE(name_->isEditing());
  ASSERT_EQ(submitted_.calls.size(), 1);
  EXPECT_EQ(submitted_.calls[0].first, 5);
  EXPECT_EQ(submitted_.calls[0].second, QStringLiteral("李四"));
  // The typed name stays until the creator passes a new one.
  EXPECT_EQ(name_->label()->text(), QStringLiteral("  李四 "));

  edit(QStringLiteral("   "));
  QTest::keyClick(name_->editor(), Qt::Key_Return);
  testing_support::processPendingEvents();
  ASSERT_EQ(submitted_.calls.size(), 2);
  EXPECT_EQ(submitted_.calls[1].second, std::nullopt);
  EXPECT_EQ(name_->text(), QStringLiteral("张三"));
  EXPECT_EQ(name_->label()->text(), QStringLiteral("张三"));
}

TEST_F(EditableNameTest, LeavingTheBoxSubmitsOnceAndNewInputsWaitForTheEditToEnd) {
  edit(QStringLiteral("王五"));
  // A new name from the creator does not overwrite what is being typed.
  name_->setInputs(5, QStringLiteral("赵六"));
  EXPECT_EQ(name_->text(), QStringLiteral("王五"));
  other_->setFocus();
  testing_support::processPendingEvents();
  EXPECT_FALSE(name_->isEditing());
  ASSERT_EQ(submitted_.calls.size(), 1);
  EXPECT_EQ(submitted_.calls[0].second, QStringLiteral("王五"));
  // Enter after the box lost focus submits nothing more.
  QTest::keyClick(name_->editor(), Qt::Key_Return);
  EXPECT_EQ(submitted_.calls.size(), 1);
  // Once shown again, new inputs replace the text.
  name_->setInputs(6, QStringLiteral("孙七"));
  EXPECT_EQ(name_->text(), QStringLiteral("孙七"));
}

}  // namespace
}  // namespace zv
