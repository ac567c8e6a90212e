#include "page/pick_photo/pane/pp_upsell_template_dialog.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "controller/pick_photo/pp_settings_edits.h"
#include "data/pick_photo/pp_upsell_template_repository.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/progress_ring.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "page/pick_photo/pane/pp_settings_text_box_style.h"
#include "page/pick_photo/pane/pp_upsell_package_form_dialog.h"
#include "page/pick_photo/pane/pp_upsell_package_tile.h"
#include "utils/pp_pick_quota.h"

namespace zv {

namespace {

QPushButton* ppCategoryChip(const QString& text, bool selected, QWidget* parent) {
  auto* chip = new QPushButton(text, parent);
  chip->setObjectName(QStringLiteral("ppTemplateCategoryChip"));
  chip->setCursor(Qt::PointingHandCursor);
  chip->setFixedHeight(28);
  chip->setStyleSheet(selected ? QStringLiteral("QPushButton{color:#00E64B;background:rgba(0,230,75,0.15);"
                                                "border:1px solid #00E64B;border-radius:14px;padding:0 12px;}")
                               : QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);"
                                                "border:1px solid transparent;border-radius:14px;padding:0 12px;}"));
  return chip;
}

// A template as a card: a hover button that in the picker returns the
// template and in the manager offers "编辑" and "删除" from its more button.
class PpTemplateCard : public QWidget {
 public:
  PpTemplateCard(const PpUpsellTemplate& t, bool picker, std::function<void()> onTap, std::function<void()> onEdit,
                 std::function<void()> onDelete, QWidget* parent)
      : QWidget(parent), on_tap_(std::move(onTap)), on_edit_(std::move(onEdit)), on_delete_(std::move(onDelete)) {
    setObjectName(QStringLiteral("ppTemplateCard"));
    setProperty("templateId", t.id);
    setAttribute(Qt::WA_Hover);
    setCursor(on_tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* row = rowLayout(this, {14, 14, 14, 14});
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(ppSettingsLabel(t.name, this, 15, 600));
    left->addWidget(ppSettingsLabel(QStringLiteral("照片张数: <span style='color:#00E64B;font-weight:600'>%1</span>")
                                        .arg(t.photoCount),
                                    this, 12, 400, QStringLiteral("#A1A7A8")));
    if (!t.services.isEmpty()) {
      auto* chips = new QHBoxLayout;
      chips->setSpacing(6);
      chips->addWidget(ppSettingsLabel(QStringLiteral("附赠服务:"), this, 12, 400, QStringLiteral("#A1A7A8")));
      for (const QString& s : t.services) chips->addWidget(ppServiceChip(s, this));
      chips->addStretch(1);
      left->addLayout(chips);
    }
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    more_ = ppHoverMoreButton(this, QStringLiteral("ppTemplateMore"));
    has_menu_ = !picker && (on_edit_ || on_delete_);
    connect(more_, &QPushButton::clicked, this, [this] {
      QList<MenuEntry> entries;
      if (on_edit_) entries << MenuEntry::item(QStringLiteral("编辑"), on_edit_);
      if (on_delete_) entries << MenuEntry::item(QStringLiteral("删除"), on_delete_);
      QMenu* menu = buildMenuFlyout(entries, this);
      menu->setObjectName(QStringLiteral("ppTemplateMenu"));
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
    });
    right->addWidget(more_, 0, Qt::AlignRight);
    ppAddPriceLabels(right, this, t.priceCents, t.strikePriceCents, 22, 13, QStringLiteral("ppTemplateCard"));
    right->addStretch(1);
    row->addLayout(right);
  }
  QPushButton* more() const { return more_; }
  void setHovered(bool on) {
    hovered_ = on;
    more_->setVisible(on && has_menu_);
    update();
  }

 protected:
  void enterEvent(QEnterEvent*) override { setHovered(true); }
  void leaveEvent(QEvent*) override { setHovered(false); }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (on_tap_) on_tap_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, hovered_ ? 26 : 13));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }

 private:
  std::function<void()> on_tap_;
  std::function<void()> on_edit_;
  std::function<void()> on_delete_;
  QPushButton* more_;
  bool hovered_ = false;
  bool has_menu_ = false;
};

CommonDialogConfig ppTemplateDialogConfig(double width, double height) {
  CommonDialogConfig config;
  config.maxWidth = width;
  config.maxHeight = height;
  config.showHeader = false;
  config.backgroundColor = QColor(0x18, 0x18, 0x1A);
  config.border = true;
  return config;
}

}  // namespace

PpUpsellTemplateDialogBody::PpUpsellTemplateDialogBody(AppDatabase& db, bool picker,
                                                       std::function<void(const PpUpsellTemplate&)> onPick,
                                                       QWidget* parent)
    : QWidget(parent), db_(db), picker_(picker), on_pick_(std::move(onPick)) {
  setObjectName(QStringLiteral("ppUpsellTemplateDialog"));
  setFixedSize(picker ? 480 : 560, 720);
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  QPushButton* add = nullptr;
  if (!picker_) {
    add = ppFilledButton(QStringLiteral("+ 新建模板"), this, 30);
    add->setObjectName(QStringLiteral("ppNewTemplate"));
    connect(add, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
  }
  column->addWidget(ppSettingsHeader(
      this, picker_ ? QStringLiteral("从模板中选择") : QStringLiteral("套餐模板"),
      picker_ ? QStringList{}
              : QStringList{QStringLiteral("·套餐模板用于套餐中的加价项，可在项目设置中关联到具体套餐"),
                            QStringLiteral("·可按分类筛选；右键分类可重命名或删除")},
      [this] { popCurrentRoute(this); }, add));
  auto* body = columnLayout(nullptr, {20, 20, 20, 20}, 12);
  auto* chipHost = new QWidget(this);
  chips_ = rowLayout(chipHost, {0, 0, 0, 0}, 8);
  auto* chipScroll = new QScrollArea(this);
  chipScroll->setWidget(chipHost);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFixedHeight(40);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setStyleSheet(QStringLiteral("background:transparent;"));
  body->addWidget(chipScroll);
  auto* cardHost = new QWidget(this);
  cards_ = columnLayout(cardHost, {0, 0, 0, 0}, 10);
  auto* cardScroll = new QScrollArea(this);
  cardScroll->setWidget(cardHost);
  cardScroll->setWidgetResizable(true);
  cardScroll->setFrameShape(QFrame::NoFrame);
  cardScroll->setStyleSheet(QStringLiteral("background:transparent;"));
  body->addWidget(cardScroll, 1);
  column->addLayout(body, 1);
  reload();
}

QFuture<void> PpUpsellTemplateDialogBody::reload() {
  loading_ = true;
  rebuild();
  loaded_ = load();
  return loaded_;
}

AsyncTask<void> PpUpsellTemplateDialogBody::load() {
  PpUpsellTemplateRepository repo(db_);
  QFuture<QList<PpUpsellTemplateCategory>> cats = repo.listCategories();
  categories_ = co_await cats;
  QFuture<QList<PpUpsellTemplate>> listed = repo.listTemplates(filter_);
  templates_ = co_await listed;
  loading_ = false;
  rebuild();
}

void PpUpsellTemplateDialogBody::rebuild() {
  ppClearLayout(chips_);
  QPushButton* all = ppCategoryChip(QStringLiteral("全部"), !filter_, this);
  connect(all, &QPushButton::clicked, this, [this] { selectCategory(std::nullopt); });
  chips_->addWidget(all);
  for (const PpUpsellTemplateCategory& c : categories_) {
    QPushButton* chip = ppCategoryChip(c.name, filter_ == c.id, this);
    chip->setProperty("categoryId", c.id);
    connect(chip, &QPushButton::clicked, this, [this, id = c.id] { selectCategory(id); });
    if (!picker_) {
      chip->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, c](const QPoint& at) {
        QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("重命名"), [this, c] { renameCategory(c); }),
                                       MenuEntry::item(QStringLiteral("删除分类"), [this, c] { deleteCategory(c); })},
                                      this);
        menu->setObjectName(QStringLiteral("ppCategoryMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(chip->mapToGlobal(at));
      });
    }
    chips_->addWidget(chip);
  }
  if (!picker_) {
    QPushButton* addCat = ppCategoryChip(QStringLiteral("+ 添加分类"), false, this);
    addCat->setObjectName(QStringLiteral("ppAddCategory"));
    connect(addCat, &QPushButton::clicked, this, &PpUpsellTemplateDialogBody::addCategory);
    chips_->addWidget(addCat);
  }
  chips_->addStretch(1);

  ppClearLayout(cards_);
  if (loading_) {
    cards_->addWidget(new ProgressRing(32, 3), 0, Qt::AlignCenter);
    return;
  }
  if (templates_.isEmpty()) {
    QLabel* none = ppSettingsLabel(QStringLiteral("暂无模板"), this, 14, 400, QStringLiteral("#A1A7A8"));
    none->setObjectName(QStringLiteral("ppNoTemplates"));
    cards_->addWidget(none, 0, Qt::AlignCenter);
    cards_->addStretch(1);
    return;
  }
  for (const PpUpsellTemplate& t : templates_) {
    std::function<void()> tap, edit, remove;
    if (picker_) {
      tap = [this, t] { on_pick_(t); };
    } else {
      edit = [this, t] { openForm(t); };
      remove = [this, t] { deleteTemplate(t); };
    }
    cards_->addWidget(new PpTemplateCard(t, picker_, tap, edit, remove, this));
  }
  cards_->addStretch(1);
}

QFuture<void> PpUpsellTemplateDialogBody::selectCategory(std::optional<qint64> id) {
  filter_ = id;
  return reload();
}

AsyncTask<void> PpUpsellTemplateDialogBody::deleteTemplate(PpUpsellTemplate t) {
  bool confirmed = false;
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定删除「") + t.name + QStringLiteral("」？");
  QFuture<void> asked = showConfirmDialog(this, [&confirmed] { confirmed = true; }, QStringLiteral("删除模板"), o);
  co_await asked;
  if (!confirmed) co_return;
  PpUpsellTemplateRepository repo(db_);
  QFuture<void> gone = repo.deleteTemplate(t.id);
  co_await gone;
  QFuture<void> again = reload();
  co_await again;
}

AsyncTask<void> PpUpsellTemplateDialogBody::deleteCategory(PpUpsellTemplateCategory c) {
  bool confirmed = false;
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定删除分类「") + c.name + QStringLiteral("」？其下模板将变为未分类。");
  QFuture<void> asked = showConfirmDialog(this, [&confirmed] { confirmed = true; }, QStringLiteral("删除分类"), o);
  co_await asked;
  if (!confirmed) co_return;
  PpUpsellTemplateRepository repo(db_);
  QFuture<void> gone = repo.deleteCategory(c.id);
  co_await gone;
  if (filter_ == c.id) filter_ = std::nullopt;
  QFuture<void> again = reload();
  co_await again;
}

void PpUpsellTemplateDialogBody::addCategory() {
  QPointer<PpUpsellTemplateDialogBody> self(this);
  PpTextPrompt prompt;
  prompt.objectName = QStringLiteral("ppCategoryPrompt");
  prompt.title = QStringLiteral("添加分类");
  prompt.placeholder = QStringLiteral("分类名称");
  prompt.onAccept = [self](const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty() || !self) return false;
    PpUpsellTemplateRepository repo(self->db_);
    repo.insertCategory(name).then(self, [self](qint64) {
      if (self) self->reload();
    });
    return true;
  };
  ppShowTextPrompt(this, std::move(prompt));
}

void PpUpsellTemplateDialogBody::renameCategory(PpUpsellTemplateCategory c) {
  QPointer<PpUpsellTemplateDialogBody> self(this);
  PpTextPrompt prompt;
  prompt.objectName = QStringLiteral("ppCategoryPrompt");
  prompt.title = QStringLiteral("重命名分类");
  prompt.placeholder = QStringLiteral("分类名称");
  prompt.initial = c.name;
  prompt.onAccept = [self, c](const QString& text) mutable {
    const QString name = text.trimmed();
    if (name.isEmpty() || !self) return false;
    c.name = name;
    PpUpsellTemplateRepository repo(self->db_);
    repo.updateCategory(c).then(self, [self] {
      if (self) self->reload();
    });
    return true;
  };
  ppShowTextPrompt(this, std::move(prompt));
}

void PpUpsellTemplateDialogBody::openForm(std::optional<PpUpsellTemplate> existing) {
  QPointer<PpUpsellTemplateDialogBody> self(this);
  AppDatabase* db = &db_;
  const QList<PpUpsellTemplateCategory> cats = categories_;
  const bool editing = existing.has_value();
  showMyDialog(this, [db, cats, existing, self, editing](DialogRoute*) -> QWidget* {
    auto* body = new QWidget;
    auto* column = columnLayout(body, {0, 0, 0, 0}, 0);
    auto* form = new PpUpsellTemplateFormBody(*db, cats, existing, [self] {
      if (self) self->reload();
    });
    column->addWidget(ppSettingsHeader(body, editing ? QStringLiteral("编辑模板") : QStringLiteral("新建模板"), {},
                                       [body] { popCurrentRoute(body); }));
    column->addWidget(form);
    return ppSettingsDialogFrame(ppTemplateDialogConfig(440, 800), body);
  });
}

PpUpsellTemplateFormBody::PpUpsellTemplateFormBody(AppDatabase& db, QList<PpUpsellTemplateCategory> categories,
                                                   std::optional<PpUpsellTemplate> existing,
                                                   std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), db_(db), existing_(std::move(existing)), on_saved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("ppTemplateForm"));
  setFixedWidth(440);
  const PpUpsellTemplate start = existing_.value_or(PpUpsellTemplate{});
  auto* column = columnLayout(this, {20, 20, 20, 20}, 6);
  PpUpsellPackageFields asFields;
  asFields.name = start.name;
  asFields.photoCount = start.photoCount;
  asFields.services = start.services;
  asFields.priceCents = start.priceCents;
  asFields.strikePriceCents = start.strikePriceCents;
  fields_ = ppAddPackageFormFields(column, this, QStringLiteral("ppTemplate"), asFields);
  column->addWidget(ppSettingsLabel(QStringLiteral("所属分类"), this, 13, 400, QStringLiteral("#A1A7A8")));
  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("ppTemplateCategory"));
  category_->setFixedHeight(38);
  category_->setStyleSheet(QStringLiteral("QComboBox{color:white;background:rgba(255,255,255,0.06);border:none;"
                                          "border-radius:4px;padding-left:10px;}"));
  category_->addItem(QStringLiteral("未分类"), qint64(0));
  for (const PpUpsellTemplateCategory& c : categories) category_->addItem(c.name, c.id);
  if (start.categoryId) {
    const int at = category_->findData(*start.categoryId);
    if (at >= 0) category_->setCurrentIndex(at);
  }
  column->addWidget(category_);
  column->addSpacing(24);
  QPushButton* saveButton = ppFilledButton(QStringLiteral("保存"), this, 36);
  saveButton->setObjectName(QStringLiteral("ppTemplateSave"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  column->addWidget(saveButton);
}

AsyncTask<void> PpUpsellTemplateFormBody::save() {
  const std::optional<PpPackageFormValues> read = fields_.read(this);
  if (!read) co_return;
  const PpPackageFormValues v = *read;
  const qint64 chosen = category_->currentData().toLongLong();
  const std::optional<qint64> categoryId = chosen == 0 ? std::nullopt : std::optional<qint64>(chosen);
  PpUpsellTemplateRepository repo(db_);
  if (existing_) {
    PpUpsellTemplate t = *existing_;
    t.categoryId = categoryId;
    t.name = v.name;
    t.photoCount = v.photoCount;
    t.services = fields_.chips->services();
    t.priceCents = v.priceCents;
    t.strikePriceCents = v.strikePriceCents;
    QFuture<void> w = repo.updateTemplate(t);
    co_await w;
  } else {
    QFuture<qint64> w =
        repo.insertTemplate(categoryId, v.name, v.photoCount, v.priceCents, fields_.chips->services(), v.strikePriceCents);
    co_await w;
  }
  QWidget* context = window();
  std::function<void()> saved = on_saved_;
  popCurrentRoute(this);
  if (saved) saved();
  ppSettingsInfo(context, QStringLiteral("已保存"), InfoBarSeverity::success);
}

QFuture<std::optional<PpUpsellTemplate>> openPpUpsellTemplatePicker(QWidget* context, AppDatabase& db) {
  auto chosen = std::make_shared<std::optional<PpUpsellTemplate>>();
  AppDatabase* database = &db;
  auto future = showMyDialog(context, [database, chosen](DialogRoute* route) -> QWidget* {
    QPointer<DialogRoute> r(route);
    auto* body = new PpUpsellTemplateDialogBody(*database, true, [r, chosen](const PpUpsellTemplate& t) {
      *chosen = t;
      if (r) r->pop();
    });
    return ppSettingsDialogFrame(ppTemplateDialogConfig(480, 720), body);
  });
  return future.then([chosen](std::optional<QVariant>) { return *chosen; });
}

QFuture<void> openPpUpsellTemplateManager(QWidget* context, AppDatabase& db) {
  AppDatabase* database = &db;
  auto future = showMyDialog(context, [database](DialogRoute*) -> QWidget* {
    return ppSettingsDialogFrame(ppTemplateDialogConfig(560, 720), new PpUpsellTemplateDialogBody(*database, false, {}));
  });
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_pp_upsell_template_dialog.cpp"
