/*
 * Downloads an installer into the temporary folder behind a small progress dialog, then asks
 * whether to open it. The constructor starts the request, readyRead appends data to a ".part"
 * file, and onFinished() checks the result and renames that file to its target. status_ ties the
 * paths together: it leaves running once, and the handlers that end a download do nothing after
 * that, so finished() is emitted at most once. showVersionDownloadDialog() listens for that
 * signal, closes the dialog on success and shows the confirmation on the window behind it.
 */
#include "page/component/about/version_dialog_download.h"

#include "constants/theme.h"
#include "page/component/about/app_logo.h"
#include "page/component/about/version_dialog.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace zv {

QString installerFileName(const QString& downUrl) {
  // The query goes first: a "/" inside it must not pick the name.
  QString name = downUrl.left(downUrl.indexOf(QLatin1Char('?')) < 0 ? downUrl.size() : downUrl.indexOf(QLatin1Char('?')));
  name = name.left(name.indexOf(QLatin1Char('#')) < 0 ? name.size() : name.indexOf(QLatin1Char('#')));
  // lastIndexOf() gives -1 when there is no "/", so mid(0) keeps the whole name.
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  // A backslash is a separator on the target platform; keep the last segment.
  name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
  // "." and ".." name folders, and an empty name would make the target the temporary folder
  // itself.
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
    return QStringLiteral("zorvik_ai_update.exe");
  }
  return name;
}

QString installerTargetPath(const QString& downUrl) {
  return QDir(QDir::tempPath()).filePath(installerFileName(downUrl));
}

int downloadPercent(double progress) {
  // Written as a negation so that NaN also gives 0, not just zero and negative progress.
  if (!(progress > 0)) return 0;
  // Rounding down keeps 100 for a full download: 0.999 gives 99, and 1.5 gives 150, which is cut
  // to 100.
  return std::min(100, int(std::floor(progress * 100)));
}

// target_ is built from the member downUrl_, since the parameter has been moved from by then. This
// relies on downUrl_ being declared before target_.
VersionDownloadDialog::VersionDownloadDialog(QString downUrl, QString versionName, QWidget* parent)
    : QWidget(parent), downUrl_(std::move(downUrl)), target_(installerTargetPath(downUrl_)) {
  setFixedWidth(360);
  auto* column = columnLayout(this, {24, 16, 24, 24}, 12);
  auto* logo = new QLabel;
  logo->setObjectName(QStringLiteral("downloadLogo"));
  logo->setFixedSize(77, 77);
  logo->setPixmap(appLogo(77, 14));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  auto* name = new QLabel(QStringLiteral("卓维克-AI实验室 ") + versionName);
  name->setFont(theme::font(14, 600));
  name->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  column->addWidget(name, 0, Qt::AlignHCenter);
  bar_ = new QProgressBar;
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setStyleSheet(QStringLiteral("QProgressBar{background:rgba(255,255,255,0.12);border:none;border-radius:3px;}"
                                     "QProgressBar::chunk{background:#00E64B;border-radius:3px;}"));
  column->addWidget(bar_);
  line_ = new QLabel;
  line_->setObjectName(QStringLiteral("downloadLine"));
  line_->setFont(theme::font(12));
  line_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);background:transparent;"));
  column->addWidget(line_, 0, Qt::AlignHCenter);
  // Sets the first text of the line. It has to come after bar_ and line_ are created, as
  // onProgress() writes to both.
  onProgress(0, 0);

  // The file is written next to its target and moved there only once
  // complete, so an interrupted download never looks like an installer.
  QFile::remove(target_);
  part_.setFileName(target_ + QStringLiteral(".part"));
  network_ = new QNetworkAccessManager(this);
  if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qDebug().noquote() << QStringLiteral("无法写入安装包: ") + part_.fileName();
    // No signal is sent here, because nobody can be connected while the constructor runs. reply_
    // stays null and status() tells of the failure.
    status_ = Status::failed;
    return;
  }
  QNetworkRequest request{QUrl(downUrl_)};
  // Redirects are followed, except from https to plain http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  reply_ = network_->get(request);
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    // Each chunk goes to disk as it arrives, so the installer isn't collected in memory. A write
    // error, such as a full disk, ends the download.
    if (reply_ && part_.write(reply_->readAll()) < 0) fail();
  });
  connect(reply_, &QNetworkReply::downloadProgress, this, &VersionDownloadDialog::onProgress);
  connect(reply_, &QNetworkReply::finished, this, &VersionDownloadDialog::onFinished);
}

VersionDownloadDialog::~VersionDownloadDialog() {
  if (status_ == Status::running && reply_) {
    status_ = Status::canceled;
    // abort() emits finished() itself, so the reply is disconnected first to keep it from calling
    // into a dialog that is being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
  if (part_.isOpen()) part_.close();
  // After a success the part file has already become the target. In the other cases what is left
  // of it is deleted here.
  if (status_ != Status::complete) QFile::remove(part_.fileName());
}

void VersionDownloadDialog::onProgress(qint64 received, qint64 total) {
  // The total is -1 when the server gives no length, and the display then stays at 0%. With 150000
  // of 300000 bytes it shows 50%.
  percent_ = total > 0 ? downloadPercent(double(received) / double(total)) : 0;
  bar_->setValue(percent_);
  line_->setText(QStringLiteral("正在下载 ") + QString::number(percent_) + QStringLiteral("%，不要关闭该窗口哦"));
}

void VersionDownloadDialog::fail() {
  // Later calls are ignored once the download has ended, which keeps the signal from being sent
  // twice.
  if (status_ != Status::running) return;
  status_ = Status::failed;
  if (reply_) {
    // Disconnected before abort(), whose finished() signal would otherwise run onFinished() in the
    // middle of this clean-up.
    reply_->disconnect(this);
    reply_->abort();
  }
  part_.close();
  QFile::remove(part_.fileName());
  emit finished(status_);
}

void VersionDownloadDialog::onFinished() {
  if (!reply_ || status_ != Status::running) return;
  // Takes what arrived after the last readyRead, so that the size check below sees the whole file.
  part_.write(reply_->readAll());
  // A missing header converts to 0, which turns the length comparison below off.
  const qint64 expected = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
  const int http = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The status is 0 when the reply carries no HTTP status. A connection cut at 200000 of 300000
  // bytes fails the size comparison, and an empty body is refused even when no length was given.
  const bool whole = reply_->error() == QNetworkReply::NoError && (http == 0 || (http >= 200 && http < 300)) &&
                     (expected <= 0 || part_.size() == expected) && part_.size() > 0;
  // The deletion waits for the event loop, so reply_ can still be used by fail() below.
  reply_->deleteLater();
  if (!whole || !part_.flush()) {
    qDebug().noquote() << QStringLiteral("安装包下载未完成: ") + downUrl_;
    fail();
    return;
  }
  // Closed before the rename, because Windows doesn't rename a file that is held open.
  part_.close();
  // QFile::rename() doesn't overwrite, which is why the constructor removes an older file at the
  // target first.
  if (!QFile::rename(part_.fileName(), target_)) {
    qDebug().noquote() << QStringLiteral("无法保存安装包: ") + target_;
    status_ = Status::failed;
    QFile::remove(part_.fileName());
    emit finished(status_);
    return;
  }
  status_ = Status::complete;
  // Covers downloads of unknown length, whose percentage has been 0 until now.
  percent_ = 100;
  emit finished(status_);
}

QFuture<void> showVersionDownloadDialog(QWidget* context, const QString& downUrl, const QString& versionName) {
  // Held weakly, because the window may be gone when the download ends. With a null context the
  // dialog still closes on success, but no question follows.
  QPointer<QWidget> window = context ? context->window() : nullptr;
  auto future = showMyDialog(context, [downUrl, versionName, window](DialogRoute* route) -> QWidget* {
    QPointer<DialogRoute> r(route);
    auto* body = new VersionDownloadDialog(downUrl, versionName);
    // The target path is copied into the handler while the body exists, since the confirmation
    // uses it after the download dialog has been popped.
    QObject::connect(body, &VersionDownloadDialog::finished, body,
                     [r, window, target = body->targetPath()](VersionDownloadDialog::Status status) {
                       // A failed or cancelled download leaves the dialog as it is.
                       if (status != VersionDownloadDialog::Status::complete) return;
                       if (r) r->pop();
                       if (!window) return;
                       ConfirmDialogOptions options;
                       options.content = QStringLiteral("安装过程中可能会关闭软件，请确保没有正在上传的任务");
                       // The file is opened only from this callback, that is, after the user
                       // agrees.
                       showConfirmDialog(
                           window, [target] { openExternalUrl(QUrl::fromLocalFile(target)); },
                           QStringLiteral("下载完成，是否立即安装"), options);
                     });
    CommonDialogConfig config;
    config.maxWidth = 360;
    config.maxHeight = 300;
    config.title = QStringLiteral("版本更新");
    return new CommonDialog(config, body);
  });
  // Drops the dialog's result, so callers learn just that it has closed.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_version_dialog_download.cpp"
