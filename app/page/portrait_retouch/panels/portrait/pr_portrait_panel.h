// The portrait adjustment panel of the retouch page: the skin, face, hair,
// detail and body sections with their sliders and reset buttons. Every
// slider step goes to onChange at once; a gesture's end, and every reset,
// to onDragEnd. The panel shows the state the page hands it in setView and
// keeps only which sections are open and the face tab.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "page/portrait_retouch/panels/portrait/pr_portrait_rows.h"

class QVBoxLayout;

namespace zv {

class PrHoverScrollArea;
class CustomSlider;
class LeftRightBidirectionalSlider;
class PrFaceTabBar;
class PrSectionBody;
class PrSectionHeader;

class PrPortraitPanel : public QWidget {
  Q_OBJECT
 public:
  using ChangeCallback = std::function<void(const PrAdjustState&)>;

  PrPortraitPanel(const PrAdjustState& state, ChangeCallback onChange, std::function<void()> onDragEnd, bool disabled,
                  QWidget* parent = nullptr);

  // The page's redraw: a new state and disabled flag.
  void setView(const PrAdjustState& state, bool disabled);

  const PrAdjustState& state() const { return state_; }
  bool isDisabled() const { return disabled_; }
  const QMap<QString, bool>& expanded() const { return expanded_; }
  PrFaceAdjustTab faceTab() const { return faceTab_; }
  bool isHovering() const;
  bool isScrollbarShown() const;

  static const QStringList& sectionKeys();
  PrSectionHeader* header(const QString& key) const;
  PrSectionBody* body(const QString& key) const;
  // The rows of an open section (of the selected tab for "face"); none
  // while it is closed.
  CustomSlider* slider(const QString& key, const QString& label) const;
  LeftRightBidirectionalSlider* pair(const QString& key, const QString& label) const;
  QStringList rowLabels(const QString& key) const;
  PrFaceTabBar* faceTabBar() const;
  PrHoverScrollArea* scrollArea() const { return scroll_; }
  QWidget* column() const { return column_; }

 private:
  struct BuiltRow {
    PrSliderRow row;
    CustomSlider* single = nullptr;
    LeftRightBidirectionalSlider* pair = nullptr;
  };
  struct Section {
    QString key;
    QString title;
    PrSectionHeader* header = nullptr;
    PrSectionBody* body = nullptr;
    QVBoxLayout* holder = nullptr;  // the body's content column
    QWidget* content = nullptr;     // built while open
    PrFaceTabBar* tabs = nullptr;   // face only
    QWidget* group = nullptr;       // face only: rows of the selected tab
    std::vector<BuiltRow> rows;
  };

  void buildSections();
  void syncBodies();
  void syncValues();
  void buildContent(Section& s);
  void dropContent(Section& s);
  void buildFaceGroup(Section& s);
  QWidget* buildRows(Section& s, const QList<PrSliderRow>& rows);
  void updateRow(BuiltRow& built);
  std::function<void()> resetCallback(const QString& key) const;
  const Section* find(const QString& key) const;
  const BuiltRow* findRow(const QString& key, const QString& label) const;
  void selectFaceTab(PrFaceAdjustTab tab);

  PrAdjustState state_;
  ChangeCallback onChange_;
  std::function<void()> onDragEnd_;
  bool disabled_ = false;
  QMap<QString, bool> expanded_;
  PrFaceAdjustTab faceTab_ = PrFaceAdjustTab::faceShape;
  std::vector<Section> sections_;
  PrHoverScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
};

}  // namespace zv
