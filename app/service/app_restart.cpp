/*
 * Ends the program, or starts a second copy of it first, through four replaceable functions held
 * in function-local statics. Being built on first use, they can be set at any point in startup.
 * Both public calls look at their test override first, which replaces all of their work, and
 * otherwise finish in endProcess.
 */
#include "service/app_restart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

namespace zv {

namespace {

std::function<void()>& restartOverride() {
  static std::function<void()> fn;
  return fn;
}

std::function<void()>& beforeRestart() {
  static std::function<void()> fn;
  return fn;
}

std::function<void()>& windowHider() {
  static std::function<void()> fn;
  return fn;
}

std::function<void()>& exitOverride() {
  static std::function<void()> fn;
  return fn;
}

void endProcess() {
  if (windowHider()) windowHider()();
  QCoreApplication::exit(0);
}

}  // namespace

void restartApp() {
  if (restartOverride()) {
    restartOverride()();
    return;
  }
  if (beforeRestart()) beforeRestart()();
  const QString program = QCoreApplication::applicationFilePath();
  // The first argument is normally the program's own path, which startDetached already gets, so
  // {app, -x} passes on {-x}.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (!QProcess::startDetached(program, arguments)) {
    qWarning().noquote() << QStringLiteral("重启失败，请手动打开应用: ") + program;
  }
  endProcess();
}

void exitApp() {
  if (exitOverride()) {
    exitOverride()();
    return;
  }
  endProcess();
}

void setRestartAppForTesting(std::function<void()> restart) { restartOverride() = std::move(restart); }
void setBeforeRestartHook(std::function<void()> hook) { beforeRestart() = std::move(hook); }
void setWindowHider(std::function<void()> hide) { windowHider() = std::move(hide); }
void setExitAppForTesting(std::function<void()> exit) { exitOverride() = std::move(exit); }

}  // namespace zv
