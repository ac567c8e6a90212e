// The version dialog (a newer release with its notes and an optional video,
// and "立即更新") and the helpers of the update check.
#pragma once

#include "service/api/version_service.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace zv {

class PromoVideoView;
class VideoPlaybackControls;

// Whether the link points straight at a Windows installer: its path (not
// query or fragment), in lower case, ends with ".exe".
bool isDirectInstallerUrl(const QString& url);
// The download is made only over https; other installer links open in the
// browser like any other link.
bool isDownloadableInstallerUrl(const QString& url);

// Display height of a release-note image whose URL names its size as
// "…-<w>x<h>-…", at a width of 440; 16:9 when the URL names none.
double releaseNoteImageHeight(const QString& url);

// Opens a link in the default browser or a file with its default handler;
// tests replace it (an empty function restores QDesktopServices).
using ExternalUrlOpener = std::function<bool(const QUrl&)>;
void setExternalUrlOpenerForTesting(ExternalUrlOpener opener);
bool openExternalUrl(const QUrl& url);

class VersionDialog : public QWidget {
  Q_OBJECT
 public:
  VersionDialog(Version version, QList<VersionDetail> details, QWidget* parent = nullptr);
  ~VersionDialog() override;

  QPushButton* updateButton() const { return update_; }
  PromoVideoView* video() const { return video_; }
  VideoPlaybackControls* videoControls() const { return controls_; }
  int releaseNoteImageCount() const { return imageCount_; }

  // Closes the dialog, then downloads an installer in the download dialog or
  // opens any other link in the browser.
  void onUpdate();

 private:
  Version version_;
  QPushButton* update_ = nullptr;
  PromoVideoView* video_ = nullptr;
  VideoPlaybackControls* controls_ = nullptr;
  int imageCount_ = 0;
};

// Shows the version dialog as a modal dialog (Esc closes it, a click beside
// it does not); completes when it closes.
QFuture<void> showVersionDialog(QWidget* context, const Version& version, const QList<VersionDetail>& details);

}  // namespace zv
