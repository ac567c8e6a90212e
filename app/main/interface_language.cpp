/*
 * Sets the default locale to Chinese and installs the qtbase translator on the application. A
 * repeated call first takes out and deletes the translator of the previous call, so at most one
 * from here is installed.
 */
#include "main/interface_language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zv {

bool installInterfaceTranslations(const QString& folder) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // Lives as long as the application, which only keeps a pointer to it.
  static QTranslator* translator = nullptr;
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
  }
  auto* loaded = new QTranslator;
  // On failure the earlier translator is already gone, but Chinese stays the default locale.
  if (!loaded->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
    qWarning().noquote() << "[App] 未找到 Qt 中文翻译 (qtbase_zh_CN.qm) 于" << from << "，文件对话框将显示英文";
    delete loaded;
    return false;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
  return true;
}

}  // namespace zv
