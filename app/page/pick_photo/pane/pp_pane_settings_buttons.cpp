/*
 * Makes flat header buttons with one shared look, each opening a dialog when clicked. The click
 * handlers keep the raw database pointer, so the database has to outlive the buttons.
 */
#include "page/pick_photo/pane/pp_pane_settings_buttons.h"

#include <QPushButton>

#include "page/pick_photo/pane/pp_pick_preset_manager_dialog.h"
#include "page/pick_photo/pane/pp_upsell_template_dialog.h"

namespace zv {

namespace {

QPushButton* ppPaneHeaderButton(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFixedHeight(32);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;"
                                  "border-radius:4px;padding:0 12px;}QPushButton:hover{background:rgba(255,255,255,0.12);}"));
  return b;
}

}  // namespace

QPushButton* ppPresetManagerButton(QWidget* parent, AppDatabase* db) {
  QPushButton* b = ppPaneHeaderButton(QStringLiteral("选片预设"), QStringLiteral("ppPresetManagerButton"), parent);
  // The button is also the connection's context, so the handler goes away with it. A null db is
  // passed on, and the manager then takes the application's instance.
  QObject::connect(b, &QPushButton::clicked, b, [b, db] { showPpPickPresetManager(b, db); });
  return b;
}

QPushButton* ppTemplateManagerButton(QWidget* parent, AppDatabase* db) {
  QPushButton* b = ppPaneHeaderButton(QStringLiteral("套餐模板"), QStringLiteral("ppTemplateManagerButton"), parent);
  b->setToolTip(QStringLiteral("管理全局二销套餐模板"));
  // The pointer is dereferenced at the click, so this button needs a real database.
  QObject::connect(b, &QPushButton::clicked, b, [b, db] { openPpUpsellTemplateManager(b, *db); });
  return b;
}

}  // namespace zv
