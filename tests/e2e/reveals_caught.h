// A walk whose program reveals folders and files (exports open their
// folder): the requests are noted in revealed_ instead of starting the file
// manager.
#pragma once

#include "url_catcher.h"

#include <QDesktopServices>
#include <QString>

namespace zv::e2e {

template <class Walk>
class RevealsCaught : public Walk {
 protected:
  using Walk::Walk;

  void SetUp() override {
    Walk::SetUp();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &revealed_, "open");
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    Walk::TearDown();
  }

  testing_support::UrlCatcher revealed_;
};

}  // namespace zv::e2e
