// A person's or a scene's name shown on one centred line; a click turns it
// into a text box, and Enter or leaving the box submits the trimmed name
// (none when empty) to the owner once. Renames made elsewhere arrive through
// the event bus and replace the text while it is not being edited.
#pragma once

#include "utils/event_bus.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace zv {

class EditableNameWidget : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Person, Scene };
  using RenameCallback = std::function<void(qint64 id, std::optional<QString> name)>;

  EditableNameWidget(Kind kind, qint64 id, std::optional<QString> name, RenameCallback onRename, double fontSize = 12,
                     QWidget* parent = nullptr);
  ~EditableNameWidget() override;

  // An edit in progress, carried over when the owner rebuilds its widgets.
  struct Draft {
    Kind kind;
    qint64 id;
    QString objectName;  // tells a list's editor from a sidebar's of one id
    QString text;
    int cursor;
  };

  // New inputs from the owner; ignored while editing.
  void setNameInput(qint64 id, std::optional<QString> name);

  qint64 id() const { return id_; }
  Kind kind() const { return kind_; }
  // Ends an edit without passing it on; the edit, or none when not editing.
  std::optional<Draft> abandonEdit();
  // Goes on with [draft] in the text box, the cursor where it was.
  void resumeEdit(const Draft& draft);
  // The edit in progress below [root] (abandoned there), to be resumed by
  // restoreDraft in the rebuilt widgets of the same name; false when none
  // of them shows that name (yet: a loading view may show it later).
  static std::optional<Draft> takeDraft(QWidget* root);
  static bool restoreDraft(QWidget* root, const std::optional<Draft>& draft);

  QString text() const;
  bool editing() const { return editing_; }
  QLineEdit* editor() const { return editor_; }
  void startEditing();

  // "人物 #id" or "场景 #id".
  static QString fallback(Kind kind, qint64 id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void submitEdit();
  void beginEditing(bool selectAll);
  void onRenamed(const std::any& payload);
  void showText(const QString& text);
  QString displayed(const std::optional<QString>& name) const;

  Kind kind_;
  qint64 id_;
  std::optional<QString> name_;
  RenameCallback on_rename_;
  bool editing_ = false;
  QString text_;
  QLabel* label_;
  QLineEdit* editor_;
  QStackedLayout* stack_;
  EventBus::Handle listener_ = 0;
};

}  // namespace zv
