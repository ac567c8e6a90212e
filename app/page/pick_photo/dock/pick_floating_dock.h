// The floating pick dock over the bottom of the pick page: "已选 n / N",
// the amount due, the chosen packages, and "选好了" (through the summary and,
// when the packages do not cover the pick, the package dialog first) or,
// once confirmed, "已确认" with "撤销".
#pragma once

#include <QFuture>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace zv {

class PickDockChipsStrip;
class PickPhotoController;

// The package dialog brings the package asked for into view over this time.
inline constexpr int kPickPackageScrollMs = 280;

// Pick mode with a picked photo, or star mode with a starred or flagged one.
bool pickFloatingDockVisible(const PickPhotoController& controller);
// n of "已选 n / N".
int pickFloatingDockPickedCount(const PickPhotoController& controller);

class PickFloatingDock : public QWidget {
  Q_OBJECT
 public:
  explicit PickFloatingDock(PickPhotoController* controller, QWidget* parent = nullptr);

  void refresh();
  // Keeps the dock centred 36 above the bottom of its parent.
  void place();
  QLabel* countLabel() const { return count_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* revokeButton() const { return revoke_; }
  QPushButton* packagesButton() const { return packages_; }

 private:
  void startConfirmation();

  PickPhotoController* controller_;
  QLabel* count_;
  QFrame* chips_divider_;
  PickDockChipsStrip* chips_;
  QLabel* confirmed_;
  QPushButton* revoke_;
  QPushButton* packages_;
  QPushButton* confirm_;
};

// The summary "确认选片" and then the confirmation; the package dialog
// instead when the packages do not cover the pick. Completes when done.
QFuture<void> confirmPickFloatingWithSummaryDialog(QWidget* context, PickPhotoController* controller);
// "选择套餐": the package tiles; [scrollToPackageId] is brought into view.
void openPickUpsellPackageDialog(QWidget* context, PickPhotoController* controller,
                                 std::optional<qint64> scrollToPackageId = std::nullopt);

}  // namespace zv
