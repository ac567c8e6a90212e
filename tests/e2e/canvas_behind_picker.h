// A file picker opened over a canvas: behind it, and once it is cancelled,
// the canvas keeps its view and its picture.
#pragma once

#include "day_walk_support.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "settled_screen.h"
#include "x_pointer.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <functional>
#include <optional>

namespace zv::e2e {

// [shot] of [canvas] with [cover] (global coordinates) blanked, each with
// a margin for the window manager's edge and a shadow.
inline void blankCover(QImage& shot, QWidget* canvas, const QList<QRect>& cover) {
  QPainter blank(&shot);
  for (const QRect& r : cover) {
    blank.fillRect(QRect(QPoint(0, 0), canvas->size())
                       .intersected(r.adjusted(-4, -4, 4, 4).translated(-canvas->mapToGlobal(QPoint(0, 0)))),
                   Qt::magenta);
  }
}

// The notices and the dialogs of the window shown over [canvas], in global
// coordinates: widgets of their own, not the canvas.
inline QList<QRect> overlaysOver(QWidget* canvas) {
  QList<QRect> shown;
  for (InfoBarEntry* bar : canvas->window()->findChildren<InfoBarEntry*>()) {
    if (bar->isVisible()) shown.append(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
  }
  for (DialogRoute* route : DialogRoute::openRoutes(canvas->window())) {
    QWidget* content = route->content();
    if (!route->isPage() && content && content->isVisible()) {
      shown.append(QRect(content->mapToGlobal(QPoint(0, 0)), content->size()));
    }
  }
  return shown;
}

// [canvas] as the X server shows it; null off X. A grab is drawn anew and
// need not be what reached the screen.
inline QImage canvasOnScreen(QWidget* canvas) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || !canvas->screen()) return {};
  const QPoint at = canvas->mapToGlobal(QPoint(0, 0));
  return canvas->screen()
      ->grabWindow(0, at.x(), at.y(), canvas->width(), canvas->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// How many pixels of two pictures of one size differ.
inline qsizetype differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return qsizetype(a.width()) * a.height();
  qsizetype n = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) n += ra[x] != rb[x];
  }
  return n;
}

// Takes [canvas] as it is now, opens the next picker by [open], lets
// [shown] see it settled and cancels it, then checks the canvas against
// what it was: its [view] (scale and place, as a text), its picture and, on
// X, the screen beside the picker. [what] names the picker in a failure;
// call it under ASSERT_NO_FATAL_FAILURE.
inline void expectCanvasViewKeptWhilePickerOpens(QWidget* canvas, const std::function<QString()>& view,
                                                 const std::function<void()>& open, const char* what,
                                                 const std::function<void()>& shown) {
  const QString before = view();
  const QImage drawn = canvas->grab().toImage();
  std::optional<QString> during;
  QImage drawnDuring;
  QImage screenPartly;
  QImage screenDuring;
  QList<QRect> cover;
  const QPointer<QTimer> answering = answerNextPicker([&](QFileDialog* picker) {
    testing_support::settleForPicture(picker, 600);
    // The window manager may still be placing the picker (a frame of 1 x 1)
    // and may tell its decoration's size late (a frame without the title
    // bar): the screen is read once the picker stays put, and the picker
    // is left out with room for a title bar and borders around it.
    QRect frame = picker->frameGeometry();
    QElapsedTimer placing;
    placing.start();
    for (int still = 0; still < 4 && placing.elapsed() < 3000;) {
      testing_support::settleForPicture(picker, 50);
      const QRect now = picker->frameGeometry();
      still = now == frame && now.width() > 1 ? still + 1 : 0;
      frame = now;
    }
    const auto withDecoration = [](const QRect& r) { return r.adjusted(-12, -40, 12, 12); };
    cover << withDecoration(picker->geometry()) << withDecoration(picker->frameGeometry());
    during = view();
    drawnDuring = canvas->grab().toImage();
    // Painted again while the picker is open, a corner and then the whole,
    // as a theme's inactive colours or a passing tooltip ask for.
    canvas->update(QRect(0, 0, canvas->width() / 5, canvas->height() / 5));
    testing_support::settleForPicture(picker, 200);
    screenPartly = canvasOnScreen(canvas);
    canvas->update();
    testing_support::settleForPicture(picker, 200);
    screenDuring = canvasOnScreen(canvas);
    cover << withDecoration(picker->frameGeometry()) << overlaysOver(canvas);
    shown();
    picker->reject();
    return true;
  });
  const QImage screenBefore = canvasOnScreen(canvas);
  cover << overlaysOver(canvas);
  open();
  if (!testing_support::awaitCondition([&] { return during.has_value(); }, what, kStepMs)) {
    delete answering.data();
    FAIL() << "no picker came";
  }
  testing_support::processPendingEvents();
  EXPECT_EQ(*during, before) << "behind " << what;
  EXPECT_EQ(drawnDuring, drawn) << "the canvas was drawn otherwise behind " << what;
  if (!screenBefore.isNull()) {
    // Beside the picker the screen shows the canvas as before it.
    QImage uncovered = screenBefore;
    blankCover(uncovered, canvas, cover);
    for (QImage* shown : {&screenPartly, &screenDuring}) {
      blankCover(*shown, canvas, cover);
      if (*shown == uncovered) continue;
      const bool partly = shown == &screenPartly;
      ADD_FAILURE() << "the screen showed the canvas otherwise beside " << what
                    << (partly ? " once a corner was painted again: " : " once it was painted again: ")
                    << differingPixels(*shown, uncovered) << " pixels differ";
      const QString folder = QStringLiteral(ZV_TEST_TMP_DIR "/screens/canvas_behind_picker");
      QDir().mkpath(folder);
      uncovered.save(QDir(folder).filePath(QStringLiteral("before.png")));
      shown->save(QDir(folder).filePath(partly ? QStringLiteral("during_corner.png") : QStringLiteral("during.png")));
    }
  }
  EXPECT_EQ(view(), before) << "once " << what << " closed";
}

// Takes [canvas] as it is now, opens the next picker by clicking [opener]
// (with the window system's pointer when [realPointer]: it moves onto the
// opener, then clicks), and checks the canvas as above.
inline void expectCanvasViewKeptBehindNextPicker(QWidget* canvas, const std::function<QString()>& view,
                                                 QWidget* opener, bool realPointer, const char* what,
                                                 const std::function<void()>& shown) {
  // Seen with the pointer on the opener already: a canvas may mark where
  // the pointer rests on it.
  const bool onOpener = realPointer && xPointerAt(opener, false);
  if (onOpener) testing_support::settleForPicture(canvas->window(), 300);
  expectCanvasViewKeptWhilePickerOpens(
      canvas, view,
      [&] {
        if (!onOpener || !xPointerAt(opener, true)) clickCentre(opener);
      },
      what, shown);
}

// A zoomable canvas's view: its scale, place, fit, size and content size.
inline QString viewportView(const ZoomableViewport* canvas) {
  const ZoomableViewportTransform t = canvas->transform();
  return QStringLiteral("scale %1, offset (%2, %3), fit %4, view %5x%6, content %7x%8")
      .arg(t.scale)
      .arg(t.offset.x())
      .arg(t.offset.y())
      .arg(t.fitScale)
      .arg(t.viewportSize.width())
      .arg(t.viewportSize.height())
      .arg(t.contentSize.width())
      .arg(t.contentSize.height());
}

inline void expectCanvasKeptBehindNextPicker(ZoomableViewport* canvas, QWidget* opener, bool realPointer,
                                             const char* what, const std::function<void()>& shown) {
  expectCanvasViewKeptBehindNextPicker(
      canvas, [canvas] { return viewportView(canvas); }, opener, realPointer, what, shown);
}

}  // namespace zv::e2e
