// The roster's save dialog, the program's shared one: a name typed without
// the file type's extension is saved with it, and a dotted name whose
// extended file exists is shown again before anything is replaced.
#include "page/group_photo_roster/gpr_roster_export_hooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "future_wait.h"

namespace zv {
namespace {

// Answers each save dialog that opens with the next of `answers` (given the
// dialog; it types and accepts or rejects), until they run out.
class SaveDialogAnswers {
 public:
  explicit SaveDialogAnswers(QList<std::function<void(QFileDialog*)>> answers) : answers_(std::move(answers)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || dialog == last_) return;
      last_ = dialog;
      if (answers_.isEmpty()) {
        dialog->reject();
        return;
      }
      const auto answer = answers_.takeFirst();
      seen_ << dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      answer(dialog);
    });
    poll_.start(20);
  }
  QStringList seen() const { return seen_; }

 private:
  QList<std::function<void(QFileDialog*)>> answers_;
  QStringList seen_;
  QPointer<QFileDialog> last_;
  QTimer poll_;
};

std::function<void(QFileDialog*)> typeAndSave(const QString& path) {
  return [path](QFileDialog* dialog) {
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
  };
}

TEST(GprRosterSaveDialog, ANameWithoutTheExtensionIsSavedWithIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QWidget page;
  const GprRosterExportHooks hooks = gprRosterExportHooksFor(&page);
  struct Case {
    const char* typed;
    const char* label;
    const char* extension;
    const char* saved;
  } cases[] = {
      {"三年二班", "PNG", "png", "三年二班.png"},
      {"三年二班.png", "PNG", "png", "三年二班.png"},
      {"2024.06.01 毕业", "PNG", "png", "2024.06.01 毕业.png"},
      {"座次表", "Excel", "xlsx", "座次表.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SaveDialogAnswers answers({typeAndSave(dir.filePath(QString::fromUtf8(c.typed)))});
    QFuture<QString> picked = hooks.pickSavePath(QStringLiteral("合影名单_班_1.png"), QString::fromUtf8(c.label),
                                                 QString::fromUtf8(c.extension));
    ASSERT_TRUE(testing_support::awaitFuture(picked));
    EXPECT_EQ(picked.result(), dir.filePath(QString::fromUtf8(c.saved)));
  }

  // "2024.06.01.png" is there: the dialog comes back naming it, and
  // cancelling that leaves the file alone.
  QFile taken(dir.filePath(QStringLiteral("2024.06.01.png")));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.write("old");
  taken.close();
  SaveDialogAnswers answers({typeAndSave(dir.filePath(QStringLiteral("2024.06.01"))), [](QFileDialog* d) { d->reject(); }});
  QFuture<QString> picked = hooks.pickSavePath(QStringLiteral("合影名单_班_1.png"), QStringLiteral("PNG"), QStringLiteral("png"));
  ASSERT_TRUE(testing_support::awaitFuture(picked));
  EXPECT_TRUE(picked.result().isEmpty());
  ASSERT_EQ(answers.seen().size(), 2);
  EXPECT_EQ(answers.seen()[1], QStringLiteral("2024.06.01.png"));
  ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
  EXPECT_EQ(taken.readAll(), "old");
}

}  // namespace
}  // namespace zv
