// The toolbar of a face-clustering project page. Which buttons it shows is
// a function of the page's state alone, so the state table can be checked
// without a controller.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace zv::fc {

struct FcToolbarState {
  int imageCount = 0;
  int targetPersonCount = 0;
  bool isClustering = false;
  bool isClustered = false;
  bool isSceneSplit = false;
  bool operator==(const FcToolbarState&) const = default;
};

enum class FcToolbarItem {
  targetPersonCount,   // "N个目标人物": the target-person list
  targetPersonImport,  // "目标人物": the target-person import
  start,               // "开始分片" / "按目标人物分片"
  running,             // "处理中...", without action
  recluster,           // "重新分片"
  scenes,              // "编辑场景" / "拆分场景"
  naming,              // "为人物命名": the naming menu
  exportAvatars,       // "导出所有头像"
  exportResult,        // "导出分片结果"
};

struct FcToolbarEntry {
  FcToolbarItem item;
  QString text;
  bool primary = false;
  bool enabled = true;
  bool operator==(const FcToolbarEntry&) const = default;
};

// The buttons for [state], left to right; none while the project has no photo.
QList<FcToolbarEntry> fcToolbarEntries(const FcToolbarState& state);

class FcProjectToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit FcProjectToolbar(QWidget* parent = nullptr);

  // Rebuilds the buttons when the state differs from the one shown.
  void setState(const FcToolbarState& state);
  // Shows [controller]'s state now and again at each of its changes; any
  // object with the project page controller's fields and changed() signal.
  template <typename Controller>
  void follow(Controller* controller);
  const FcToolbarState& state() const { return state_; }
  // The shown button of [item], or null.
  QPushButton* button(FcToolbarItem item) const;

 signals:
  // [button] is the pressed button (the naming menu opens under it).
  void triggered(zv::fc::FcToolbarItem item, QWidget* button);

 private:
  void rebuild();

  FcToolbarState state_;
  bool built_ = false;
  QHBoxLayout* row_;
  QList<std::pair<FcToolbarItem, QPushButton*>> buttons_;
};

// The object name of an item's button.
QString fcToolbarObjectName(FcToolbarItem item);

template <typename Controller>
FcToolbarState fcToolbarStateOf(const Controller& c) {
  const auto& p = c.project();
  return {int(p.imageCount), c.targetPersonCount(), c.isClustering(), p.isClustered, p.isSceneSplit};
}

template <typename Controller>
void FcProjectToolbar::follow(Controller* controller) {
  setState(fcToolbarStateOf(*controller));
  connect(controller, &Controller::changed, this, [this, controller] { setState(fcToolbarStateOf(*controller)); });
}

}  // namespace zv::fc
