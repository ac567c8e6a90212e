/*
 * Wraps the remote-pick content in a scrolling dialog body and shows the dialog as a route. The
 * public constructor makes an empty shared pointer, the private one hands it to the button's
 * action while building the body, then points it at the dialog once the base class exists. The
 * action reads the pointer only when it runs, so it gets the finished dialog, or null once that is
 * destroyed.
 */
#include "page/component/promo/official_site_redirect_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/promo/open_main_zorvik_or_official_site.h"
#include "page/component/dialog/dialog_route.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zv {

namespace {

// Asks for its whole content, so the dialog grows up to its maximum size
// before the area starts to scroll.
class FittingScrollArea : public QScrollArea {
 public:
  // QScrollArea limits its own hint to a multiple of the font height, which would make the dialog
  // scroll too early. Room for the vertical bar is always counted in, so its appearance need not
  // squeeze content that got the hinted width.
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
  }
};

CommonDialogConfig redirectDialogConfig() {
  CommonDialogConfig config;
  config.maxWidth = 800;
  config.maxHeight = 720;
  config.title = QStringLiteral("远程选片");
  config.titleColor = theme::kText;
  config.showHeader = false;
  config.expandBody = false;
  config.backgroundColor = theme::kDeepBackground;
  config.border = true;
  config.showCloseButton = true;
  config.draggable = false;
  return config;
}

// The body is returned without a parent, for the dialog to take over. The scroll area owns the
// content from setWidget on.
QWidget* redirectBody(RemotePickCloudTabContent* content) {
  auto* body = new QWidget;
  auto* column = columnLayout(body, {20, 20, 20, 20});
  auto* scroll = new FittingScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Without a horizontal bar, content wider than the viewport could not be reached, so the next
  // call makes the content follow the viewport's width.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->setWidget(content);
  // The dialog's own background shows through (setWidget turns filling on).
  scroll->viewport()->setAutoFillBackground(false);
  // This has to stay after setWidget, which would otherwise switch the filling on again.
  content->setAutoFillBackground(false);
  column->addWidget(scroll);
  return body;
}

// The default action needs the dialog, which exists only after the base
// class has taken the body; [self] is filled in then.
RemotePickCloudTabContent::OpenAction openActionOrDefault(RemotePickCloudTabContent::OpenAction action,
                                                          const std::shared_ptr<QPointer<QWidget>>& self) {
  // The default action holds the shared pointer by value, so the pointer lives as long as the
  // action does. A null context is acceptable to openMainZorvikOrOfficialSite.
  if (action) return action;
  return [self] { return openMainZorvikOrOfficialSite(self->data()); };
}

}  // namespace

// The pointer is created here, before delegation, because the base class arguments already need it
// and no member exists at that stage.
OfficialSiteRedirectDialog::OfficialSiteRedirectDialog(RemotePickCloudTabContent::OpenAction openAction,
                                                       QWidget* parent)
    : OfficialSiteRedirectDialog(std::make_shared<QPointer<QWidget>>(), std::move(openAction), parent) {}

OfficialSiteRedirectDialog::OfficialSiteRedirectDialog(std::shared_ptr<QPointer<QWidget>> self,
                                                       RemotePickCloudTabContent::OpenAction openAction,
                                                       QWidget* parent)
    : CommonDialog(redirectDialogConfig(),
                   redirectBody(new RemotePickCloudTabContent(openActionOrDefault(std::move(openAction), self), 15)),
                   parent) {
  *self = this;
  content_ = findChild<RemotePickCloudTabContent*>();
}

// The dialog's result is dropped, so callers learn only that it closed. If the route's future is
// cancelled, the continuation does not run and the returned future is cancelled too.
QFuture<void> showOfficialSiteRedirectDialog(QWidget* context) {
  auto future = showMyDialog(context, [](DialogRoute*) -> QWidget* { return new OfficialSiteRedirectDialog; });
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_official_site_redirect_dialog.cpp"
