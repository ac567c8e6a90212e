// The program zorvik_ai: starts Qt, opens the window and runs the
// application in it until the window is closed.
#include "host/command_line.h"
#include "host/descriptor_limit.h"
#include "host/ui_engine_window.h"
#include "page/component/desktop_shell/shell_helpers.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char** argv) {
  // Before anything opens a descriptor.
  qInfo().noquote() << zv::host::raiseDescriptorLimit();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zorvik_ai"));
  QApplication::setOrganizationName(QStringLiteral("com.varnobelic.ai"));
  // The window's end decides the program's end, not the last hidden widget.
  QApplication::setQuitOnLastWindowClosed(false);
  zv::installFileOpener();

  zv::EngineProject project{zv::host::collectArguments(argc, argv)};
  zv::host::UiEngineWindow window(project);
  if (!window.Create(QStringLiteral("卓维克-AI实验室"), QPoint(10, 10), QSize(1280, 720))) {
    return 1;
  }
  window.SetQuitOnDestroy(true);
  return QApplication::exec() == 0 ? 0 : 1;
}
