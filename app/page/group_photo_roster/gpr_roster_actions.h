// The roster page's ways to bring people in and out: the import menu (by
// file name, by recognised text after the precision question, a returned
// naming workbook), the clear dialog by scope, and the assist-naming export
// after its scope question. Dismissed pickers and dialogs stop silently.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace zv {

class GprProjectDetailController;

// The system pickers; tests hand in their own.
struct GprRosterPickers {
  std::function<QStringList(QWidget*)> photos;
  std::function<QString(QWidget*)> folder;
  std::function<QString(QWidget*)> workbook;
  static GprRosterPickers system();
};

// What a scope dialog offers: the counts of its two options.
struct GprScopeCounts {
  int all = 0;
  int narrow = 0;
  bool narrowSelectable = false;
};

// Opens the import menu below the centre of [anchor]; null while busy.
QMenu* showIdImportMenu(QWidget* anchor, GprProjectDetailController* controller, const GprRosterPickers& pickers);

// "OCR 识别方式": true for fast, false for precise, none when cancelled.
QFuture<std::optional<bool>> showOcrImportPrecisionDialog(QWidget* context);

// "批量删除人物": true for only the unmatched, none when cancelled.
QFuture<std::optional<bool>> showClearRosterScopeDialog(QWidget* context, GprScopeCounts counts);
// Asks for the scope, then clears; nothing while busy or without people.
void showClearRosterDialog(QWidget* context, GprProjectDetailController* controller);

// "协助命名导出": true for only the unnamed, none when cancelled.
QFuture<std::optional<bool>> showAssistNamingExportScopeDialog(QWidget* context, GprScopeCounts counts);

void importIdPhotos(QWidget* context, GprProjectDetailController* controller, bool byText,
                    const GprRosterPickers& pickers);
void importIdFolder(QWidget* context, GprProjectDetailController* controller, bool byText,
                    const GprRosterPickers& pickers);
void importNamingExcel(QWidget* context, GprProjectDetailController* controller, const GprRosterPickers& pickers);

}  // namespace zv
