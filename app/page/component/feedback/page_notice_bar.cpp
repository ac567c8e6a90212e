/*
 * Turns what a page's controller reports into calls on the shared feedback helpers: a notice
 * becomes an info bar, and the loading hooks drive the process-wide overlay. The hooks share one
 * heap string, so a progress report can repeat the text last given to show.
 */
#include "page/component/feedback/page_notice_bar.h"

#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"

#include <memory>

namespace zv {

void showPageNotice(const QPointer<QWidget>& context, const PageNotice& n) {
  if (!context) return;
  InfoBarOptions bar;
  bar.title = n.title;
  if (!n.content.isEmpty()) bar.content = n.content;
  bar.severity = n.level == PageNoticeLevel::error     ? InfoBarSeverity::error
                 : n.level == PageNoticeLevel::warning ? InfoBarSeverity::warning
                 : n.level == PageNoticeLevel::success ? InfoBarSeverity::success
                                                       : InfoBarSeverity::information;
  bar.context = context;
  // Otherwise seconds stays unset and showInfoBar settles the duration.
  if (n.stays) bar.seconds = -1;
  bar.details = n.details;
  ViewUtil::showInfoBar(bar);
}

PageLoadingHooks pageLoadingHooks() {
  auto message = std::make_shared<QString>();
  PageLoadingHooks hooks;
  hooks.show = [message](const QString& text, int total) {
    *message = text;
    // A total of 0 or less leaves the progress absent, so the overlay starts without a bar.
    ViewUtilLoading::acquire(text, total > 0 ? std::optional<double>(0.0) : std::nullopt);
  };
  hooks.progress = [message](int done, int total) {
    ViewUtilLoading::setProgress(*message + QStringLiteral(" %1/%2").arg(done).arg(total),
                                 total > 0 ? double(done) / total : 0);
  };
  hooks.release = [] { ViewUtilLoading::release(); };
  return hooks;
}

}  // namespace zv
