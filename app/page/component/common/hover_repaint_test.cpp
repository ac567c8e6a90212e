#include "page/component/common/hover_repaint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QList>
#include <QPainter>

#include <gtest/gtest.h>

#include "future_wait.h"

namespace zv {
namespace {

// Records what each hover change and each paint saw.
class RecordingButton : public HoverRepaint<QAbstractButton> {
 public:
  using HoverRepaint::HoverRepaint;
  QList<bool> changes;
  QList<bool> paints;

 protected:
  void hoverChanged() override { changes << isHovered(); }
  void paintEvent(QPaintEvent*) override {
    paints << isHovered();
    QPainter(this).fillRect(rect(), isHovered() ? Qt::white : Qt::black);
  }
};

TEST(HoverRepaint, EnterAndLeaveFlipTheStateTellTheWidgetAndRepaintIt) {
  RecordingButton button;
  button.resize(20, 20);
  button.show();
  testing_support::processPendingEvents();
  // Where the platform puts the pointer at start decides the first state.
  button.changes.clear();
  const QPointF inside(5, 5);

  struct Step {
    bool enter;
    bool hoveredAfter;
  };
  for (const Step step : {Step{false, false}, Step{true, true}, Step{false, false}}) {
    SCOPED_TRACE(step.enter ? "enter" : "leave");
    button.paints.clear();
    if (step.enter) {
      QEnterEvent enter(inside, button.mapToGlobal(inside), button.mapToGlobal(inside));
      QApplication::sendEvent(&button, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(&button, &leave);
    }
    EXPECT_EQ(button.isHovered(), step.hoveredAfter);
    ASSERT_FALSE(button.changes.isEmpty());
    EXPECT_EQ(button.changes.last(), step.hoveredAfter);
    testing_support::processPendingEvents();
    ASSERT_FALSE(button.paints.isEmpty()) << "no repaint after the change";
    EXPECT_EQ(button.paints.last(), step.hoveredAfter);
    EXPECT_EQ(button.grab().toImage().pixelColor(10, 10), step.hoveredAfter ? QColor(Qt::white) : QColor(Qt::black));
  }
  EXPECT_EQ(button.changes, (QList<bool>{false, true, false}));
}

}  // namespace
}  // namespace zv
