// The remote-pick dialog that the title bar's service pill opens: the
// remote-pick introduction in a scrolling area on the deep background,
// whose open button starts the main program or opens the web site.
#pragma once

#include "page/component/promo/remote_pick_cloud_tab_content.h"
#include "page/component/dialog/common_dialog.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace zv {

class OfficialSiteRedirectDialog : public CommonDialog {
  Q_OBJECT
 public:
  // Without [openAction] the button runs openMainZorvikOrOfficialSite with
  // this dialog as its context.
  explicit OfficialSiteRedirectDialog(RemotePickCloudTabContent::OpenAction openAction = {}, QWidget* parent = nullptr);

  RemotePickCloudTabContent* tabContent() const { return content_; }

 private:
  OfficialSiteRedirectDialog(std::shared_ptr<QPointer<QWidget>> self, RemotePickCloudTabContent::OpenAction openAction,
                             QWidget* parent);

  RemotePickCloudTabContent* content_ = nullptr;
};

// Shows the dialog as a modal route over the window of [context]; the future
// finishes when it closes.
QFuture<void> showOfficialSiteRedirectDialog(QWidget* context);

}  // namespace zv
