// What every day on the real program shares: the program started in this
// process as the host starts it, against the online service's stand-in and
// its models, a login through the form, clicks, and answers to the
// system's file pickers, which run event loops of their own.
#pragma once

#include "controller/app_controller/app_controller.h"
#include "controller/group_photo_roster/gpr_project_controller.h"
#include "controller/project_list/project_list_controller_base.h"
#include "data/database.h"
#include "decoded_pictures.h"
#include "future_wait.h"
#include "host/ui_engine_window.h"
#include "main/app_main.h"
#include "notices_settled.h"
#include "online_service/online_service_stand_in.h"
#include "online_service/stand_in_accounts.h"
#include "page/app/app_shell.h"
#include "page/component/desktop_shell/shell_helpers.h"
#include "page/login_page/login_form.h"
#include "page/login_page/login_page.h"
#include "routes/my_app.h"
#include "service/performance_settings.h"
#include "service/model/model_init_manager.h"
#include "storage/app_storage.h"
#include "test_home.h"
#include "utils/app_documents_path.h"
#include "walk_work_folder.h"
#include "widget_probe.h"
#include "window_manager_state.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zv::e2e {

inline constexpr int kFirstStartMs = 180000;
inline constexpr int kStepMs = 20000;

// Until the notices over [window] are gone, so that the next picture shows
// only its own step's: how long a notice stays is no part of a walk.
[[nodiscard]] inline bool awaitNoticesGone(QWidget* window) {
  return testing_support::awaitCondition([window] { return !testing_support::noticesShown(window); },
                                         "the last step's notices gone", kStepMs);
}

// The page the program's root shows, as a T, or null.
template <typename T>
T* currentPageAs() {
  MyApp* app = rootApp();
  return app ? qobject_cast<T*>(app->currentPage()) : nullptr;
}

inline void clickCentre(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
}

// Clicks the rail's button [index] and waits for its pane, a [Pane]; null,
// with a test failure naming [what], when none shows within a step.
template <typename Pane>
Pane* openRailPane(App* shell, int index, const char* what) {
  clickCentre(reinterpret_cast<QWidget*>(shell->railButton(index)));
  Pane* pane = nullptr;
  if (!testing_support::awaitCondition([&] { return (pane = qobject_cast<Pane*>(shell->currentPane())) != nullptr; },
                                       what, kStepMs))
    return nullptr;
  return pane;
}

// Waits until the pictures in shown widgets within [root] have been decoded
// (or failed to), so that a picture of the step shows the photos and not
// how far their decoding had come; false, with a test failure naming
// [what], after a step.
[[nodiscard]] inline bool awaitPicturesDecoded(QWidget* root, const char* what) {
  return testing_support::awaitCondition([root] { return !testing_support::picturesDecoding(root); }, what, kStepMs);
}

// Saves a picture of [w] as [name] (screenshotFolder()) once the photos in
// view have been decoded, unless it catches work under way ([photosDecoded]
// false): a step's picture shows the photos, not how far their decoding
// had come.
inline void saveStepPicture(QWidget* w, const QString& name, bool photosDecoded = true) {
  if (photosDecoded) {
    EXPECT_TRUE(awaitPicturesDecoded(w, "the photos in view"));
  }
  testing_support::saveScreenshot(w, name);
}

// Types [text] into [w] as an input method commits it: Chinese text never
// comes as single key presses.
inline void commitTypedText(QWidget* w, const QString& text) {
  ASSERT_NE(w, nullptr);
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(w, &event);
}

// Calls [answer] with the next visible file picker until it returns true;
// the picker runs its own event loop, so a timer watches for it. Returns
// that timer: a step that gives up waiting stops it, or it would answer a
// later walk's picker with the step's gone state.
inline QPointer<QTimer> answerNextPicker(std::function<bool(QFileDialog*)> answer) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* picker = qobject_cast<QFileDialog*>(w);
      if (!picker || !picker->isVisible()) continue;
      if (!answer(picker)) return;
      timer->stop();
      timer->deleteLater();
      return;
    }
  });
  timer->start();
  return timer;
}

// Answers the next folder picker with [folder], as a user entering it and
// pressing "Choose" would. The picker lists folders as it reads them, so it
// is accepted only once it names [folder] and nothing inside it; [shown]
// sees it just before.
inline void answerNextFolderPicker(const QString& folder, std::function<void(QFileDialog*)> shown = {}) {
  answerNextPicker([folder, shown](QFileDialog* picker) {
    if (picker->directory().absolutePath() != QDir(folder).absolutePath()) {
      picker->setDirectory(folder);
      return false;
    }
    if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
    for (QAbstractItemView* view : picker->findChildren<QAbstractItemView*>()) {
      if (view->selectionModel()) view->clearSelection();
    }
    if (picker->selectedFiles() != QStringList{QDir(folder).absolutePath()}) return false;
    if (shown) shown(picker);
    static_cast<QDialog*>(picker)->accept();
    return true;
  });
}

// Answers the next save picker with [fileName] in [folder], typed into its
// name box; [shown] sees it just before.
inline void answerNextSavePicker(const QString& folder, const QString& fileName,
                                 std::function<void(QFileDialog*)> shown = {}) {
  answerNextPicker([folder, fileName, shown](QFileDialog* picker) {
    if (picker->directory().absolutePath() != QDir(folder).absolutePath()) {
      picker->setDirectory(folder);
      return false;
    }
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    if (name->text() != fileName) name->setText(fileName);
    if (picker->selectedFiles() != QStringList{QDir(folder).filePath(fileName)}) return false;
    if (shown) shown(picker);
    static_cast<QDialog*>(picker)->accept();
    return true;
  });
}

// A day on the program: a work folder, the stand-in service serving its
// models, and the program's settings under an instance of its own.
class DayWalk : public ::testing::Test {
 protected:
  // [instance] names the program's instance (its settings and database).
  // The program's own opener of folders, as its start installs it; a walk
  // that catches opened folders replaces it in its own constructor.
  explicit DayWalk(QString instance) : instance_(std::move(instance)), work_(instance_) { installFileOpener(); }

  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    startWithFreshData();
    ASSERT_TRUE(service_.start());
    QString error;
    ASSERT_TRUE(service_.serveModelFiles(standin::defaultModelCacheDir(), &error)) << error.toStdString();
    qputenv("ZV_BACKEND_BASE_URL", service_.baseUrl().toUtf8());
    qunsetenv("ZV_MODEL_DOWNLOAD_HOST");
    // A name of its own for every walk: the program of an earlier walk in
    // this process still holds its single-instance name, and a start under
    // that name would hand itself over to it and end the process.
    static int walks = 0;
    qputenv("ZORVIK_AI_INSTANCE_NAME",
            QStringLiteral("%1_%2_%3").arg(instance_).arg(QCoreApplication::applicationPid()).arg(++walks).toUtf8());
    QApplication::setApplicationName(QStringLiteral("zorvik_ai"));
    QApplication::setOrganizationName(QStringLiteral("com.varnobelic.ai"));
    QApplication::setQuitOnLastWindowClosed(false);
  }

  // The shell after a first start and a login through the form, or null;
  // [beforeLogin] runs once the login page shows (the database is open).
  App* startAndLogIn(const std::function<void()>& beforeLogin = {}) {
    window_ = std::make_unique<host::UiEngineWindow>(EngineProject{});
    if (!window_->Create(QStringLiteral("卓维克-AI实验室"), QPoint(0, 0), QSize(1600, 960))) return nullptr;
    top_ = window_->GetHandle();
    if (!QTest::qWaitFor([] { return currentPageAs<LoginPage>() != nullptr; }, kFirstStartMs)) {
      ADD_FAILURE() << "no login page";
      return nullptr;
    }
    if (beforeLogin) beforeLogin();
    LoginForm* form = currentPageAs<LoginPage>()->form();
    QTest::keyClicks(form->mobileEdit(), QString::fromLatin1(standin::kPhotogMobile));
    QTest::keyClicks(form->codeEdit(), QString::fromLatin1(standin::kValidSmsCode));
    QTest::mouseClick(form->agreeBox(), Qt::LeftButton, Qt::NoModifier, QPoint(8, form->agreeBox()->height() / 2));
    QTest::mouseClick(form->loginButton(), Qt::LeftButton);
    App* shell = nullptr;
    if (!testing_support::awaitCondition(
            [&] {
              shell = currentPageAs<App>();
              return shell && shell->windowReady() && shell->controller() && shell->controller()->photog();
            },
            "shell after login", kStepMs)) {
      return nullptr;
    }
    // The start ends with the GPU tip, after the shell's first frame where
    // the GPU is off, and with the window manager's answer to the
    // maximising: a first picture taken sooner shows either or not.
    if (!testing_support::awaitCondition(
            [&] {
              return (shell->gpuTipShown() || PerformanceSettings::gpuPrefForLoad()) && top_->isMaximized() &&
                     testing_support::windowManagerStateSettled(top_);
            },
            "the tip and the maximised window after login", kStepMs)) {
      return nullptr;
    }
    return shell;
  }

  // Walks run one after another in one process (a gtest filter naming
  // several) each start as on a new computer: a home of their own, and the
  // database, the settings storage and the data root of an earlier walk
  // let go, and the models taken as not yet there: the engine reads those
  // loaded on demand from the new home, where the start must put them.
  // Otherwise a walk reads the projects and presets the one before left,
  // and the program's settings it changed.
  void startWithFreshData() {
    // The panes' project lists live as long as the application.
    const QObjectList children = QCoreApplication::instance()->children();
    for (QObject* child : children) {
      if (qobject_cast<ProjectListControllerBase*>(child) || qobject_cast<GprProjectController*>(child)) delete child;
    }
    // Temporary files stay where the process keeps them: this walk's home
    // goes with it, and the next walk's work folder is made before its home.
    const QByteArray temporaries = qgetenv("TMPDIR");
    testing_support::useHome(work_.filePath(QStringLiteral("home")));
    qputenv("TMPDIR", temporaries);
    ASSERT_TRUE(testing_support::awaitFuture(AppDatabase::instance().releaseForFullReset()));
    releaseAppStorageForReset();
    resetAppDocumentsPathCache();
    if (ModelInitManager::instance().modelsReady()) {
      ASSERT_TRUE(testing_support::awaitFuture(ModelInitManager::instance().resetLoadedState()));
    }
  }

  QString instance_;
  WalkWorkFolder work_;
  standin::OnlineServiceStandIn service_;
  std::unique_ptr<host::UiEngineWindow> window_;
  QWidget* top_ = nullptr;
};

// The waits, clicks and step time nearly every walk calls by their short
// names; a walk takes them with `using namespace e2e::walk_names;`.
namespace walk_names {
using e2e::awaitPicturesDecoded;
using e2e::clickCentre;
using e2e::kStepMs;
using testing_support::awaitChild;
using testing_support::awaitCondition;
}  // namespace walk_names

}  // namespace zv::e2e
