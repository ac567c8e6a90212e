// The detection-settings form of a smart-pick project: five sections with
// a switch each, three-level choices, the duplicate similarity and the
// closed-eye skip for large group photos. It edits a copy; the dialog that
// holds it asks for the result on confirmation.
#pragma once

#include <QWidget>

#include <vector>

#include "data/smart_pick/smart_pick_records.h"

class QLineEdit;
class QVBoxLayout;

namespace zv {

class SpSmartPickSettingsForm : public QWidget {
  Q_OBJECT
 public:
  explicit SpSmartPickSettingsForm(SpSmartPickSettings settings, QWidget* parent = nullptr);

  // False, with the warning "请填写合影人数" over [context] and the focus in
  // the people field, while the skip is on without a count of at least 1.
  bool validate(QWidget* context);
  SpSmartPickSettings buildResult() const;
  const SpSmartPickSettings& current() const { return s_; }
  QLineEdit* peopleField() const { return people_; }

 private:
  struct Section {
    bool SpSmartPickSettings::* enabled;
    QWidget* rows;
  };
  void build();
  void followSwitches();
  int parsePeopleThreshold() const;

  SpSmartPickSettings s_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QLineEdit* people_ = nullptr;
  QString people_text_;
  std::vector<Section> sections_;
};

}  // namespace zv
