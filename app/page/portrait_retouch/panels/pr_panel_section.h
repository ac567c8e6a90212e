// The collapsible sections of the retouch page's adjust panels: a header
// row (chevron, title, optional reset button), the body that is shown only
// while open, and the divider between sections.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>

#include "page/component/common/hover_repaint.h"

class QLabel;

namespace zv {

class PrSectionResetButton;

// One header row, 50 high. A tap anywhere toggles; a tap on the reset button
// is taken by the button alone. Disabled makes the reset button inert but
// leaves the toggle working.
class PrSectionHeader : public QWidget {
  Q_OBJECT
 public:
  PrSectionHeader(bool disabled, bool expanded, std::function<void()> onReset, std::function<void()> onToggle,
                  const QString& title, QWidget* parent = nullptr);

  // The same row for new values, without building a new widget.
  void setup(bool disabled, bool expanded, std::function<void()> onReset, std::function<void()> onToggle,
             const QString& title);

  void setExpanded(bool expanded);
  // A new reset action (none hides the button) and disabled flag.
  void setReset(std::function<void()> onReset, bool disabled);
  void setOnToggle(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }
  bool isExpanded() const { return expanded_; }
  bool isDisabled() const { return disabled_; }
  bool hasReset() const { return bool(onReset_); }
  QString title() const;
  QLabel* titleLabel() const { return title_; }
  // Present only while an onReset is given.
  PrSectionResetButton* resetButton() const { return reset_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class PrSectionResetButton;
  void pressReset();

  bool disabled_ = false;
  bool expanded_ = false;
  bool pressed_ = false;
  std::function<void()> onReset_;
  std::function<void()> onToggle_;
  QLabel* title_;
  PrSectionResetButton* reset_;
};

// The refresh icon of a header: white at 80 % while hovered, 30 % otherwise.
class PrSectionResetButton : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  explicit PrSectionResetButton(PrSectionHeader* header);
  QColor iconColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PrSectionHeader* header_;
};

// The body of a section: [content] inset 15 left and right, 10 at the top and
// 30 at the bottom while open; a hidden box of size zero while closed.
class PrSectionBody : public QWidget {
  Q_OBJECT
 public:
  PrSectionBody(QWidget* content, bool open, QWidget* parent = nullptr);
  bool isOpen() const { return open_; }
  void setOpen(bool open);
  QWidget* content() const { return content_; }

 private:
  QWidget* content_;
  bool open_ = false;
};

PrSectionHeader* buildPrSectionHeader(bool disabled, bool expanded, std::function<void()> onReset,
                                      std::function<void()> onToggle, const QString& title);
// Reads the open flag of [key] from [map] (missing counts as closed); the
// toggle flips the entry and calls onRebuild. The map must outlive the row.
PrSectionHeader* buildPrSectionHeaderFromMap(QMap<QString, bool>& map, const QString& key,
                                             std::function<void()> onRebuild, std::function<void()> onReset,
                                             const QString& title, bool disabled = false);
PrSectionBody* buildPrSectionBody(QWidget* content, bool open);
// A black line 1 pixel high across the full width.
QWidget* buildPrSectionDivider();

}  // namespace zv
