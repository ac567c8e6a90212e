/*
 * Turns the page's dialogs into futures of one yes or no. ogpAskIssueMarkQuestion builds its text
 * label and button names and goes through ogpAskConfirm, which shows the dialog and settles a
 * shared promise from either the confirm action or the close. A text with line breaks is shown in
 * a label of its own.
 */
#include "page/optimal_group_photo/dialogs/ogp_page_question.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPromise>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <memory>

#include "constants/theme.h"

namespace zv::ogp {

namespace {

constexpr int kPageQuestionWidth = 368;

// The question's text with its line breaks kept (the plain content of the
// standard dialog is one paragraph).
QLabel* pageQuestionText(const QString& text, double opacity) {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("ogpPageQuestionText"));
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  const QFont f = theme::font(14);
  label->setFont(f);
  QStringList escaped;
  double widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    // Escaped because the label shows rich text: a "<" in the text would otherwise start a tag.
    // The width below is measured on the unescaped line.
    escaped << line.toHtmlEscaped();
    widest = std::max(widest, QFontMetricsF(f).horizontalAdvance(line));
  }
  label->setText(QStringLiteral("<div style=\"line-height:150%\">%1</div>").arg(escaped.join(QStringLiteral("<br>"))));
  label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,%1);background:transparent;border:none;").arg(opacity));
  // Wide enough for the longest line, up to 368 - 48 = 320: a line of 100.2 gives 102, one of 400
  // gives 320 and wraps.
  label->setMinimumWidth(std::min(kPageQuestionWidth - 48, qCeil(widest) + 1));
  return label;
}

}  // namespace

QFuture<bool> ogpAskConfirm(QWidget* context, const QString& title, const ConfirmDialogOptions& given) {
  ConfirmDialogOptions options = given;
  if (!context) {
    // No dialog will take the widget over, so it is deleted here.
    delete options.contentWidget;
    return QtFuture::makeReadyFuture(false);
  }
  if (!options.contentWidget && options.content && options.content->contains(QLatin1Char('\n'))) {
    options.contentWidget = pageQuestionText(*options.content, 0.86);
  }
  auto answer = std::make_shared<QPromise<bool>>();
  answer->start();
  QFuture<bool> out = answer->future();
  auto settle = [answer](bool yes) {
    // The first answer stands; the "no" that follows the close of a confirmed dialog ends here.
    if (answer->future().isFinished()) return;
    answer->addResult(yes);
    answer->finish();
  };
  QFuture<void> closed = showConfirmDialog(context, [settle] { settle(true); }, title, options);
  // The dialog's future may complete inside its pop, before the confirm
  // action runs: a close without it counts as no only a turn later.
  closed.then(QCoreApplication::instance(), [settle] {
    QTimer::singleShot(0, QCoreApplication::instance(), [settle] { settle(false); });
  });
  return out;
}

QFuture<bool> ogpAskIssueMarkQuestion(QWidget* context, const QStringList& body, const QString& noText,
                                      const QString& yesText) {
  if (!context) return QtFuture::makeReadyFuture(false);
  ConfirmDialogOptions options;
  options.contentWidget = pageQuestionText(body.join(QLatin1Char('\n')), 0.88);
  options.cancelText = noText;
  options.confirmText = yesText;
  options.maxWidth = kPageQuestionWidth;
  return ogpAskConfirm(context, QStringLiteral("瑕疵高亮"), options);
}

}  // namespace zv::ogp
