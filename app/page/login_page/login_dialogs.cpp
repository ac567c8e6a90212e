/*
 * Builds the two login dialogs and turns what their routes return into typed futures. In both, a
 * button pops the route with a QVariant, and the continuation maps it to the caller's type. A
 * dialog closed without a value gives false for the agreement and nullopt for the account choice.
 */
#include "page/login_page/login_dialogs.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/login_page/login_controller.h"
#include "page/login_page/photog_account_card.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zv {

QFuture<bool> showAgreementDialog(QWidget* context) {
  return showMyDialog(context, [](DialogRoute* route) {
           auto* body = new QWidget;
           auto* v = columnLayout(body, {20, 10, 20, 20});
           auto* text = new QLabel(QStringLiteral("为了更好地保障您的合法权益，请仔细阅读并同意以下协议<a href=\"0001\" style=\"color:#00E64B\">《用户协议》</a>"));
           text->setWordWrap(true);
           // The link's href, not an address, is handed on as the id of the help document to open.
           QObject::connect(text, &QLabel::linkActivated, text,
                            [text](const QString& id) { ViewUtil::openHelperDocFromUi(text, id); });
           text->setStyleSheet(QStringLiteral("color:#DDDDDD;font-size:13px;"));
           v->addWidget(text);
           v->addSpacing(16);
           QPushButton* accept = makeFilledButton(QStringLiteral("同意并继续"));
           QObject::connect(accept, &QPushButton::clicked, route, [route] { route->pop(QVariant(true)); });
           v->addWidget(accept);
           body->setMinimumWidth(340);  // the wrapped text would otherwise shrink the dialog
           CommonDialogConfig config;
           config.maxWidth = 340;
           config.maxHeight = 300;
           config.title = QStringLiteral("用户协议");
           return new CommonDialog(config, body);
         })
      .then([](const std::optional<QVariant>& r) { return r && r->toBool(); });
}

// The dialog returns the index of the clicked card, not the account. The account list is captured
// by value in both lambdas, because they run on their own schedule and the caller's list may be
// gone by then.
QFuture<std::optional<PhotogSimple>> showSelectPhotogAccountDialog(QWidget* context, const QList<PhotogSimple>& accounts) {
  return showMyDialog(context, [accounts](DialogRoute* route) {
           auto* list = new QWidget;
           auto* v = columnLayout(list, {20, 10, 20, 20}, 15);
           for (int i = 0; i < accounts.size(); ++i) {
             auto* card = new PhotogAccountCard(accounts[i], list);
             // The index is captured by value; a reference to the loop variable would dangle by
             // the time of the click.
             QObject::connect(card, &QAbstractButton::clicked, route, [route, i] { route->pop(QVariant(i)); });
             v->addWidget(card);
           }
           // Takes up the spare height, so that a few cards stay at the top instead of spreading
           // over the area.
           v->addStretch();
           auto* scroll = new QScrollArea;
           scroll->setWidget(list);
           // Lets the list follow the width of the viewport; the horizontal scroll bar is off, so
           // wider content could not be reached.
           scroll->setWidgetResizable(true);
           scroll->setFixedHeight(450);
           // A scroll area asks for little width; the list fills the dialog's 400.
           scroll->setFixedWidth(400);
           scroll->setFrameShape(QFrame::NoFrame);
           scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
           scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
           CommonDialogConfig config;
           config.maxWidth = 400;
           config.maxHeight = 500;
           config.title = QStringLiteral("选择要登录的主账号");
           return new CommonDialog(config, scroll);
         })
      .then([accounts](const std::optional<QVariant>& r) -> std::optional<PhotogSimple> {
        if (!r) return std::nullopt;
        const int i = r->toInt();
        // Guards the list access below: an index outside the list counts as no choice.
        if (i < 0 || i >= accounts.size()) return std::nullopt;
        return accounts[i];
      });
}

}  // namespace zv
