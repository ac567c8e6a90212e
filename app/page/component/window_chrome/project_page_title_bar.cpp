/*
 * Builds a project page's title bar and hands back pointers to the parts the page has to fill or
 * connect. All widgets are children of the bar, which belongs to the given parent, so the returned
 * struct owns nothing. The count label starts without text and no button is connected here.
 */
#include "page/component/window_chrome/project_page_title_bar.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace zv {

ProjectPageTitleBar makeProjectPageTitleBar(QWidget* parent, const QString& prefix, const QString& name,
                                            const QString& countName, bool countAtRight) {
  ProjectPageTitleBar t;
  t.bar = new QWidget(parent);
  t.bar->setFixedHeight(44);
  // A sheet without a selector also applies to child widgets, so the export button needs its own
  // background below.
  t.bar->setStyleSheet(QStringLiteral("background: #232326;"));
  auto* row = rowLayout(t.bar, {20, 0, 4, 0});
  auto* title = new QLabel(name, t.bar);
  title->setObjectName(prefix + QStringLiteral("ProjectTitle"));
  title->setFont(theme::font(18, 600));
  t.count = new QLabel(t.bar);
  t.count->setObjectName(countName);
  t.count->setFont(theme::font(12));
  t.count->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140);"));
  t.exportButton = new QPushButton(QStringLiteral("导出"), t.bar);
  t.exportButton->setObjectName(prefix + QStringLiteral("ExportButton"));
  t.exportButton->setFixedSize(80, 28);
  t.exportButton->setStyleSheet(QStringLiteral("QPushButton { background: #00E64B; color: black; border-radius: 4px; }"
                                               "QPushButton:disabled { background: #323130; color: gray; }"));
  t.closeButton = new QPushButton(QStringLiteral("✕"), t.bar);
  t.closeButton->setObjectName(prefix + QStringLiteral("CloseButton"));
  t.closeButton->setFixedSize(40, 40);
  t.closeButton->setFlat(true);
  row->addWidget(title);
  if (!countAtRight) {
    row->addSpacing(20);
    row->addWidget(t.count);
  }
  // This stretch takes the free width. A count added before it stays by the name; one added after
  // it moves to the right with the buttons.
  row->addStretch(1);
  if (countAtRight) {
    row->addWidget(t.count);
    row->addSpacing(12);
  }
  // Created without a parent; addLayout hands it to the row. It stays empty until the page adds
  // its buttons.
  t.buttons = new QHBoxLayout;
  t.buttons->setSpacing(8);
  row->addLayout(t.buttons);
  row->addWidget(t.exportButton);
  row->addSpacing(8);
  row->addWidget(t.closeButton);
  return t;
}

}  // namespace zv
