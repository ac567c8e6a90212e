/*
 * Implements the pick and delivery sharing dialogs and the steps that lead to them. A menu entry
 * goes through openShareEntry, which offers the server dialog while the server is off, then
 * showShareDialog, which checks the running server, builds the links and opens the matching body.
 * Each body is given a link store bound to its project, adds its own rows above the shared ones
 * and starts the load step last. The pick body adds a thumbnail size slider and a watermark
 * warning; the delivery body adds the folder that must be set before copying. After each wait the
 * calling widget or body is checked again before it is used.
 */
#include "page/pick_photo/share/pick_share_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include "constants/theme.h"
#include "controller/pick_photo/pp_watermark_picture_check.h"
#include "data/pick_photo/pp_project_repository.h"
#include "page/component/common/box_layouts.h"
#include "page/component/common/remote_pick_server_dialog.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/slider/custom_slider.h"
#include "service/api/backend_address.h"
#include "service/api/short_link_service.h"
#include "service/model/async_task.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "service/pick_server/delivery_paths.h"
#include "service/pick_server/pick_guest_links.h"
#include "service/pick_server/server.h"

namespace zv {

namespace {

QString shareDialogCss(const QColor& c) { return c.name(QColor::HexArgb); }

// Supplies the backend address, so that the function fits the three-argument resolveShareUrl slot
// both stores fill.
QFuture<QString> resolveShownShareUrl(QString longUrl, std::optional<QString> cachedLong, std::optional<QString> cachedShort) {
  return resolveRemoteShareUrlIfUnchanged(backendBaseUrl(), longUrl, cachedLong, cachedShort);
}

// A revoke also closes the pages still attached with the old link.
QFuture<void> afterRevoke(QFuture<void> written, qint64 projectId) {
  // The continuation runs in qApp's thread, and only after the token write has succeeded, so the
  // bridge is told about a token that has already changed. A failed write skips it and the failure
  // passes to the caller's future.
  return written.then(qApp, [projectId] { PickServerBridge::afterTokenChange(projectId); });
}

// The closures share one repository through the shared_ptr. Copies of the store, such as those
// held by running coroutines, keep it alive after the dialog has gone.
PickShareLinkStore pickLinkStore(qint64 id) {
  auto repo = std::make_shared<PpProjectRepository>();
  PickShareLinkStore s;
  s.readValidity = [repo, id] { return repo->getRemotePickTokenValidity(id); };
  s.writeValidity = [repo, id](int code) { return repo->setRemotePickTokenValidity(id, code); };
  s.writeExpiry = [repo, id](std::optional<qint64> at) { return repo->setRemotePickTokenExpiresAt(id, at); };
  // Writes an empty token and the expiry in one call, then notifies the bridge. The future handed
  // back covers both steps.
  s.clearToken = [repo, id](std::optional<qint64> at) { return afterRevoke(repo->setRemotePickToken(id, QString(), at), id); };
  s.guestUrl = [id] { return pickGuestUrlForProject(id); };
  s.resolveShareUrl = resolveShownShareUrl;
  return s;
}

// Has the same shape as the pick store but is bound to the delivery token's own validity, expiry
// and link, so changing one kind of link leaves the other kind's settings alone.
PickShareLinkStore deliveryLinkStore(qint64 id) {
  auto repo = std::make_shared<PpProjectRepository>();
  PickShareLinkStore s;
  s.readValidity = [repo, id] { return repo->getRemoteDeliveryTokenValidity(id); };
  s.writeValidity = [repo, id](int code) { return repo->setRemoteDeliveryTokenValidity(id, code); };
  s.writeExpiry = [repo, id](std::optional<qint64> at) { return repo->setRemoteDeliveryTokenExpiresAt(id, at); };
  s.clearToken = [repo, id](std::optional<qint64> at) { return repo->setRemoteDeliveryToken(id, QString(), at); };
  s.guestUrl = [id] { return deliveryGuestUrlForProject(id); };
  s.resolveShareUrl = resolveShownShareUrl;
  return s;
}

QVBoxLayout* shareColumn(QWidget* body) {
  auto* column = columnLayout(body, {24, 12, 24, 24}, 12);
  return column;
}

QLabel* shareTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:white;font-size:14px;font-weight:600;"));
  return label;
}

void shareWarning(QWidget* context, const QString& title) {
  InfoBarOptions o;
  o.title = title;
  o.severity = InfoBarSeverity::warning;
  // A widget that has gone leaves the options without a context instead of being dereferenced;
  // callers pass a QPointer that may have become null during a wait.
  if (context) o.context = QPointer<QWidget>(context->window());
  ViewUtil::showInfoBar(o);
}

// Checks in order: a registered server, fresh network data, a running server, a non-empty link.
// The first failure ends it, with a message except when no server is registered. The future
// finishes when the dialog has closed.
AsyncTask<void> showShareDialog(QPointer<QWidget> context, qint64 projectId, bool delivery) {
  Server* server = Server::registered();
  if (!server) co_return;
  // The network data is renewed before the link is built.
  QFuture<void> refreshed = server->refreshNetworkInfo();
  co_await refreshed;
  if (!server->isRunning()) {
    shareWarning(context, QStringLiteral("请先开启远程服务"));
    co_return;
  }
  QFuture<QString> link;
  if (delivery) {
    link = deliveryGuestUrlForProject(projectId);
  } else {
    link = pickGuestUrlForProject(projectId);
  }
  const QString longUrl = co_await link;
  // An empty link is the sign that no global IPv6 address was found. Stopping here keeps an empty
  // string from being sent to the short-link service or shown in a dialog.
  if (longUrl.isEmpty()) {
    shareWarning(context, QStringLiteral("未检测到全局 IPv6，无法生成远程链接"));
    co_return;
  }
  QFuture<QString> share = resolveRemoteShareUrl(backendBaseUrl(), longUrl);
  const QString shown = co_await share;
  // Several waits lie behind this point, so the page may have been destroyed or hidden meanwhile;
  // a dialog is not opened over it then.
  if (!context || !context->isVisible()) co_return;
  DialogOptions options;
  options.barrierDismissible = true;
  QFuture<std::optional<QVariant>> closed = showMyDialog(
      context,
      [projectId, delivery, longUrl, shown](DialogRoute*) -> QWidget* {
        CommonDialogConfig config;
        config.maxWidth = 400;
        config.maxHeight = delivery ? 520 : 500;
        config.title = delivery ? QStringLiteral("交付分享") : QStringLiteral("选片分享");
        config.showCloseButton = true;
        PickShareDialogBody* body = nullptr;
        if (delivery) {
          body = new PickDeliveryDialogBody(projectId, longUrl, shown);
        } else {
          body = new PickRemoteQrDialogBody(projectId, longUrl, shown);
        }
        auto* dialog = new CommonDialog(config, body);
        dialog->setObjectName(delivery ? QStringLiteral("pickDeliveryDialog") : QStringLiteral("pickRemoteQrDialog"));
        // The body knows nothing about routes: it emits done after a closing copy or a revoke, and
        // this connection pops the dialog.
        QObject::connect(body, &PickShareDialogBody::done, dialog, [dialog] { popCurrentRoute(dialog); });
        return dialog;
      },
      options);
  co_await closed;
}

// Ends silently when no server is registered or IPv6 is off in the configuration. If the server is
// switched off, its dialog comes first, and sharing goes on only if the user turned it on there.
AsyncTask<void> openShareEntry(QPointer<QWidget> bar, qint64 projectId, bool delivery) {
  Server* server = Server::registered();
  if (!server || !server->ipv6EnabledByConfig()) co_return;
  if (!server->serverEnabled()) {
    QFuture<void> asked = showRemotePickServerDialog(bar);
    co_await asked;
    // Reads the switch again, because closing the server dialog doesn't mean the server was
    // enabled. The widget is checked too, as the wait lasted as long as the user left that dialog
    // open.
    if (!bar || !bar->isVisible() || !server->serverEnabled()) co_return;
  }
  if (!bar || !bar->isVisible()) co_return;
  QFuture<void> shown;
  if (delivery) {
    shown = showPickDeliveryDialog(bar, projectId);
  } else {
    shown = showPickRemoteQrDialog(bar, projectId);
  }
  co_await shown;
}

}  // namespace

// The slider and the warning label are created before startLoad, whose first refresh already uses
// both. Until the load ends the slider shows the initial 1280.
PickRemoteQrDialogBody::PickRemoteQrDialogBody(qint64 projectId, QString longUrl, QString displayUrl, QWidget* parent)
    : PickShareDialogBody(projectId, std::move(longUrl), std::move(displayUrl), pickLinkStore(projectId), parent) {
  setObjectName(QStringLiteral("pickRemoteQrDialogBody"));
  QVBoxLayout* column = shareColumn(this);
  CustomSliderConfig config;
  config.label = QStringLiteral("限制长边尺寸（px）");
  config.min = 500;
  config.max = 4000;
  config.value = thumb_max_;
  config.formatValue = [](double v) { return QString::number(std::lround(v)); };
  config.keyStep = 10;
  config.parseValue = [](const QString& text) -> std::optional<double> {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return std::clamp(v, 500.0, 4000.0);
  };
  watermark_warning_ = new QLabel(QString::fromUtf8(kPpWatermarkPictureMissingText), this);
  watermark_warning_->setObjectName(QStringLiteral("pickShareWatermarkMissing"));
  watermark_warning_->setWordWrap(true);
  watermark_warning_->setStyleSheet(QStringLiteral("color:#FFB547;background:rgba(255,181,71,0.12);border-radius:6px;"
                                                   "padding:8px 10px;font-size:12px;"));
  watermark_warning_->hide();
  column->addWidget(watermark_warning_);
  slider_ = new CustomSlider(config, this);
  slider_->setObjectName(QStringLiteral("pickRemoteThumbSlider"));
  column->addWidget(slider_);
  buildCommonRows(column, QStringLiteral("当前选片链接"));
  startLoad();
}

// Both reads are started as arguments, before the coroutine waits for the first, so they can
// overlap. The list's order, edge then missing flag, is what takeExtra relies on.
QFuture<QVariant> PickRemoteQrDialogBody::readExtra() {
  // The long edge, and whether the guests' thumbnails can be watermarked.
  return [](QFuture<int> edge, QFuture<bool> missing) -> AsyncTask<QVariant> {
    const int e = co_await edge;
    const bool m = co_await missing;
    co_return QVariant(QVariantList{e, m});
  }(PpProjectRepository().getRemotePickThumbMaxEdge(projectId()), ppProjectWatermarkPictureMissing(projectId()));
}

void PickRemoteQrDialogBody::takeExtra(const QVariant& value) {
  const QVariantList read = value.toList();
  thumb_max_ = read.value(0).toDouble();
  picture_missing_ = read.value(1).toBool();
}

// The base part runs first. The warning waits for loaded, since picture_missing_ holds just its
// default until takeExtra has run.
void PickRemoteQrDialogBody::refresh() {
  PickShareDialogBody::refresh();
  watermark_warning_->setVisible(loaded() && picture_missing_);
  CustomSliderConfig config = slider_->config();
  config.value = thumb_max_;
  // The slider gets its callbacks only once the stored value is known, so moving it earlier can't
  // overwrite that value with one based on the default.
  if (loaded()) {
    // The new value is put back into the slider's configuration at once, so the handle and
    // thumb_max_ agree during a drag. Storing is left to onChangeEnd, which avoids a write for
    // each step.
    config.onChanged = [this](double v) {
      thumb_max_ = std::clamp(v, 500.0, 4000.0);
      CustomSliderConfig c = slider_->config();
      c.value = thumb_max_;
      slider_->setConfig(c);
    };
    config.onChangeEnd = [this] { persistThumbMax(); };
  }
  slider_->setConfig(config);
}

void PickRemoteQrDialogBody::persistThumbMax() {
  if (!loaded()) return;
  // Rounds first and clamps after: 1280.6 is stored as 1281, and the stored edge lies within 500
  // to 4000 whatever thumb_max_ holds.
  const int edge = int(std::clamp<long>(std::lround(thumb_max_), 500, 4000));
  PpProjectRepository().setRemotePickThumbMaxEdge(projectId(), edge);
}

// Same order as in the pick dialog: own rows, common rows, then startLoad, because refresh uses
// folder_label_ and pick_ without checking them.
PickDeliveryDialogBody::PickDeliveryDialogBody(qint64 projectId, QString longUrl, QString displayUrl, QWidget* parent)
    : PickShareDialogBody(projectId, std::move(longUrl), std::move(displayUrl), deliveryLinkStore(projectId), parent) {
  setObjectName(QStringLiteral("pickDeliveryDialogBody"));
  QVBoxLayout* column = shareColumn(this);
  column->addWidget(shareTitle(QStringLiteral("交付文件夹"), this));
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("deliveryFolderBox"));
  box->setStyleSheet(QStringLiteral("#deliveryFolderBox{background:%1;border-radius:8px;}")
                         .arg(shareDialogCss(theme::white(0.06))));
  auto* boxColumn = columnLayout(box, {12, 8, 12, 8});
  folder_label_ = new QLabel(box);
  folder_label_->setObjectName(QStringLiteral("deliveryFolderText"));
  folder_label_->setWordWrap(true);
  folder_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Leaves room for three lines of text plus 2 px; with a line spacing of 17 that is 53 px. It
  // belongs with the three-line width used for cutting in refresh.
  folder_label_->setMaximumHeight(folder_label_->fontMetrics().lineSpacing() * 3 + 2);
  // The base class's event filter then calls refresh when this label is resized, so the path is
  // cut again for the new width.
  folder_label_->installEventFilter(this);
  boxColumn->addWidget(folder_label_);
  row->addWidget(box, 1);
  pick_ = new QPushButton(QStringLiteral("选择…"), this);
  pick_->setObjectName(QStringLiteral("deliveryPickFolder"));
  pick_->setFixedHeight(34);
  pick_->setCursor(Qt::PointingHandCursor);
  pick_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border-radius:6px;padding:0 14px;}"
                                      "QPushButton:disabled{color:%2;}")
                           .arg(shareDialogCss(theme::white(0.1)), shareDialogCss(theme::white(0.35))));
  connect(pick_, &QPushButton::clicked, this, &PickDeliveryDialogBody::pickFolder);
  row->addWidget(pick_, 0, Qt::AlignTop);
  column->addLayout(row);
  buildCommonRows(column, QStringLiteral("当前交付链接"));
  startLoad();
}

// A project without a stored folder yields an invalid QVariant, which takeExtra turns back into an
// empty optional. An empty but stored path stays distinct from it.
QFuture<QVariant> PickDeliveryDialogBody::readExtra() {
  return PpProjectRepository().getRemoteDeliveryRootPath(projectId()).then([](const std::optional<QString>& path) {
    return path ? QVariant(*path) : QVariant();
  });
}

void PickDeliveryDialogBody::takeExtra(const QVariant& value) {
  folder_ = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Both copy paths of the base class ask this first, so a delivery link can't be copied from the
// dialog while the folder is unset or blank.
bool PickDeliveryDialogBody::mayCopy() {
  if (hasDeliveryFolder()) return true;
  info(QStringLiteral("请先指定文件夹"), false);
  return false;
}

void PickDeliveryDialogBody::refresh() {
  PickShareDialogBody::refresh();
  pick_->setEnabled(loaded());
  if (hasDeliveryFolder()) {
    const int width = std::max(120, folder_label_->width());
    // The path is cut in the middle, which keeps its start and its last folder readable. The
    // budget is three label widths less 40 px: a 300 px label allows 860 px of text.
    folder_label_->setText(folder_label_->fontMetrics().elidedText(*folder_, Qt::ElideMiddle, width * 3 - 40));
    folder_label_->setStyleSheet(QStringLiteral("color:white;"));
  } else {
    folder_label_->setText(QStringLiteral("未选择"));
    folder_label_->setStyleSheet(QStringLiteral("color:%1;").arg(shareDialogCss(theme::kValueText)));
  }
  folder_label_->setToolTip(folder_.value_or(QString()));
}

void PickDeliveryDialogBody::pickFolder() {
  if (!loaded()) return;
  // The zv:: prefix is needed, because inside the class the plain name finds this member function
  // and hides the free one. An empty result is dropped by chooseFolder.
  const QString path = zv::pickFolder(this, PickerPurpose::exportFolder, QStringLiteral("选择交付文件夹"));
  chooseFolder(path);
}

// Checks the folder, stores it, and only then updates folder_, so the dialog doesn't show a folder
// that was refused or not yet written. An empty path or a call before loading does nothing.
void PickDeliveryDialogBody::chooseFolder(const QString& path) {
  if (path.isEmpty() || !loaded()) return;
  [](QPointer<PickDeliveryDialogBody> self, qint64 id, QString path) -> AsyncTask<void> {
    // The check runs in the thread pool, so a slow one doesn't block the interface. The path is
    // captured by value for use in that thread.
    QFuture<bool> refused = QtConcurrent::run([path] { return isRefusedDeliveryRoot(path); });
    const bool no = co_await refused;
    if (no) {
      if (self) self->info(QStringLiteral("不能交付该文件夹：主目录、根目录和系统文件夹不能共享，请选择存放交付文件的文件夹"), false);
      co_return;
    }
    QFuture<void> stored = PpProjectRepository().setRemoteDeliveryRootPath(id, path);
    co_await stored;
    // The path is already stored here; if the dialog has gone, only the redraw is skipped.
    if (!self) co_return;
    self->folder_ = path;
    self->refresh();
  }(QPointer<PickDeliveryDialogBody>(this), projectId(), path);
}

// Skips the switch check and server dialog that openPickShareRemoteDialog puts in front, but a
// stopped server still ends in a warning. The QPointer lets the coroutine notice that the widget
// was destroyed.
QFuture<void> showPickRemoteQrDialog(QWidget* context, qint64 projectId) {
  return showShareDialog(QPointer<QWidget>(context), projectId, false);
}

QFuture<void> showPickDeliveryDialog(QWidget* context, qint64 projectId) {
  return showShareDialog(QPointer<QWidget>(context), projectId, true);
}

QFuture<void> openPickShareRemoteDialog(QWidget* bar, qint64 projectId) {
  return openShareEntry(QPointer<QWidget>(bar), projectId, false);
}

// The flag is the sole difference from the pick entry; it selects the link, the body and the
// dialog's title and height further down.
QFuture<void> openDeliveryShareDialog(QWidget* bar, qint64 projectId) {
  return openShareEntry(QPointer<QWidget>(bar), projectId, true);
}

}  // namespace zv

#include "moc_pick_share_dialogs.cpp"
