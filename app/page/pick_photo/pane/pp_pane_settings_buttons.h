// The pick pane's header buttons to the settings libraries: "选片预设"
// opens the preset manager, "套餐模板" the template manager.
#pragma once

class QPushButton;
class QWidget;

namespace zv {

class AppDatabase;

QPushButton* ppPresetManagerButton(QWidget* parent, AppDatabase* db);
QPushButton* ppTemplateManagerButton(QWidget* parent, AppDatabase* db);

}  // namespace zv
