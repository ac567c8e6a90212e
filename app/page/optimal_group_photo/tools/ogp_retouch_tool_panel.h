// The narrow tool strip beside the group-photo preview: "换脸", the three
// brushes and, while cloud AI editing is switched on, "AI重绘". A click hands
// the button's tool to the selection handler, also for the current tool.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "page/component/common/hover_repaint.h"

namespace zv::ogp {

// "OgpRetouchTool." and the value's name.
QString ogpRetouchToolText(OgpRetouchTool tool);
// The button text (and tooltip) of a tool: "换脸", "仿制图章", "橡皮擦", "模糊", "AI重绘".
QString ogpRetouchToolLabel(OgpRetouchTool tool);

class OgpRetouchToolButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  OgpRetouchToolButton(OgpRetouchTool tool, QWidget* parent = nullptr);
  OgpRetouchTool tool() const { return tool_; }
  void setCurrent(bool current);
  bool isCurrent() const { return current_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OgpRetouchTool tool_;
  bool current_ = false;
};

class OgpRetouchToolPanel : public QWidget {
  Q_OBJECT
 public:
  OgpRetouchToolPanel(OgpRetouchTool current, std::function<void(OgpRetouchTool)> onSelect, bool aiInpaintShown,
                      QWidget* parent = nullptr);

  void setCurrentTool(OgpRetouchTool tool);
  // Shows or removes the "AI重绘" button with its rule.
  void setAiInpaintShown(bool shown);
  // The buttons on show, top to bottom.
  QList<OgpRetouchToolButton*> visibleButtons() const;
  // The 1-pixel rules on show.
  int visibleRuleCount() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(OgpRetouchTool)> on_select_;
  QList<OgpRetouchToolButton*> buttons_;
  QWidget* ai_rule_ = nullptr;
  QWidget* first_rule_ = nullptr;
};

}  // namespace zv::ogp
