// The ViewUtil members that leave the application: help documents in the
// browser, folders and files in the file manager.
#include "page/component/feedback/view_util.h"

#include "page/component/desktop_shell/shell_helpers.h"
#include "service/api/helper_docs_cache.h"
#include "utils/future_chain.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

#include <optional>

namespace zv {

namespace {

// Only web links leave through a help document; a list entry with any other
// scheme (file:, a program's own scheme) counts as no link.
std::optional<QUrl> webLink(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QUrl url(text->trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    return std::nullopt;
  }
  return url;
}

}  // namespace

QFuture<void> ViewUtil::openHelperDocById(QWidget* context, const QString& id) {
  const QPointer<QWidget> guard(context);
  return HelperDocsCache::instance().ensureLoaded().then(QCoreApplication::instance(), [guard, id] {
    if (!isMounted(guard.data())) return;
    if (const std::optional<QUrl> url = webLink(HelperDocsCache::instance().urlOf(id))) {
      if (!QDesktopServices::openUrl(*url))
        qWarning().noquote() << "[HelperDocs] browser did not open" << url->toString();
      return;
    }
    ViewUtil::showInfoBar({.content = QStringLiteral("无法获取链接，请检查网络后重试"),
                           .title = std::nullopt,
                           .severity = InfoBarSeverity::warning,
                           .seconds = std::nullopt,
                           .context = guard});
  });
}

void ViewUtil::openHelperDocFromUi(QWidget* context, const QString& id) {
  const QPointer<QWidget> guard(context);
  if (!guard) return;
  whenFinished(
      guard.data(), openHelperDocById(guard, id), [] {},
      [guard](std::exception_ptr) {
        if (!isMounted(guard.data())) return;
        ViewUtil::showInfoBar({.content = QStringLiteral("无法获取链接，请检查网络后重试"),
                               .title = std::nullopt,
                               .severity = InfoBarSeverity::warning,
                               .seconds = std::nullopt,
                               .context = guard});
      });
}

namespace {

// The bar of a reveal that showed nothing; none once a given context is gone.
RevealFailed revealFailureBar(QWidget* context) {
  std::optional<QPointer<QWidget>> where;
  if (context) where = QPointer<QWidget>(context);
  return [where](const RevealFailure& failure) {
    ViewUtil::showInfoBar({.content = failure.detail,
                           .title = failure.title,
                           .severity = InfoBarSeverity::warning,
                           .seconds = 5,
                           .context = where});
  };
}

}  // namespace

void ViewUtil::openFolder(const QString& path, QWidget* context) { zv::openFolder(path, revealFailureBar(context)); }

void ViewUtil::revealFile(const QString& path, QWidget* context) { zv::revealFile(path, revealFailureBar(context)); }

}  // namespace zv
