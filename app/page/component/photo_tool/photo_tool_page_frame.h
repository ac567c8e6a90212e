// The frame a photo tool's project page stands in, over the whole window:
// the dark page, the hooks its controller reports through, the thin lines
// between its columns, the body that shows "加载中..." first, and closing
// with the question "确定关闭吗？" while a task runs.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>

#include "controller/common/photo_tool_page_hooks.h"
#include "page/component/window_chrome/project_page_title_bar.h"

class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace zv {

class DialogRoute;

// Names the page [objectName] and paints it #18181A with white labels.
void setUpPhotoToolPage(QWidget* page, const QString& objectName);

// Notices as bars over [page], the window's loading overlay, and folders
// opened while [page] is still there (a page closed meanwhile shows no
// outcome). Tracking stays as the services had it.
void fillPhotoToolPageHooks(PhotoToolPageHooks& hooks, QWidget* page);

// What the controller of [page] is built on: the engine side that
// [screen] makes (default ones without it), on [screen]'s database, with
// the hooks of [page].
template <class ScreenServices>
auto photoToolDetailServices(const ScreenServices& screen, QWidget* page) {
  using DetailServices = decltype(screen.detailServices());
  DetailServices detail = screen.detailServices ? screen.detailServices() : DetailServices{};
  detail.database = screen.database;
  fillPhotoToolPageHooks(detail, page);
  return detail;
}

// The page's column, its title bar (see makeProjectPageTitleBar) over a
// line of [lineColor] already in it.
struct PhotoToolPageTop {
  QVBoxLayout* column = nullptr;
  ProjectPageTitleBar bar;
};
PhotoToolPageTop makePhotoToolPageTop(QWidget* page, const QString& prefix, const QString& projectName,
                                      const QString& countName, bool countAtRight, const QString& lineColor);

// A one-pixel line in [color] ("background: <color>;").
QWidget* photoToolDivider(QWidget* parent, bool vertical, const QString& color);

// The body's pages in this order: loading, empty (the tool adds it), work.
enum PhotoToolBodyPage { kPhotoToolLoadingPage, kPhotoToolEmptyPage, kPhotoToolWorkPage };
// A stack holding the centred "加载中..." page.
QStackedWidget* makePhotoToolBody(QWidget* parent);

struct PhotoToolClose {
  bool taskRunning = false;
  // The question's text while a task runs ("关闭后将停止…").
  QString stopText;
  // After the photographer confirmed: stop what runs.
  std::function<void()> cancel;
  // With nothing running: what is stored before the page goes.
  std::function<QFuture<void>()> settle;
};
// Pops [route] once the page may go: at once after settling, or after the
// confirmation while a task runs. Nothing happens once [page] is gone.
void closePhotoToolPage(QWidget* page, DialogRoute* route, PhotoToolClose close);

}  // namespace zv
