// The font control of the transparent roster dialog: the chosen family in a
// box that opens a searchable list of the installed families.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "page/component/common/hover_repaint.h"

class QLabel;

namespace zv {

// "MiSans" first, then the common Chinese-capable families the list holds,
// then the rest ignoring case; each name once.
QStringList sortGprFontFamiliesForPicker(const QStringList& families);

// Families whose lower-case form contains the trimmed, lower-cased query,
// in their given order; all of them for an empty query.
QStringList filterGprFontFamilies(const QStringList& families, const QString& query);

class GprFontPickerField : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  explicit GprFontPickerField(std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

  // Families already sorted by the caller.
  void setFamilies(const QStringList& families);
  void setValue(const QString& value);
  // While loading the box shows a ring and ignores clicks.
  void setLoading(bool loading);
  // The value trimmed, "MiSans" when blank.
  QString displayValue() const;
  bool isLoading() const { return loading_; }

  // The picker dialog; nothing while loading or without families.
  void openPicker();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect boxRect() const;

  std::function<void(const QString&)> onChanged_;
  QStringList families_;
  QString value_;
  bool loading_ = true;
};

}  // namespace zv
