#include "page/group_photo_roster/gpr_roster_actions.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"

namespace zv {

namespace {

QLabel* scopeHint(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px;"));
  return label;
}

QRadioButton* scopeOption(const QString& text, QWidget* parent) {
  auto* radio = new QRadioButton(text, parent);
  radio->setStyleSheet(QStringLiteral("QRadioButton{color:white;font-size:14px;}"
                                      "QRadioButton:disabled{color:rgba(255,255,255,89);}"));
  return radio;
}

// A question with a body of radio options; [read] turns the body's state
// into the answer once "确定" (or [confirm]) closes it.
template <typename T>
QFuture<std::optional<T>> askChoice(QWidget* context, const QString& title, QWidget* body, const QString& confirm,
                                    std::function<T()> read) {
  ConfirmDialogOptions o;
  o.contentWidget = body;
  o.confirmText = confirm;
  o.cancelText = QStringLiteral("取消");
  o.maxWidth = 400;
  // "确定" reads the body and answers; the dialog's closing may be reported
  // before that, so a cancel answers only on the next turn of the loop.
  auto promise = std::make_shared<QPromise<std::optional<T>>>();
  promise->start();
  auto answered = std::make_shared<bool>(false);
  auto settle = [promise, answered](std::optional<T> value) {
    if (*answered) return;
    *answered = true;
    promise->addResult(value);
    promise->finish();
  };
  showConfirmDialog(
      context, [settle, read] { settle(read()); }, title, o)
      .then(QCoreApplication::instance(), [settle] {
        QTimer::singleShot(0, QCoreApplication::instance(), [settle] { settle(std::nullopt); });
      });
  return promise->future();
}

QFuture<std::optional<bool>> askScope(QWidget* context, const QString& title, const QString& hint,
                                      const QString& allText, const QString& narrowText, GprScopeCounts counts,
                                      bool narrowFirst) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("gprScopeBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  column->addWidget(scopeHint(hint, body));
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  auto* all = scopeOption(QStringLiteral("%1（%2 人）").arg(allText).arg(counts.all), body);
  all->setObjectName(QStringLiteral("gprScopeAll"));
  auto* narrow = scopeOption(QStringLiteral("%1（%2 人）").arg(narrowText).arg(counts.narrow), body);
  narrow->setObjectName(QStringLiteral("gprScopeNarrow"));
  narrow->setEnabled(counts.narrowSelectable);
  auto* group = new QButtonGroup(body);
  group->addButton(all);
  group->addButton(narrow);
  (narrowFirst && counts.narrowSelectable ? narrow : all)->setChecked(true);
  row->addWidget(all);
  row->addWidget(narrow);
  row->addStretch();
  column->addLayout(row);
  QPointer<QRadioButton> n(narrow);
  return askChoice<bool>(context, title, body, QStringLiteral("确定"), [n] { return n && n->isChecked() && n->isEnabled(); });
}

void importPathsWithMode(QPointer<QWidget> page, QPointer<GprProjectDetailController> c, QStringList paths,
                         bool byText) {
  if (!page || !c || paths.isEmpty()) return;
  if (!byText) {
    c->importIdPhotoPaths(paths, GprIdImportNamingMode::fileName, false);
    return;
  }
  showOcrImportPrecisionDialog(page).then(page, [page, c, paths](std::optional<bool> fast) {
    if (!page || !c || !fast) return;
    c->importIdPhotoPaths(paths, GprIdImportNamingMode::ocr, *fast);
  });
}

}  // namespace

GprRosterPickers GprRosterPickers::system() {
  GprRosterPickers p;
  p.photos = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos, photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")}));
  };
  p.folder = [](QWidget* parent) { return pickFolder(parent, PickerPurpose::photos); };
  p.workbook = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::spreadsheet, spreadsheetPickerFilter());
  };
  return p;
}

QFuture<std::optional<bool>> showOcrImportPrecisionDialog(QWidget* context) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("gprOcrPrecisionBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(scopeHint(QStringLiteral("请选择本次导入单人照时的文字识别模式。"), body));
  column->addSpacing(6);
  auto* group = new QButtonGroup(body);
  auto option = [&](const QString& title, const QString& note, const QString& name) {
    auto* radio = scopeOption(title, body);
    radio->setObjectName(name);
    group->addButton(radio);
    column->addWidget(radio);
    auto* hint = scopeHint(note, body);
    hint->setContentsMargins(24, 0, 0, 0);
    column->addWidget(hint);
    return radio;
  };
  QRadioButton* fast = option(QStringLiteral("快速识别"), QStringLiteral("速度较快；手写等复杂场景准确率可能略低。"),
                              QStringLiteral("gprOcrFast"));
  option(QStringLiteral("高精识别"), QStringLiteral("更准确、更慢。"), QStringLiteral("gprOcrPrecise"));
  fast->setChecked(true);
  QPointer<QRadioButton> f(fast);
  return askChoice<bool>(context, QStringLiteral("OCR 识别方式"), body, QStringLiteral("开始导入"),
                         [f] { return f && f->isChecked(); });
}

QFuture<std::optional<bool>> showClearRosterScopeDialog(QWidget* context, GprScopeCounts counts) {
  return askScope(context, QStringLiteral("批量删除人物"), QStringLiteral("将删除人物单人照，且不可恢复。"),
                  QStringLiteral("全部"), QStringLiteral("未匹配"), counts, true);
}

void showClearRosterDialog(QWidget* context, GprProjectDetailController* controller) {
  if (!controller || controller->isBusy() || controller->idImages().isEmpty()) return;
  GprScopeCounts counts;
  counts.all = int(controller->idImages().size());
  counts.narrow = gprUnmatchedIdCount(controller->groupFaces(), controller->idImages());
  counts.narrowSelectable = controller->hasDetectedFaces() && counts.narrow > 0;
  QPointer<QWidget> page(context);
  QPointer<GprProjectDetailController> c(controller);
  showClearRosterScopeDialog(context, counts).then(context, [page, c](std::optional<bool> onlyUnmatched) {
    if (page && c && onlyUnmatched) c->clearRosterIdImages(*onlyUnmatched);
  });
}

QFuture<std::optional<bool>> showAssistNamingExportScopeDialog(QWidget* context, GprScopeCounts counts) {
  return askScope(context, QStringLiteral("协助命名导出"), QStringLiteral("请选择要导出的人员范围。"),
                  QStringLiteral("全部"), QStringLiteral("未命名"), counts, false);
}

void importIdPhotos(QWidget* context, GprProjectDetailController* controller, bool byText,
                    const GprRosterPickers& pickers) {
  if (!controller || controller->isBusy() || !pickers.photos) return;
  QPointer<QWidget> page(context);
  const QStringList paths = pickers.photos(context);
  importPathsWithMode(page, controller, paths, byText);
}

void importIdFolder(QWidget* context, GprProjectDetailController* controller, bool byText,
                    const GprRosterPickers& pickers) {
  if (!controller || controller->isBusy() || !pickers.folder) return;
  const QString folder = pickers.folder(context);
  if (folder.isEmpty()) return;
  QPointer<QWidget> page(context);
  QPointer<GprProjectDetailController> c(controller);
  // The folder is walked off the interface thread.
  QtConcurrent::run([folder] { return GprProjectDetailController::collectImagePathsInDirectory(folder); })
      .then(context, [page, c, byText](const QStringList& paths) { importPathsWithMode(page, c, paths, byText); });
}

void importNamingExcel(QWidget* context, GprProjectDetailController* controller, const GprRosterPickers& pickers) {
  if (!controller || controller->isBusy() || !pickers.workbook) return;
  QPointer<GprProjectDetailController> c(controller);
  const QString path = pickers.workbook(context);
  if (!path.isEmpty() && c) c->importNamingExcelFromAssistExport(path);
}

QMenu* showIdImportMenu(QWidget* anchor, GprProjectDetailController* controller, const GprRosterPickers& pickers) {
  if (!anchor || !controller || controller->isBusy()) return nullptr;
  QPointer<QWidget> a(anchor);
  QPointer<GprProjectDetailController> c(controller);
  auto run = [a, c, pickers](std::function<void(QWidget*, GprProjectDetailController*, const GprRosterPickers&)> act) {
    return [a, c, pickers, act] {
      if (a && c) act(a->window(), c, pickers);
    };
  };
  auto byFile = [run](bool byText) {
    return QList<MenuEntry>{
        MenuEntry::item(QStringLiteral("选择照片"), run([byText](QWidget* w, GprProjectDetailController* ctl,
                                                               const GprRosterPickers& p) { importIdPhotos(w, ctl, byText, p); })),
        MenuEntry::item(QStringLiteral("选择文件夹"), run([byText](QWidget* w, GprProjectDetailController* ctl,
                                                                const GprRosterPickers& p) { importIdFolder(w, ctl, byText, p); }))};
  };
  QList<MenuEntry> entries{
      MenuEntry::subMenu(QStringLiteral("按文件名"), [byFile] { return byFile(false); }),
      MenuEntry::subMenu(QStringLiteral("OCR命名"), [byFile] { return byFile(true); }),
      MenuEntry::item(QStringLiteral("命名Excel"), run([](QWidget* w, GprProjectDetailController* ctl,
                                                          const GprRosterPickers& p) { importNamingExcel(w, ctl, p); }))};
  QMenu* menu = buildMenuFlyout(entries, anchor);
  menu->setObjectName(QStringLiteral("gprIdImportMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 2));
  menu->popup(below - QPoint(menu->sizeHint().width() / 2, 0));
  return menu;
}

}  // namespace zv
