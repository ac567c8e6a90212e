// The two dialogs of a scene split: the options (mode and sensitivity) and
// the progress of the running split with the storing of its result.
#pragma once

#include "controller/face_cluster/fc_detail_services.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QRadioButton;

namespace zv {

class BearProgressDialog;
class CustomSlider;

class FcSceneSplitConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  // [close] pops the route with the options, or with none.
  explicit FcSceneSplitConfirmDialog(std::function<void(std::optional<fc::FcSceneSplitOptions>)> close,
                                     QWidget* parent = nullptr);

  fc::FcSceneSplitOptions options() const { return {mode_, sensitivity_}; }
  QRadioButton* modeButton(fc::FcSceneSplitMode mode) const { return modes_[int(mode)]; }
  CustomSlider* slider() const { return slider_; }

 private:
  void setSensitivity(double value);

  std::function<void(std::optional<fc::FcSceneSplitOptions>)> close_;
  fc::FcSceneSplitMode mode_ = fc::FcSceneSplitMode::background;
  double sensitivity_ = 0.5;
  QRadioButton* modes_[3] = {};
  CustomSlider* slider_;
};

// The sensitivity typed in the slider's field: trimmed, a number clamped to
// 0..1, none for text that is not a number.
std::optional<double> fcParseSensitivity(const QString& text);

class FcSceneSplitProgressDialog : public QWidget {
  Q_OBJECT
 public:
  // Follows [stream]; once it ended without error awaits [onComplete] and
  // closes with true. A failure of either shows its text with "关闭",
  // which closes with false.
  FcSceneSplitProgressDialog(QFuture<bridge::ClusterProgress> stream, std::function<QFuture<void>()> onComplete,
                             std::function<void(bool)> close, QWidget* parent = nullptr);

  QString message() const { return message_; }
  double progress() const { return progress_; }
  std::optional<QString> errorText() const { return error_; }
  BearProgressDialog* card() const { return card_; }

 private:
  void fail(const QString& text);
  void redraw();

  std::function<void(bool)> close_;
  QString message_ = QStringLiteral("正在处理…");
  double progress_ = 0;
  std::optional<QString> error_;
  BearProgressDialog* card_;
};

// The options dialog over [context]'s window ("开始拆分" gives the options).
QFuture<std::optional<fc::FcSceneSplitOptions>> showSceneSplitConfirmDialog(QWidget* context, const QString& title);
// The progress dialog; a click outside does not close it, Escape gives false.
QFuture<bool> showSceneSplitProgressDialog(QWidget* context, QFuture<bridge::ClusterProgress> stream,
                                           std::function<QFuture<void>()> onComplete);

}  // namespace zv
