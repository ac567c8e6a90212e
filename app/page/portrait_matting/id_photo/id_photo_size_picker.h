// The side panel's field naming a photo's ID-photo size, and the
// dialog in which another is chosen by category or by search. The field
// keeps no state: the page gives it the configuration, the stored id and
// a callback, and refreshes it afterwards.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "data/id_photo/id_photo_sizes.h"

class QLabel;

namespace zv {

class IdPhotoSpecPickerField : public QWidget {
  Q_OBJECT
 public:
  IdPhotoSpecPickerField(std::function<void(const QString& specId)> onChanged, QWidget* parent = nullptr);

  void setConfig(std::optional<IdPhotoSpecsConfig> config, const QString& value);
  // The stored photo size when offered, else the first offered.
  std::optional<IdPhotoSpec> selectedSpec() const;
  QString text() const;
  // Opens the dialog; nothing without a photo size to show.
  void openPicker();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(const QString&)> on_changed_;
  std::optional<IdPhotoSpecsConfig> config_;
  QString value_;
  QLabel* label_;
};

// "证件照规格": opens on `chosenId`'s category (or the first), searches
// name, size and category while the query is not blank; a row closes the
// dialog, then `onChosen` runs with its id.
void showIdPhotoSpecPickerDialog(QWidget* context, const IdPhotoSpecsConfig& config, const IdPhotoSpec& selected,
                                 const QString& chosenId, std::function<void(const QString&)> onChosen);

}  // namespace zv
