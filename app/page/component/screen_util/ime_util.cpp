/*
 * Turns input-method support of the focused widget off and later puts the remembered value back.
 * The two calls are linked by a pair of optionals in file scope: disable() fills them, enable()
 * applies and empties them, so an enable() with nothing saved returns at once. After changing the
 * attribute both ask the input method to query it again.
 */
#include "page/component/screen_util/ime_util.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QWidget>

namespace zv {

// Qt has no conversion modes; the input context is the focused widget's
// input-method switch, mode 1 meaning on and 0 plain Latin input.
namespace {
std::optional<quint32> g_conversion;
std::optional<quint32> g_sentence;

QWidget* inputContext() {
  if (!QGuiApplication::focusWindow()) return nullptr;
  return QApplication::focusWidget();
}
}  // namespace

std::optional<quint32> ImeUtil::savedConversionMode() { return g_conversion; }
std::optional<quint32> ImeUtil::savedSentenceMode() { return g_sentence; }

void ImeUtil::disable() {
  QWidget* context = inputContext();
  if (!context) return;
  g_conversion = context->testAttribute(Qt::WA_InputMethodEnabled) ? 1u : 0u;
  g_sentence = 0u;
  context->setAttribute(Qt::WA_InputMethodEnabled, false);
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImEnabled);
}

void ImeUtil::enable() {
  if (!g_conversion || !g_sentence) return;
  if (!QGuiApplication::focusWindow()) return;
  if (QWidget* context = QApplication::focusWidget()) {
    context->setAttribute(Qt::WA_InputMethodEnabled, *g_conversion != 0);
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImEnabled);
  }
  // Emptied even when the active window has no focused widget, so a saved mode does not wait for a
  // later enable().
  g_conversion.reset();
  g_sentence.reset();
}

}  // namespace zv
