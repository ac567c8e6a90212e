// The empty photo area of a tool page whose models come first: a ring over
// "正在检查模型..." while the check runs, the dashed add tile with its hint
// once the models are there, the download's progress while it runs, and
// otherwise the download prompt. It follows the downloads itself and tells
// the page when one has finished.
#pragma once

#include <QFuture>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

#include "service/model/model_file_map.h"

class QVBoxLayout;

namespace zv {

class ModelDownloadService;

class FeatureModelArea : public QWidget {
  Q_OBJECT
 public:
  struct Texts {
    QString addTileName;  // object names, for the walks
    QString promptName;
    QString addHint;      // "点击导入需要…的照片（jpg,png）"
    QString promptTitle;  // "首次使用…需下载模型文件"
    QString promptHint;
  };
  struct Actions {
    std::function<QFuture<ModelFileMap>()> findMissing;
    // A download of the shown task ended well (also from the prompt).
    std::function<void()> downloaded;
    std::function<void(const QPoint& globalPos)> add;
    // Set: the prompt's button runs it instead of the background download.
    std::function<void()> download = {};
    // Asked at the tile's click, which may come from a screen drawn before
    // the models went: while false the click only warns
    // "模型未准备好，暂时无法导入照片". None: always ready.
    std::function<bool()> ready = {};
  };
  FeatureModelArea(Texts texts, Actions actions, ModelDownloadService* downloads, QWidget* parent = nullptr);
  ~FeatureModelArea() override;

  // Rebuilt only when what it shows changes.
  void showState(const QString& taskId, bool checkRunning, bool ready);

 private:
  void onDownloadChanged();

  Texts texts_;
  Actions actions_;
  ModelDownloadService* downloads_;
  int listener_ = 0;
  QVBoxLayout* layout_;
  QString task_;
  int state_ = -1;
  bool check_running_ = false;
  bool ready_ = false;
};

}  // namespace zv
