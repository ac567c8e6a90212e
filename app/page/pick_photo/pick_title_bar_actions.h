// The title bar's play button and, once the customer's pick is confirmed,
// its export group: "导出TXT", "导出Excel" and "导出选片" of the pick mode.
#pragma once

#include <QWidget>

class QPushButton;

namespace zv {

class PickPhotoController;

class PickTitleBarActions : public QWidget {
  Q_OBJECT
 public:
  explicit PickTitleBarActions(PickPhotoController* controller, QWidget* parent = nullptr);
  void refresh();
  QPushButton* playButton() const { return play_; }
  QPushButton* txtButton() const { return txt_; }
  QPushButton* excelButton() const { return excel_; }
  QPushButton* exportButton() const { return export_; }

 private:
  PickPhotoController* controller_;
  QPushButton* play_;
  QPushButton* txt_;
  QPushButton* excel_;
  QPushButton* export_;
};

}  // namespace zv
