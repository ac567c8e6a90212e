#include "page/component/face_cluster/fc_progress_card.h"

#include "page/component/common/box_layouts.h"
#include "page/component/progress/bear_progress_dialog.h"

namespace zv {

BearProgressDialog* addFcProgressCard(QWidget* dialog, double progress, const QString& message) {
  auto* column = columnLayout(dialog, {0, 0, 0, 0});
  BearProgressDialog::Config config;
  config.progress = progress;
  config.message = message;
  config.maxWidth = 360;
  auto* card = new BearProgressDialog(config, {}, dialog);
  column->addWidget(card);
  return card;
}

}  // namespace zv
