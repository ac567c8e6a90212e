// The X server's own pointer, moved and clicked by xdotool, for a walk whose
// step depends on where the pointer rests (what opens under it, what it
// leaves); the toolkit's synthetic events move no pointer.
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace zv::e2e {

// The pointer moved to [local] in [w], and a left click there when
// [click]; false where there is no X display or no xdotool.
inline bool xPointerAtPoint(QWidget* w, QPoint local, bool click) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
  // xdotool takes the screen's own pixels; a scaled screen starting at the
  // origin maps logical ones by its ratio.
  const QPoint at = (QPointF(w->mapToGlobal(local)) * w->devicePixelRatioF()).toPoint();
  if (QProcess::execute(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) != 0) {
    return false;
  }
  QTest::qWait(200);
  // Not waited for: the click may open a nested loop in the program.
  if (click) QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
  return true;
}

// The same at the middle of [w].
inline bool xPointerAt(QWidget* w, bool click) { return xPointerAtPoint(w, w->rect().center(), click); }

// [turns] notches of the mouse wheel away from the user (zooming in) over
// the middle of [w]; false where there is no X display or no xdotool.
inline bool xWheelUpAt(QWidget* w, int turns) {
  if (!xPointerAt(w, false)) return false;
  const bool sent = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                                  QString::number(turns), QStringLiteral("--delay"),
                                                                  QStringLiteral("40"), QStringLiteral("4")}) == 0;
  QTest::qWait(200);
  return sent;
}

// [keys] (xdotool's names, "ctrl+o") from the X server's keyboard, not
// waited for: they may open a nested loop in the program.
inline bool xKeys(const QString& keys) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
  return QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

}  // namespace zv::e2e
