// What the two sharing dialogs ("选片分享", "交付分享") have in common: the
// link box with its copy icon, the five validity choices, "失效链接" and
// "复制链接", and the load step that reads the stored state, builds the
// link again and reuses the short link while the long one is unchanged.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace zv {

// The stored side of one kind of link (pick or delivery) of one project.
struct PickShareLinkStore {
  std::function<QFuture<int>()> readValidity;
  std::function<QFuture<void>(int)> writeValidity;
  std::function<QFuture<void>(std::optional<qint64>)> writeExpiry;
  // The empty token with the given expiry, in one update.
  std::function<QFuture<void>(std::optional<qint64>)> clearToken;
  std::function<QFuture<QString>()> guestUrl;
  std::function<QFuture<QString>(QString, std::optional<QString>, std::optional<QString>)> resolveShareUrl;
};

// Validity codes offered, in order, with their labels.
QString pickShareValidityLabel(int code);
// The code shown for a stored one: 5 and unknown codes show 1.
int pickShareShownValidity(int stored);

class PickShareDialogBody : public QWidget {
  Q_OBJECT
 public:
  bool loaded() const { return loaded_; }
  QString url() const { return url_; }
  int validity() const { return validity_; }
  qint64 projectId() const { return project_id_; }
  QLabel* urlLabel() const { return url_label_; }
  QPushButton* copyIcon() const { return copy_icon_; }
  QPushButton* invalidateButton() const { return invalidate_; }
  QPushButton* copyButton() const { return copy_; }
  // Shown while the box holds a short link: copies the long one, whose
  // token the short-link service would otherwise hold.
  QPushButton* copyLongButton() const { return copy_long_; }
  std::optional<QString> longUrl() const { return cached_long_; }
  QRadioButton* validityButton(int code) const;

  void onValidityChanged(int code);
  void invalidateLink();
  // Copies the link; with closeAfter the dialog closes.
  void copyLink(bool closeAfter);
  // Finishes when the load step has finished (or the dialog closed first).
  QFuture<void> loadFinished() const { return load_; }

 signals:
  void done();

 protected:
  PickShareDialogBody(qint64 projectId, QString longUrl, QString displayUrl, PickShareLinkStore store,
                      QWidget* parent);
  // Called once the subclass has placed its own rows above the link.
  void buildCommonRows(QVBoxLayout* column, const QString& linkTitle);
  void startLoad();
  // Read in the load step; taken only while the dialog is open.
  virtual QFuture<QVariant> readExtra() = 0;
  virtual void takeExtra(const QVariant& value) = 0;
  // Whether the copy controls work before the load step finished.
  virtual bool copiesBeforeLoad() const = 0;
  // False (after telling the user why) when nothing may be copied yet.
  virtual bool mayCopy() { return true; }
  virtual void refresh();
  // The link and folder texts are cut to the width their labels get.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void info(const QString& text, bool success);

 private:
  qint64 project_id_;
  PickShareLinkStore store_;
  std::optional<QString> cached_long_;
  std::optional<QString> cached_short_;
  QString url_;
  int validity_ = 1;
  bool loaded_ = false;
  QFuture<void> load_;

  QLabel* url_label_ = nullptr;
  QPushButton* copy_icon_ = nullptr;
  QButtonGroup* validity_group_ = nullptr;
  QPushButton* invalidate_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* copy_long_ = nullptr;
};

}  // namespace zv
