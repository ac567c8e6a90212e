/*
 * Assembles the remote-pick promotion as one column of headline, subtitle, video carousel and
 * button, and shows it through showMyDialog. The widgets are created without a parent and get body
 * as theirs when they join its layout. The button opens the official site and does not itself
 * close the dialog.
 */
#include "page/component/common/title_bar_promotion_dialog.h"

#include "constants/theme.h"
#include "page/component/common/promo_video_carousel.h"
#include "page/component/common/version_dialog.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "service/api/backend_address.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zv {

QFuture<void> showRemotePickPromotionDialog(QWidget* context) {
  auto future = showMyDialog(context, [](DialogRoute*) -> QWidget* {
    auto* body = new QWidget;
    body->setFixedWidth(560);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(10);
    auto* headline = new QLabel(QStringLiteral("开店、选片、交付、收钱一步到位!"));
    headline->setFont(theme::font(20, 700));
    headline->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
    column->addWidget(headline, 0, Qt::AlignHCenter);
    auto* line = new QLabel(QStringLiteral("客户随时随地选片，支持多种灵活照片交付方案"));
    line->setFont(theme::font(13));
    line->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);background:transparent;"));
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* carousel = new PromoVideoCarousel;
    // 512 is the body's 560 less the two side margins of 24; at 16:9 that makes the carousel 288
    // high. Changing the width or the margins means changing this number too.
    carousel->setFixedHeight(qRound(512 * 9.0 / 16.0));
    column->addWidget(carousel);
    column->addSpacing(8);
    auto* open = makeFilledButton(QStringLiteral("打开「卓维克」"));
    open->setObjectName(QStringLiteral("openMainProgram"));
    open->setFixedHeight(44);
    // The main desktop program cannot be started from here; its web site stands in.
    QObject::connect(open, &QPushButton::clicked, body, [] { openExternalUrl(QUrl(officialSiteUrl())); });
    column->addWidget(open);
    CommonDialogConfig config;
    config.maxWidth = 560;
    config.title = QStringLiteral("远程选片");
    return new CommonDialog(config, body);
  });
  // Drops the dialog's result, so callers learn only that it has finished.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv
