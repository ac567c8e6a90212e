// The invite-code dialog of the user menu: the account's codes, copying an
// unused one, and generating new ones (the backend enforces the limits).
#pragma once

#include "service/api/api_result.h"
#include "service/api/invite_service.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zv {

class ProgressRing;

// Where the dialog gets its codes; by default the online service.
struct InviteCodeSource {
  std::function<QFuture<ApiResult<QList<InviteCodeItem>>>()> listCodes;
  std::function<QFuture<QJsonObject>()> generateCodes;

  static InviteCodeSource onlineService();
};

class InviteCodeDialog : public QWidget {
  Q_OBJECT
 public:
  explicit InviteCodeDialog(InviteCodeSource source = InviteCodeSource::onlineService(), QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  bool isGenerating() const { return generating_; }
  const QList<InviteCodeItem>& items() const { return items_; }
  QPushButton* generateButton() const { return generate_; }

  void load();
  void onGenerate();
  void copyCode(const QString& code, QWidget* row);

 private:
  void rebuild();

  InviteCodeSource source_;
  QList<InviteCodeItem> items_;
  bool loading_ = true;
  bool generating_ = false;
  QWidget* listArea_;
  QVBoxLayout* listLayout_;
  QPushButton* generate_;
  ProgressRing* generateRing_;
};

QFuture<void> showInviteCodeDialog(QWidget* context, InviteCodeSource source = InviteCodeSource::onlineService());

}  // namespace zv
