#pragma once

// What the tool dialogs' tests do first: a dialog shown on the screen and
// its empty square clicked, which opens the photo picker.

#include <QPushButton>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace zv::testing_support {

class ToolDialogFixture : public ::testing::Test {
 protected:
  static void show(QWidget* dialog) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  }
  static void clickEmptySquare(QWidget* dialog) {
    auto* square = dialog->findChild<QPushButton*>(QStringLiteral("toolEmptyAdd"));
    ASSERT_NE(square, nullptr);
    QTest::mouseClick(square, Qt::LeftButton);
  }
};

}  // namespace zv::testing_support
