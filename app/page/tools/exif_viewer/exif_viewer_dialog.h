// "查看图片 EXIF": one picked file's tags with Chinese descriptions, read on
// a worker, copied as tab-separated text.
#pragma once

#include <QFuture>
#include <QList>
#include <optional>

#include "page/tools/tool_dialog_frame.h"
#include "utils/exif/exif_table.h"

class QLabel;
class QStackedWidget;
class QTableView;

namespace zv {

struct ExifViewerDialogServices {
  std::function<QString(QWidget*)> pickImage;
  std::function<QFuture<QList<ExifTableEntry>>(const QString& path)> read;
  std::function<void(const QString& text)> copy;
};
ExifViewerDialogServices defaultExifViewerDialogServices();

class ExifViewerDialog : public ToolDialogFrame {
  Q_OBJECT
 public:
  explicit ExifViewerDialog(QSize window, ExifViewerDialogServices services = defaultExifViewerDialogServices(),
                            QWidget* parent = nullptr);

  // Picks a file and reads it; finishes when the table shows the result.
  QFuture<void> pickAndLoad();
  void copyExif();

  const std::optional<QString>& currentPath() const { return currentPath_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  const QList<ExifTableEntry>& entries() const { return entries_; }
  bool loading() const { return loading_; }
  QPushButton* copyButton() const { return copy_; }
  QTableView* table() const { return table_; }

 private:
  void sync();

  ExifViewerDialogServices services_;
  std::optional<QString> currentPath_;
  std::optional<QString> errorText_;
  QList<ExifTableEntry> entries_;
  bool loading_ = false;
  quint64 generation_ = 0;
  QPushButton* repick_;
  QStackedWidget* stack_;
  QLabel* fileName_;
  QLabel* filePath_;
  QPushButton* copy_;
  QLabel* banner_;
  QStackedWidget* tableStack_;
  QLabel* tableCount_;
  QTableView* table_;
  class ExifTableModel* model_;
};

}  // namespace zv
