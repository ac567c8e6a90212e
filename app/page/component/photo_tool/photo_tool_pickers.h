// The pickers a photo tool's screens open: its photos (JPEG and PNG) and a
// folder. The screens' services derive from it; tests answer them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zv {

struct PhotoToolPickers {
  std::function<QStringList(QWidget* parent)> pickImageFiles;
  std::function<QString(QWidget* parent, const QString& title)> pickFolder;
};

// The system's own pickers, "选择照片" for the photos.
void useSystemPhotoToolPickers(PhotoToolPickers& pickers);

}  // namespace zv
