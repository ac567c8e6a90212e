// The X server's own pointer, moved and clicked by xdotool, for a walk whose
// step depends on where the pointer rests (what opens under it, what it
// leaves); the toolkit's synthetic events move no pointer.
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace zv::e2e {

// The pointer moved to the middle of [w], and a left click there when
// [click]; false where there is no X display or no xdotool.
inline bool xPointerAt(QWidget* w, bool click) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
  const QPoint at = w->mapToGlobal(w->rect().center());
  if (QProcess::execute(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) != 0) {
    return false;
  }
  QTest::qWait(200);
  // Not waited for: the click may open a nested loop in the program.
  if (click) QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
  return true;
}

}  // namespace zv::e2e
