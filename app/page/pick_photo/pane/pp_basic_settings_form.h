// The basic tab of a project's settings and of a pick preset: pick method,
// pass mode, remarks, tags with their chips and "+ 添加标签", recommended
// first and random order. It edits the rules in place and tells its owner;
// the owner decides what a pass-mode move does (the project asks first).
#pragma once

#include <QWidget>

#include <functional>

#include "data/pick_photo/pp_pick_settings.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace zv {

class SettingsDialogSwitch;

struct PpBasicSettingsHooks {
  std::function<void()> onChanged;                 // save
  std::function<void()> onOrderingChanged;         // before the save of the two ordering switches
  std::function<void(bool wanted)> onPassModeMoved;  // the switch itself stays as it is
};

class PpBasicSettingsForm : public QWidget {
  Q_OBJECT
 public:
  PpBasicSettingsForm(PpPickRules& rules, PpBasicSettingsHooks hooks, QWidget* parent = nullptr);
  // Shows the rules as they stand.
  void refresh();
  // Appends an accepted tag and saves.
  void addTag(const QString& tag);

 private:
  void removeTag(const QString& tag);
  SettingsDialogSwitch* addSwitchRow(const QString& name, const QString& label, const QString& note,
                                     QWidget** rowOut);
  PpPickRules& rules_;
  PpBasicSettingsHooks hooks_;
  QVBoxLayout* column_;
  QComboBox* pick_mode_;
  QWidget* pass_row_ = nullptr;
  SettingsDialogSwitch* pass_ = nullptr;
  SettingsDialogSwitch* remark_ = nullptr;
  SettingsDialogSwitch* tags_on_ = nullptr;
  SettingsDialogSwitch* pin_ = nullptr;
  SettingsDialogSwitch* random_ = nullptr;
  QWidget* tag_editor_ = nullptr;
};

// "添加标签": the accepted tag (trimmed, at most four characters) goes to
// [onSubmit] once; blank text keeps the input open.
void showLocalTagInput(QWidget* context, std::function<void(const QString& tag)> onSubmit);

}  // namespace zv
