// Inline progress of a feature's background model download, with a cancel
// button; shows nothing unless the key's run is downloading.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {

class ModelDownloadService;
struct ModelDownloadTaskSnapshot;

class ModelDownloadProgressPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ModelDownloadProgressPanel(QString key, QWidget* parent = nullptr, ModelDownloadService* service = nullptr);
  ~ModelDownloadProgressPanel() override;

  // Whether anything is shown: only while the key's run is downloading.
  bool isShowingProgress() const { return !body_->isHidden(); }
  QProgressBar* bar() const { return bar_; }
  QLabel* percentLine() const { return percent_; }
  QPushButton* cancelButton() const { return cancel_; }

  // "12.5%", and "  ·  3.0 / 24.0 MB" once a total is known.
  static QString progressLine(const ModelDownloadTaskSnapshot& snapshot);

 private:
  void sync();

  QString key_;
  ModelDownloadService* service_;
  int listener_ = 0;
  QWidget* body_;
  QProgressBar* bar_;
  QLabel* percent_;
  QPushButton* cancel_;
};

}  // namespace zv
