/*
 * Builds the pieces shared by photo tool pages: page style, controller hooks, title bar with
 * divider, body stack and closing. Callbacks that can run after the page has closed hold it
 * through a QPointer, and the closing ones hold the route the same way.
 */
#include "page/component/photo_tool/photo_tool_page_frame.h"

#include "controller/common/photo_tool_page_hooks.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/page_notice_bar.h"
#include "page/component/feedback/view_util.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace zv {

void setUpPhotoToolPage(QWidget* page, const QString& objectName) {
  page->setObjectName(objectName);
  page->setProperty("zvPlacesItself", true);  // the whole window
  // A plain QWidget paints a style sheet background only with this attribute.
  page->setAttribute(Qt::WA_StyledBackground);
  // The id selector limits the background to the page itself, whereas the QLabel rule reaches all
  // labels inside it.
  page->setStyleSheet(QStringLiteral("#%1 { background: #18181A; } QLabel { color: white; }").arg(objectName));
}

void fillPhotoToolPageHooks(PhotoToolPageHooks& hooks, QWidget* page) {
  QPointer<QWidget> self(page);
  hooks.notify = [self](const PageNotice& n) { showPageNotice(self, n); };
  const PageLoadingHooks loading = pageLoadingHooks();
  hooks.showLoading = loading.show;
  hooks.setProgress = loading.progress;
  hooks.releaseLoading = loading.release;
  hooks.openFolder = [self](const QString& folder) {
    // The controller may call this after the page has gone.
    if (self) ViewUtil::openFolder(folder, self);
  };
}

PhotoToolPageTop makePhotoToolPageTop(QWidget* page, const QString& prefix, const QString& projectName,
                                      const QString& countName, bool countAtRight, const QString& lineColor) {
  PhotoToolPageTop top;
  top.column = columnLayout(page, {0, 0, 0, 0}, 0);
  top.bar = makeProjectPageTitleBar(page, prefix, projectName, countName, countAtRight);
  top.column->addWidget(top.bar.bar);
  top.column->addWidget(photoToolDivider(page, false, lineColor));
  return top;
}

QWidget* photoToolDivider(QWidget* parent, bool vertical, const QString& color) {
  auto* line = new QWidget(parent);
  // Only the thickness is fixed; the layout stretches the other direction.
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  line->setStyleSheet(QStringLiteral("background: %1;").arg(color));
  return line;
}

QStackedWidget* makePhotoToolBody(QWidget* parent) {
  auto* body = new QStackedWidget(parent);
  auto* loading = new QLabel(QStringLiteral("加载中..."), body);
  loading->setAlignment(Qt::AlignCenter);
  // Added first, so it takes index 0, kPhotoToolLoadingPage, and a stack shows its first page by
  // itself.
  body->addWidget(loading);
  return body;
}

// Takes one of two ways: a running task leads to the question and cancel, otherwise settle runs
// and the route is popped when its future succeeds. settle must be set whenever taskRunning is
// false, as it is called unchecked; cancel may be empty.
void closePhotoToolPage(QWidget* page, DialogRoute* route, PhotoToolClose close) {
  QPointer<QWidget> self(page);
  QPointer<DialogRoute> shown(route);
  if (close.taskRunning) {
    ConfirmDialogOptions options;
    options.content = close.stopText;
    showConfirmDialog(
        page,
        [self, shown, cancel = std::move(close.cancel)] {
          if (!self) return;
          if (cancel) cancel();
          // Checked after cancel, which may itself have brought the route down.
          if (shown) shown->pop();
        },
        QStringLiteral("确定关闭吗？"), options);
    return;
  }
  // If the future fails or is cancelled, this continuation is skipped and the page stays open.
  close.settle().then(page, [self, shown] {
    if (self && shown) shown->pop();
  });
}

}  // namespace zv
