// What the tool pages hand their controllers for messages and the loading
// overlay: notices as info bars over the page, and the overlay with a
// progress bar that counts "message done/total".
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "controller/common/page_notice.h"

namespace zv {

// Nothing once `context` is gone.
void showPageNotice(const QPointer<QWidget>& context, const PageNotice& notice);

struct PageLoadingHooks {
  // With a total the overlay carries a progress bar.
  std::function<void(const QString& message, int total)> show;
  std::function<void(int done, int total)> progress;
  std::function<void()> release;
};
PageLoadingHooks pageLoadingHooks();

}  // namespace zv
