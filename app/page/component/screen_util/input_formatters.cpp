/*
 * Decides whether a typed number may stay in a line edit. A formatter compares nothing with the
 * old text: it checks the new one and returns it, or the old one if a rule is broken. The
 * installer calls it on user edits and rewrites the field only when the answer differs from what
 * was typed.
 */
#include "page/component/screen_util/input_formatters.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <memory>

namespace zv {

QString NonNegativeDecimalTextInputFormatter::format(const QString& before, const QString& after) const {
  if (after.isEmpty()) return after;
  static const QRegularExpression forbidden(QStringLiteral("[-+eE,]"));
  static const QRegularExpression shape(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
  if (after.contains(forbidden) || !shape.match(after).hasMatch()) return before;
  const int point = after.indexOf(QLatin1Char('.'));
  // With a limit of 4, "12.34567" has its point at 2 and size 8, so 8 - 2 - 1 = 5 places and it is
  // refused.
  if (point >= 0 && after.size() - point - 1 > max_decimals_) return before;
  // Not a number yet, but it must pass or ".5" could not be typed from its start.
  if (after == QLatin1String(".")) return after;
  if (after.endsWith(QLatin1Char('.'))) {
    const QString head = after.left(after.size() - 1);
    if (head.isEmpty()) return after;
    bool ok = false;
    const double v = head.toDouble(&ok);
    return ok && v >= 0 ? after : before;
  }
  bool ok = false;
  const double v = after.toDouble(&ok);
  return ok && v >= 0 ? after : before;
}

QString NonNegativeIntTextInputFormatter::format(const QString& before, const QString& after) const {
  if (after.isEmpty()) return after;
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(after).hasMatch() && after.size() <= max_digits_ ? after : before;
}

namespace {
template <typename F>
void install(QLineEdit* edit, F formatter) {
  auto last = std::make_shared<QString>(edit->text());
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, formatter, last](const QString& text) {
    const QString shown = formatter.format(*last, text);
    if (shown != text) {
      // Read before setText(), which moves the cursor. Typing "a" after "12" gives "12a" with the
      // cursor at 3, and 3 - (3 - 2) puts it back at 2.
      const int cursor = std::max(0, edit->cursorPosition() - static_cast<int>(text.size() - shown.size()));
      edit->setText(shown);
      edit->setCursorPosition(std::min(cursor, static_cast<int>(shown.size())));
    }
    *last = shown;
  });
  QObject::connect(edit, &QLineEdit::textChanged, edit, [last](const QString& text) { *last = text; });
}
}  // namespace

void installDecimalFormatter(QLineEdit* edit, NonNegativeDecimalTextInputFormatter formatter) { install(edit, formatter); }
void installIntFormatter(QLineEdit* edit, NonNegativeIntTextInputFormatter formatter) { install(edit, formatter); }

}  // namespace zv
