// The installer download of the version dialog: downloads the release into
// the temporary folder and, once the whole file has arrived, asks whether to
// open it. Nothing is opened from a download that did not complete.
#pragma once

#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;

namespace zv {

// The file name of a download link: the link cut before the first "?" (and
// "#"), then the part after the last "/"; a name that could leave the folder (empty, "." or "..")
// becomes "zorvik_ai_update.exe".
QString installerFileName(const QString& downUrl);
// `<temporary folder>/<file name>`.
QString installerTargetPath(const QString& downUrl);
// floor(progress x 100), held to 0..100.
int downloadPercent(double progress);

class VersionDownloadDialog : public QWidget {
  Q_OBJECT
 public:
  enum class Status { running, complete, failed, canceled };

  // Starts the download at once; closing the dialog cancels it.
  VersionDownloadDialog(QString downUrl, QString versionName, QWidget* parent = nullptr);
  ~VersionDownloadDialog() override;

  int percent() const { return percent_; }
  Status status() const { return status_; }
  QString targetPath() const { return target_; }

 signals:
  void finished(Status status);

 private:
  void onProgress(qint64 received, qint64 total);
  void onFinished();
  void fail();

  QString downUrl_;
  QString target_;
  int percent_ = 0;
  Status status_ = Status::running;
  QFile part_;
  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> reply_;
  QProgressBar* bar_;
  QLabel* line_;
};

// Shows the download dialog; on completion it closes and asks
// "下载完成，是否立即安装" — "确定" hands the file to the system's default
// handler. Completes when the download dialog closes.
QFuture<void> showVersionDownloadDialog(QWidget* context, const QString& downUrl, const QString& versionName);

}  // namespace zv
