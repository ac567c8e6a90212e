// The background grid's scroll area in the room the settings panel gives
// it, cut to whole rows: a row cut at the bottom showed its swatches
// without their names.
#pragma once

#include <QWidget>

class QScrollArea;

namespace zv {

class PmBackgroundGridBox : public QWidget {
  Q_OBJECT
 public:
  // `area` scrolls a PmBackgroundGrid; the box takes it as its child.
  explicit PmBackgroundGridBox(QScrollArea* area, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QScrollArea* area_;
};

}  // namespace zv
