// A page's keys through the window, as the keyboard delivers them: wherever
// the focus sits while the page is on top, never while a route, popup or
// text field of the page takes them, and never to a page under another.
#include "page/component/screen_util/page_keys.h"

#include "page/component/dialog/dialog_route.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "future_wait.h"

namespace zv {
namespace {

// A page with a button and a text field, and the keys it was offered.
struct KeyedPage {
  QWidget* page = nullptr;
  QPushButton* button = nullptr;
  QLineEdit* field = nullptr;
  int presses = 0;

  explicit KeyedPage(QWidget* parent) : page(new QWidget(parent)) {
    auto* column = new QVBoxLayout(page);
    button = new QPushButton(QStringLiteral("按钮"), page);
    field = new QLineEdit(page);
    column->addWidget(button);
    column->addWidget(field);
    new PageKeys(page, [this](QKeyEvent* e) {
      if (e->type() != QEvent::KeyPress || e->key() != Qt::Key_O || e->modifiers() != Qt::ControlModifier) return false;
      ++presses;
      return true;
    });
  }
};

class PageKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(800, 600);
    auto* column = new QVBoxLayout(&window_);
    under_ = new QLineEdit(&window_);  // the shell's field, under the routes
    column->addWidget(under_);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
  }
  // A page in a project page route over the window.
  KeyedPage* openPage() {
    KeyedPage* keyed = nullptr;
    showProjectPageRoute(&window_, [&](DialogRoute* route) {
      pages_.push_back(std::make_unique<KeyedPage>(route));
      keyed = pages_.back().get();
      return keyed->page;
    });
    testing_support::processPendingEvents();
    return keyed;
  }
  void press() { QTest::keyClick(window_.windowHandle(), Qt::Key_O, Qt::ControlModifier); }

  QWidget window_;
  QLineEdit* under_ = nullptr;
  std::vector<std::unique_ptr<KeyedPage>> pages_;
};

TEST_F(PageKeysTest, KeysReachTheTopPageWhereverTheFocusSitsButNotAFieldOfItsOwn) {
  KeyedPage* page = openPage();
  ASSERT_TRUE(page);
  const struct {
    const char* where;
    QWidget* focus;
    int offered;
  } cases[] = {
      {"the page", page->page, 1},
      {"a button of the page", page->button, 1},
      {"a field under the page's route", under_, 1},
      {"nothing", nullptr, 1},
      {"a field of the page", page->field, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    if (c.focus) {
      c.focus->setFocus(Qt::OtherFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), c.focus);
    } else if (QApplication::focusWidget()) {
      QApplication::focusWidget()->clearFocus();
    }
    const int before = page->presses;
    const QString typedBefore = page->field->text();
    press();
    EXPECT_EQ(page->presses - before, c.offered);
    EXPECT_EQ(page->field->text(), typedBefore);
  }
  // Typed into the page's field, a letter stays a letter.
  page->field->setFocus(Qt::OtherFocusReason);
  for (char c : {'a', 'b'}) QTest::keyClick(window_.windowHandle(), c);
  EXPECT_EQ(page->field->text(), QStringLiteral("ab"));
}

TEST_F(PageKeysTest, ARoutePopupOrPageOverThePageTakesItsKeys) {
  KeyedPage* first = openPage();
  ASSERT_TRUE(first);
  first->button->setFocus(Qt::OtherFocusReason);

  // A dialog over the page keeps the keys inside it.
  showMyDialog(&window_, [](DialogRoute* route) { return new QPushButton(QStringLiteral("确定"), route); });
  testing_support::processPendingEvents();
  press();
  EXPECT_EQ(first->presses, 0);
  DialogRoute::openRoutes(&window_).last()->pop();
  testing_support::processPendingEvents();
  press();
  EXPECT_EQ(first->presses, 1) << "the dialog closed";

  // An open popup menu has the keyboard.
  QMenu menu(first->page);
  menu.addAction(QStringLiteral("选择文件夹"));
  menu.popup(first->page->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  press();
  EXPECT_EQ(first->presses, 1);
  menu.hide();
  testing_support::processPendingEvents();

  // A second page over the first: only the top one hears them.
  KeyedPage* second = openPage();
  ASSERT_TRUE(second);
  press();
  EXPECT_EQ(first->presses, 1);
  EXPECT_EQ(second->presses, 1);
  DialogRoute::of(second->page)->pop();
  testing_support::processPendingEvents();
  press();
  EXPECT_EQ(first->presses, 2);
}

}  // namespace
}  // namespace zv
