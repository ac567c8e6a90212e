// The pick phase of a project as the cards show it: "待选片", "选片中",
// "已选片", "已完成", each in its own colour.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace zv {

struct PpPickPhaseLook {
  static QString label(int phase);
  static QColor labelColor(int phase);
  static QColor badgeBorderColor(int phase);
  static QColor badgeBackgroundColor(int phase);
};

class PpPickPhaseBadge : public QLabel {
  Q_OBJECT
 public:
  explicit PpPickPhaseBadge(int phase, QWidget* parent = nullptr);
  void setPhase(int phase);
  int phase() const { return phase_; }

 private:
  int phase_ = 0;
};

}  // namespace zv
