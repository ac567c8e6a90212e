#include "page/component/screen_util/backslash_key.h"

#include <QKeyEvent>

namespace zv {

namespace {

// Scan codes of the backslash key and of the ISO key beside the left Shift
// (X11 key codes on Linux), for layouts whose key text differs: a Chinese
// input method types "、" on the backslash key.
#ifdef Q_OS_WIN
constexpr quint32 kBackslashScanCode = 0x2B;
constexpr quint32 kIsoBackslashScanCode = 0x56;
#else
constexpr quint32 kBackslashScanCode = 51;
constexpr quint32 kIsoBackslashScanCode = 94;
#endif

}  // namespace

bool isCompareBackslashKey(const QKeyEvent* event) {
  const quint32 scan = event->nativeScanCode();
  return event->key() == Qt::Key_Backslash || scan == kBackslashScanCode || scan == kIsoBackslashScanCode ||
         event->text() == QStringLiteral("\\") || event->text() == QStringLiteral("、");
}

}  // namespace zv
