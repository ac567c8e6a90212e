// A message a page's controller has for the user; the page shows it as an
// info bar of that level.
#pragma once

#include <QString>

namespace zv {

enum class PageNoticeLevel { info, success, warning, error };

struct PageNotice {
  PageNoticeLevel level = PageNoticeLevel::info;
  QString title;
  QString content;
  bool operator==(const PageNotice&) const = default;
};

}  // namespace zv
