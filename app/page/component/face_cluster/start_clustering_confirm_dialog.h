// "是否立即开始分片？": the quality and passer-by filters of a clustering
// run. The dialog starts nothing itself; the opener learns the choice
// through onConfirm, which runs after the dialog has closed.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QRadioButton;

namespace zv {

// The quality levels offered, lenient to strict.
inline constexpr double kFcQualityLenient = 0.1;
inline constexpr double kFcQualityMedium = 0.4;
inline constexpr double kFcQualityStrict = 0.7;

class StartClusteringConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  // [close] pops the dialog's route; [onConfirm] gets (filterPassersby,
  // qualityThreshold).
  StartClusteringConfirmDialog(std::function<void(bool, double)> onConfirm, std::function<void()> close,
                               QWidget* parent = nullptr);

  double qualityThreshold() const { return quality_; }
  bool filterPassersby() const { return filter_passersby_; }
  QRadioButton* qualityButton(int index) const { return quality_buttons_[index]; }
  QRadioButton* passersbyButton(bool filter) const { return filter ? filter_ : keep_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* confirmButton() const { return confirm_; }

 private:
  std::function<void(bool, double)> on_confirm_;
  std::function<void()> close_;
  double quality_ = kFcQualityLenient;
  bool filter_passersby_ = false;
  QRadioButton* quality_buttons_[3] = {};
  QRadioButton* keep_;
  QRadioButton* filter_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

// Opens the dialog modally over [context]'s window (at most 368 wide).
void showStartClusteringConfirmDialog(QWidget* context, std::function<void(bool filterPassersby, double quality)> onConfirm);

}  // namespace zv
