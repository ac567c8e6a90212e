// A message for the user, shown by the page as an info bar.
#pragma once

#include <QString>

namespace zv {

enum class PrNoticeLevel { info, success, warning, error };

struct PrNotice {
  PrNoticeLevel level = PrNoticeLevel::info;
  QString title;
  QString content;
};

}  // namespace zv
