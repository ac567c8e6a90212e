// A message a tool's controller has for the user, which its page shows as an
// info bar of that severity (the controller has no screen to show it on).
#pragma once

#include <QString>
#include <QStringList>

namespace zv {

struct InfoBarNotice {
  enum class Severity { Info, Success, Warning, Error };
  Severity severity = Severity::Info;
  QString title;
  QString content;
  // An outcome that names failures stays until it is closed.
  bool stays = false;
  // Every line of a list the content names only in part ("查看详情").
  QStringList details;
  bool operator==(const InfoBarNotice&) const = default;
};

}  // namespace zv
