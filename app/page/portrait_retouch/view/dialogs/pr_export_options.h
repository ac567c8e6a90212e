// The option groups both export dialogs share: a titled row of radio buttons
// per option (scope, quality, size) and the folder row.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

#include <QLabel>

#include "controller/portrait_retouch/pr_export_scope.h"

class QButtonGroup;
class QPushButton;
class QWidget;

namespace zv {

// One line of text cut with an ellipsis to the label's width.
class PrElidedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  void setFullText(const QString& text);
  QString fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString full_;
};

inline constexpr int kPrDefaultExportQuality = 98;
inline constexpr int kPrDefaultExportMaxSize = 0;

// (label, value) in display order.
QList<QPair<QString, int>> prExportScopeOptions(const PrExportCounts& counts);
QList<QPair<QString, int>> prExportQualityOptions();
QList<QPair<QString, int>> prExportSizeOptions();

// A caption over a row of radio buttons whose ids are the values; the
// button of `initial` is checked. The group belongs to the returned widget.
QWidget* buildPrRadioGroup(const QString& title, const QList<QPair<QString, int>>& options, int initial,
                           QButtonGroup** group, const QString& objectName);

// A caption over a one-line box showing the folder (or the dimmed
// placeholder) and a button beside it.
struct PrFolderRow {
  QWidget* widget = nullptr;
  PrElidedLabel* path = nullptr;
  QPushButton* choose = nullptr;
};
PrFolderRow buildPrFolderRow(const QString& caption, const QString& buttonText);
// Shows `folder`, or `placeholder` dimmed when empty; cut with an ellipsis.
void showPrFolder(PrElidedLabel* label, const QString& folder, const QString& placeholder);

QLabel* prCaption(const QString& text);

// Check boxes and radio buttons of `root` readable on the dark dialogs:
// light marks on a grey box, the accent where a style highlights.
void applyPrDialogPalette(QWidget* root);

// The system folder picker; empty when cancelled.
QString pickFolderWithSystemDialog(QWidget* parent);

}  // namespace zv
