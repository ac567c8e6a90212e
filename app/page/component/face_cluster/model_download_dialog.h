// A modal dialog that downloads a feature's resource files while it is open,
// independent of the background download service. Its result is true when
// the download succeeded.
#pragma once

#include "service/model/download_progress.h"
#include "service/model/model_downloader.h"
#include "service/model/model_file_map.h"

#include <QFuture>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace zv {

class BearProgressIndicator;

class ModelDownloadDialog : public QWidget {
  Q_OBJECT
 public:
  // [close] ends the dialog with its result.
  ModelDownloadDialog(const QString& featureName, ModelFileMap files, std::function<void(bool)> close,
                      ModelDownloader downloader = ModelDownloader(), QWidget* parent = nullptr);
  ~ModelDownloadDialog() override;

  bool inProgress() const { return in_progress_; }
  bool succeeded() const { return succeeded_; }
  const QString& errorText() const { return error_text_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* detailLine() const { return detail_; }
  QPushButton* actionButton() const { return action_; }

  // "首次使用「<name>」" + U+200C + "需下载资源文件".
  static QString titleFor(const QString& featureName);
  // Downloaded megabytes with one decimal, " MB / ", and the total, or "?"
  // while no size is known.
  static QString bytesLine(const DownloadProgress& progress);

 private:
  void render();

  std::function<void(bool)> close_;
  // Read by the run after the dialog is gone, so shared with it.
  std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
  bool in_progress_ = true;
  bool succeeded_ = false;
  QString error_text_;
  std::optional<DownloadProgress> progress_;
  QLabel* title_;
  QStackedLayout* pages_;
  BearProgressIndicator* indicator_;
  QLabel* detail_;
  QLabel* result_icon_;
  QLabel* result_line_;
  QLabel* error_box_;
  QPushButton* action_;
};

// Shows the dialog over [context]'s window; a click beside it does not close it.
QFuture<bool> showModelDownloadDialog(QWidget* context, const QString& featureName, const ModelFileMap& files,
                                      ModelDownloader downloader = ModelDownloader());

}  // namespace zv
