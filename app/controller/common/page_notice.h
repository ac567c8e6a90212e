// A message a page's controller has for the user; the page shows it as an
// info bar of that level.
#pragma once

#include <QString>
#include <QStringList>

namespace zv {

enum class PageNoticeLevel { info, success, warning, error };

struct PageNotice {
  PageNoticeLevel level = PageNoticeLevel::info;
  QString title;
  QString content;
  // The outcome of a long run the user may have walked away from stays
  // until it is closed.
  bool stays = false;
  // Every line of a list too long for the text (each failed file).
  QStringList details;
  bool operator==(const PageNotice&) const = default;
};

}  // namespace zv
