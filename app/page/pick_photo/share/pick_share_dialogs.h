// The two sharing dialogs of a pick project and their openers from the
// pick title bar's share menu.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

#include "page/pick_photo/share/pick_share_dialog_body.h"

class QPushButton;

namespace zv {

class CustomSlider;
class PpProjectRepository;

// "选片分享": the guest link of remote picking, its validity, and the long
// edge of the photos the guests get.
class PickRemoteQrDialogBody : public PickShareDialogBody {
  Q_OBJECT
 public:
  PickRemoteQrDialogBody(qint64 projectId, QString longUrl, QString displayUrl, QWidget* parent = nullptr);
  double thumbMax() const { return thumb_max_; }
  CustomSlider* slider() const { return slider_; }
  // Shown once loaded when the project's watermark picture is missing.
  QLabel* watermarkWarning() const { return watermark_warning_; }
  // Stores the slider's value rounded, within 500..4000.
  void persistThumbMax();

 protected:
  QFuture<QVariant> readExtra() override;
  void takeExtra(const QVariant& value) override;
  bool copiesBeforeLoad() const override { return true; }
  void refresh() override;

 private:
  double thumb_max_ = 1280;
  bool picture_missing_ = false;
  CustomSlider* slider_ = nullptr;
  QLabel* watermark_warning_ = nullptr;
};

// "交付分享": the delivered folder, the delivery link and its validity.
class PickDeliveryDialogBody : public PickShareDialogBody {
  Q_OBJECT
 public:
  PickDeliveryDialogBody(qint64 projectId, QString longUrl, QString displayUrl, QWidget* parent = nullptr);
  std::optional<QString> folder() const { return folder_; }
  bool hasDeliveryFolder() const { return folder_ && !folder_->trimmed().isEmpty(); }
  QPushButton* pickButton() const { return pick_; }
  // Stores a chosen folder (a refused one, such as the home folder, is not
  // stored and the user is told why).
  void chooseFolder(const QString& path);
  void pickFolder();

 protected:
  QFuture<QVariant> readExtra() override;
  void takeExtra(const QVariant& value) override;
  bool copiesBeforeLoad() const override { return false; }
  bool mayCopy() override;
  void refresh() override;

 private:
  std::optional<QString> folder_;
  QLabel* folder_label_ = nullptr;
  QPushButton* pick_ = nullptr;
};

// Open the dialog over the window of `context` after checking the server
// and building the links; finish when it has closed.
QFuture<void> showPickRemoteQrDialog(QWidget* context, qint64 projectId);
QFuture<void> showPickDeliveryDialog(QWidget* context, qint64 projectId);

// The share menu's entries: the remote-server dialog first while the
// server is switched off.
QFuture<void> openPickShareRemoteDialog(QWidget* bar, qint64 projectId);
QFuture<void> openDeliveryShareDialog(QWidget* bar, qint64 projectId);

}  // namespace zv
