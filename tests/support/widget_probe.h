// Screens in tests: finding widgets as they appear, and pictures of what a
// screen shows for a person to look at.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "settled_screen.h"
#include "turn_until.h"

namespace zv::testing_support {

// Where pictures of screens go: the folder named by ZV_SCREENSHOT_DIR, else
// screenshots/ in the build's test folder.
inline QString screenshotFolder() {
  QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
#ifdef ZV_TEST_TMP_DIR
  if (dir.isEmpty()) dir = QStringLiteral(ZV_TEST_TMP_DIR "/screenshots");
#endif
  return dir;
}

// Saves [image] as <name>.png in [folder] (nothing when [folder] is empty).
// [name] may hold subfolders. A picture that cannot be written fails the test.
inline void saveImageIn(const QString& folder, const QImage& image, const QString& name) {
  if (folder.isEmpty()) return;
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  QDir().mkpath(QFileInfo(path).absolutePath());
  EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// Saves [image] as <name>.png in screenshotFolder() (a drawing that is no
// widget, such as a painter's output).
inline void saveImageShot(const QImage& image, const QString& name) { saveImageIn(screenshotFolder(), image, name); }

// A picture of [widget] as a user sees it: menus and other popups are
// windows of their own, missing from the widget's own picture, so the open
// ones are drawn over it where they stand, the active one last.
inline QImage grabAsSeen(QWidget* widget) {
  QImage image = widget->grab().toImage();
  QList<QWidget*> popups;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = top->windowType();
    if (top != widget->window() && top->isVisible() && (type == Qt::Popup || type == Qt::ToolTip)) popups << top;
  }
  std::stable_partition(popups.begin(), popups.end(),
                        [](QWidget* w) { return w != QApplication::activePopupWidget(); });
  QPainter painter(&image);
  for (QWidget* popup : popups) painter.drawImage(widget->mapFromGlobal(popup->pos()), popup->grab().toImage());
  return image;
}

// Saves a picture of [widget] (of [area] of it, unless null) as <name>.png
// in screenshotFolder(), for a person to look at, and returns it; taken
// once the screen is at rest (settleForPicture()).
inline QImage saveScreenshot(QWidget* widget, const QString& name, const QRect& area = QRect()) {
  settleForPicture(widget);
  QImage image = grabAsSeen(widget);
  if (!area.isNull()) image = image.copy(area);
  saveImageShot(image, name);
  return image;
}

#ifdef ZV_TEST_TMP_DIR
// Saves a picture of [widget] as <name>.png in the build's test folder
// itself, beside the screenshot folder, once the screen is at rest.
inline void saveTestTmpShot(QWidget* widget, const QString& name) {
  settleForPicture(widget);
  saveImageIn(QStringLiteral(ZV_TEST_TMP_DIR), grabAsSeen(widget), name);
}
#endif

// The first child of [root] of type T (with [objectName] unless empty),
// waiting on the event loop for it to appear; null, with a test failure,
// after [ms].
template <typename T>
T* awaitChild(const QObject* root, const QString& objectName = {}, int ms = 5000) {
  T* found = nullptr;
  const bool appeared = QTest::qWaitFor(
      [&] {
        found = objectName.isEmpty() ? root->findChild<T*>() : root->findChild<T*>(objectName);
        return found != nullptr;
      },
      ms);
  if (!appeared) ADD_FAILURE() << "no " << T::staticMetaObject.className() << " '" << objectName.toStdString()
                               << "' within " << ms << " ms";
  return found;
}

// Waits on the event loop until [condition] holds; false, with a test
// failure naming [what], after [ms].
template <typename Condition>
[[nodiscard]] bool awaitCondition(Condition condition, const char* what, int ms = 5000) {
  if (turnUntil(condition, ms)) return true;
  ADD_FAILURE() << "not reached within " << ms << " ms: " << what;
  return false;
}

}  // namespace zv::testing_support
