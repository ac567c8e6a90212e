// The 44-pixel title bar of a tool's project page: the project's name, a
// count line, the page's own buttons, the filled "导出" button and the
// close button, named `<prefix>ProjectTitle`, `<prefix>ExportButton` and
// `<prefix>CloseButton`.
#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace zv {

struct ProjectPageTitleBar {
  QWidget* bar = nullptr;
  QLabel* count = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* closeButton = nullptr;
  // Where the page's own buttons go, before "导出".
  QHBoxLayout* buttons = nullptr;
};

// The count comes right after the name, or with `countAtRight` just before
// the buttons; it is named [countName].
ProjectPageTitleBar makeProjectPageTitleBar(QWidget* parent, const QString& prefix, const QString& name,
                                            const QString& countName, bool countAtRight);

}  // namespace zv
