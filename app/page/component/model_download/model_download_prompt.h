// The inline offer to download a feature's models, in a feature page's empty
// area. It follows the download service: the failure line shows while the
// key's last run failed.
#pragma once

#include "service/model/model_file_map.h"

#include <QFuture>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

class ModelDownloadService;

class ModelDownloadPrompt : public QWidget {
  Q_OBJECT
 public:
  // The missing files of the feature (address to save path).
  using FindMissing = std::function<QFuture<ModelFileMap>()>;

  ModelDownloadPrompt(QString key, const QString& message, const QString& hint, FindMissing findMissing,
                      std::function<void()> onReady, int buttonWidth = 200, QWidget* parent = nullptr,
                      ModelDownloadService* service = nullptr);
  ~ModelDownloadPrompt() override;

  QPushButton* downloadButton() const { return button_; }
  // The button runs this instead of a download through the service (a page
  // that downloads in a dialog of its own).
  void setDownloadAction(std::function<void()> action) { download_action_ = std::move(action); }
  QLabel* failureLine() const { return failure_; }

 private:
  void sync();
  void onDownload();

  QString key_;
  FindMissing find_missing_;
  std::function<void()> on_ready_;
  std::function<void()> download_action_;
  ModelDownloadService* service_;
  int listener_ = 0;
  QLabel* failure_;
  QPushButton* button_;
};

}  // namespace zv
