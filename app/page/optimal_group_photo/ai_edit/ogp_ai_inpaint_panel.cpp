/*
 * Turns one snapshot of inputs into a column of controls, and throws those controls away and
 * builds them again whenever a new snapshot arrives. A click runs a callback from the stored
 * inputs, which leads to the controller; the change becomes visible when setInputs is called with
 * the new state. What must outlive a rebuild is therefore kept outside the rebuilt widgets: the
 * prompt box, the last reset token and the reference pictures already read. While the inputs say
 * busy, the controls are still shown but do nothing, apart from the cancel button.
 */
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/common/ai_image_api_settings_dialog.h"
#include "page/component/common/ai_image_form_style.h"
#include "page/component/controls/file_pickers.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel_parts.h"
#include "service/ai_image/ai_inpaint_reference_checks.h"
#include "utils/worker_result_context.h"

namespace zv::ogp {

namespace {

// Four tiles just fit: 4 × 60 plus 3 gaps of 4 is 252, the panel's 280 less the two 14 margins.
constexpr int kAiGridColumns = 4;

// Empties a layout, nested ones included, so that it can be filled again. takeAt hands over the
// item, so it is deleted here. The keep widget only loses its place in the layout: it stays a
// child of its parent, with its contents, until it is added again.
void clearAiLayout(QLayout* layout, QWidget* keep) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Detached at once so that nothing finds the old controls, deleted
    // later since one of them may be the button being clicked.
    if (QWidget* w = item->widget(); w && w != keep) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearAiLayout(inner, keep);
    delete item;
  }
}

QLabel* aiPanelLabel(const QString& text, const QString& sheet, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(sheet);
  return l;
}

}  // namespace

// Values are copied now, so the result goes stale as soon as the controller changes and has to be
// made anew. The callbacks reach the live controller instead, through a guarded pointer, and do
// nothing once it is gone. The controller passed in must not be null.
OgpAiInpaintPanelInputs ogpAiInpaintPanelInputsFor(OgpProjectDetailController* c) {
  OgpAiInpaintPanelInputs in;
  const OgpAiInpaintFormState& s = c->aiInpaint();
  in.preset = s.modelPreset;
  // Judged for the chosen model only, so switching models can make the banner and the dot appear
  // or go.
  in.apiConfigured = s.apiSettings.isConfiguredFor(s.modelPreset);
  in.configurationHint = s.apiSettings.configurationHintFor(s.modelPreset);
  in.outputTier = s.outputTier;
  in.gptQuality = s.gptQuality;
  in.referencePaths = s.referencePaths;
  in.busy = s.running;
  // The selection belongs to the image now shown, so the inputs are also out of date after moving
  // to another image.
  in.hasSelection = c->aiInpaintSelectionForCurrentImage().has_value();
  in.formResetToken = s.formResetSeq;
  in.favoritePrompts = s.promptHistory.favorites();
  in.recentPrompts = s.promptHistory.recentDisplay();
  QPointer<OgpProjectDetailController> self(c);
  in.onModelChanged = [self](AiImageModelPreset p) {
    if (self) self->setAiInpaintModelPreset(p);
  };
  in.onOutputTierChanged = [self](AiInpaintOutputTier t) {
    if (self) self->setAiInpaintOutputTier(t);
  };
  in.onQualityChanged = [self](AiInpaintGptQuality q) {
    if (self) self->setAiInpaintGptQuality(q);
  };
  in.onApiSettingsSaved = [self] {
    if (self) self->reloadAiImageApiSettings();
  };
  in.onAddReferences = [self](QStringList paths) {
    // With the controller gone the caller still gets a finished future rather than one that never
    // completes.
    return self ? self->addAiInpaintReferencePaths(std::move(paths)) : QtFuture::makeReadyFuture();
  };
  in.onRemoveReference = [self](int i) {
    if (self) self->removeAiInpaintReferencePathAt(i);
  };
  in.onRun = [self](QString prompt) {
    if (self) self->runAiInpaint(prompt);
  };
  in.onCancel = [self] {
    if (self) self->cancelAiInpaint();
  };
  in.onToggleFavorite = [self](QString prompt) {
    if (self) self->toggleAiInpaintPromptFavorite(prompt);
  };
  return in;
}

OgpAiInpaintPanel::OgpAiInpaintPanel(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWidth);
  // A QWidget subclass paints a style sheet background only with this attribute. The sheet selects
  // by object name so that the children do not take on the same background.
  setAttribute(Qt::WA_StyledBackground);
  setObjectName(QStringLiteral("ogpAiInpaintPanel"));
  setStyleSheet(QStringLiteral("#ogpAiInpaintPanel { background: #18181A; }"));
  // The real picker and dialog are only defaults; the setters in the header can replace them
  // before use.
  pick_files_ = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::referencePhotos,
                         QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp)"), QStringLiteral("选择参考图"));
  };
  open_api_settings_ = [](QWidget* parent, AiImageModelPreset preset) {
    return showAiImageApiSettingsDialog(parent, preset);
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setFixedHeight(44);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(14, 0, 10, 0);
  headerRow->addWidget(aiPanelLabel(QStringLiteral("AI 重绘"),
                                    QStringLiteral("color: white; font-size: 15px; font-weight: 600;"), header));
  headerRow->addStretch(1);
  settings_ = new QToolButton(header);
  settings_->setText(QStringLiteral("⚙"));
  settings_->setFixedSize(28, 28);
  connect(settings_, &QToolButton::clicked, this, &OgpAiInpaintPanel::openApiSettings);
  headerRow->addWidget(settings_);
  // A child of the button, placed in its top right corner. It lets the mouse through, so a click
  // on the dot still opens the settings.
  settings_dot_ = new QWidget(settings_);
  settings_dot_->setGeometry(20, 2, 6, 6);
  settings_dot_->setStyleSheet(QStringLiteral("background: #FFB74D; border-radius: 3px;"));
  settings_dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(header);
  auto divider = [this] {
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,15);"));
    return line;
  };
  column->addWidget(divider());

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Enter and Leave arrive at the viewport, not at the scroll area, so the filter has to sit
  // there.
  scroll_->viewport()->installEventFilter(this);
  body_ = new QWidget(scroll_);
  body_layout_ = new QVBoxLayout(body_);
  body_layout_->setContentsMargins(14, 12, 14, 12);
  body_layout_->setSpacing(0);
  scroll_->setWidget(body_);
  column->addWidget(scroll_, 1);

  // Made once and never rebuilt, otherwise each change of state would lose the text being typed.
  // rebuildBody gives it its place in the layout.
  prompt_ = AiImageFormStyle::promptBox(true, {}, body_);
  column->addWidget(divider());
  actions_ = new QWidget(this);
  actions_layout_ = new QVBoxLayout(actions_);
  actions_layout_->setContentsMargins(14, 10, 14, 12);
  actions_layout_->setSpacing(6);
  column->addWidget(actions_);
  // Builds the controls at once from default inputs, so the run button exists before the owner
  // passes any state. It must come last, since it uses the widgets made above.
  setInputs({});
}

bool OgpAiInpaintPanel::eventFilter(QObject* watched, QEvent* event) {
  // The scroll bar shows only while the pointer is over the body.
  if (scroll_ && watched == scroll_->viewport()) {
    if (event->type() == QEvent::Enter) scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (event->type() == QEvent::Leave) scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The event is only watched, never swallowed.
  return QWidget::eventFilter(watched, event);
}

// The inputs are stored first because everything after this line, both rebuilds included, reads
// them from the member.
void OgpAiInpaintPanel::setInputs(OgpAiInpaintPanelInputs inputs) {
  inputs_ = std::move(inputs);
  // Any difference counts, not just a higher number: 3 after 3 keeps the text, 4 after 3 clears
  // it. The first call has nothing to compare with and clears nothing.
  if (last_reset_token_ && *last_reset_token_ != inputs_.formResetToken) prompt_->clear();
  last_reset_token_ = inputs_.formResetToken;
  const bool busy = inputs_.busy;
  settings_->setEnabled(!busy);
  settings_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; font-size: 15px;"
                                          " color: rgba(255,255,255,%1); }")
                               .arg(busy ? 89 : 184));
  settings_->setToolTip(inputs_.apiConfigured ? QStringLiteral("API 设置") : QStringLiteral("尚未配置 API，点击设置"));
  settings_dot_->setVisible(!inputs_.apiConfigured);
  // Disabled but not emptied, so the text is there again after the run.
  prompt_->setEnabled(!busy);
  rebuildBody();
  rebuildActions();
}

void OgpAiInpaintPanel::addSectionTitle(QVBoxLayout* layout, const QString& text) {
  layout->addWidget(aiPanelLabel(text, QStringLiteral("color: rgba(255,255,255,128); font-size: 11px; font-weight: 600;"),
                                 body_));
  layout->addSpacing(8);
}

// Fills the body from top to bottom, so the order of the calls is the order on screen. The gaps
// and the final stretch are layout items too and go with the next clearing.
void OgpAiInpaintPanel::rebuildBody() {
  // The prompt box is spared here and put back further down. Deleting it would leave prompt_
  // dangling.
  clearAiLayout(body_layout_, prompt_);
  QVBoxLayout* l = body_layout_;
  const bool busy = inputs_.busy;
  if (!inputs_.apiConfigured) {
    l->addWidget(buildBanner());
    l->addSpacing(14);
  }
  addSectionTitle(l, QStringLiteral("模型"));
  // The choice row knows only labels and ints, so each enum is cast to int here and back again in
  // the callback.
  QList<QPair<QString, int>> models;
  for (AiImageModelPreset p : kAiImageModelPresets) models << qMakePair(presetLabel(p), int(p));
  l->addWidget(new OgpAiChoiceRow(models, int(inputs_.preset), busy,
                                  [this](int v) {
                                    // Looked up in the inputs at the time of the click, and a
                                    // callback that was never set is skipped.
                                    if (inputs_.onModelChanged) inputs_.onModelChanged(AiImageModelPreset(v));
                                  },
                                  body_));
  l->addSpacing(18);
  addSectionTitle(l, QStringLiteral("输出尺寸"));
  QList<QPair<QString, int>> tiers;
  for (AiInpaintOutputTier t : {AiInpaintOutputTier::k1, AiInpaintOutputTier::k2, AiInpaintOutputTier::k4}) {
    tiers << qMakePair(outputTierLabel(t), int(t));
  }
  l->addWidget(new OgpAiChoiceRow(tiers, int(inputs_.outputTier), busy,
                                  [this](int v) {
                                    if (inputs_.onOutputTierChanged) inputs_.onOutputTierChanged(AiInpaintOutputTier(v));
                                  },
                                  body_));
  // The quality choice exists for this one model; for the others the section is left out, though
  // gptQuality keeps its value in the inputs.
  if (inputs_.preset == AiImageModelPreset::image2) {
    l->addSpacing(18);
    addSectionTitle(l, QStringLiteral("输出质量"));
    QList<QPair<QString, int>> qualities;
    for (AiInpaintGptQuality q : {AiInpaintGptQuality::auto_, AiInpaintGptQuality::low, AiInpaintGptQuality::medium,
                                  AiInpaintGptQuality::high}) {
      qualities << qMakePair(gptQualityLogLabel(q), int(q));
    }
    l->addWidget(new OgpAiChoiceRow(qualities, int(inputs_.gptQuality), busy,
                                    [this](int v) {
                                      if (inputs_.onQualityChanged) inputs_.onQualityChanged(AiInpaintGptQuality(v));
                                    },
                                    body_));
  }
  l->addSpacing(18);
  addSectionTitle(l, QStringLiteral("参考图"));
  l->addWidget(buildReferenceGrid());
  l->addSpacing(18);
  addSectionTitle(l, QStringLiteral("提示词"));
  l->addWidget(prompt_);
  if (!inputs_.favoritePrompts.isEmpty() || !inputs_.recentPrompts.isEmpty()) {
    l->addSpacing(8);
    l->addWidget(buildPromptHistory());
  }
  // Takes up the spare height so that the sections stay together at the top when the body is
  // shorter than the viewport.
  l->addStretch(1);
}

// Names the model that lacks settings and what is missing. The banner itself has no click action;
// its last line points to the settings button in the header.
QWidget* OgpAiInpaintPanel::buildBanner() {
  auto* box = new QWidget(body_);
  box->setObjectName(QStringLiteral("ogpAiConfigBanner"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#ogpAiConfigBanner { background: rgba(255,183,77,26); border: 1px solid "
                                    "rgba(255,183,77,89); border-radius: 4px; }"));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(6);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  titleRow->addWidget(aiPanelLabel(QStringLiteral("⚠"), QStringLiteral("color: #FFB74D; font-size: 12px;"), box));
  titleRow->addWidget(aiPanelLabel(presetLabel(inputs_.preset) + QStringLiteral(" 尚未配置 API"),
                                   QStringLiteral("color: #FFE0A8; font-size: 12px; font-weight: 600;"), box),
                      1);
  v->addLayout(titleRow);
  // The hint is optional, and a general request to choose a provider and enter a token takes its
  // place.
  QLabel* hint = aiPanelLabel(inputs_.configurationHint.value_or(QStringLiteral("请选择服务商并填写令牌")),
                              QStringLiteral("color: rgba(255,255,255,191); font-size: 11px;"), box);
  hint->setWordWrap(true);
  v->addWidget(hint);
  QLabel* where = aiPanelLabel(QStringLiteral("点击右上角设置图标配置 API"),
                               QStringLiteral("color: rgba(255,255,255,128); font-size: 11px;"), box);
  where->setWordWrap(true);
  v->addWidget(where);
  return box;
}

QWidget* OgpAiInpaintPanel::buildReferenceGrid() {
  auto* grid = new QWidget(body_);
  auto* g = new QGridLayout(grid);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(4);
  g->setVerticalSpacing(4);
  // Drops pictures whose file is no longer listed, so the cache never outgrows the list for long.
  // A file removed and added again is therefore read afresh. erase returns the next entry, which
  // keeps the loop valid.
  for (auto it = reference_pictures_.begin(); it != reference_pictures_.end();) {
    it = inputs_.referencePaths.contains(it.key()) ? std::next(it) : reference_pictures_.erase(it);
  }
  int i = 0;
  for (; i < inputs_.referencePaths.size(); ++i) {
    const QString path = inputs_.referencePaths[i];
    // The picture arrives from a worker some time later, when the panel may be gone, hence the
    // guarded pointer. The remove callback can use this directly, as it runs only on a click on a
    // tile inside the panel.
    QPointer<OgpAiInpaintPanel> self(this);
    auto* tile = new OgpAiReferenceTile(
        path, inputs_.busy,
        [this, i] {
          // The index is fixed when the tile is made. It stays right because a changed list comes
          // in through setInputs, which replaces all the tiles.
          if (inputs_.onRemoveReference) inputs_.onRemoveReference(i);
        },
        reference_pictures_.value(path),
        [self, path](const QPixmap& picture) {
          if (self) self->reference_pictures_.insert(path, picture);
        },
        grid);
    // Fills row by row: the sixth picture, i = 5, goes to row 1, column 1.
    g->addWidget(tile, i / kAiGridColumns, i % kAiGridColumns, Qt::AlignLeft | Qt::AlignTop);
  }
  // The add tile takes the next free cell, so after four pictures it starts row 1. It is left out
  // while busy and when the list is full.
  if (!inputs_.busy && inputs_.referencePaths.size() < kAiInpaintMaxReferences) {
    auto* add = new OgpAiAddReferenceTile([this] { pickReferences(); }, grid);
    // Level with the pictures below the delete buttons' overhang.
    g->addWidget(add, i / kAiGridColumns, i % kAiGridColumns, Qt::AlignLeft | Qt::AlignBottom);
  }
  // An empty column after the last one takes the spare width; otherwise a short row would be
  // spread across the panel.
  g->setColumnStretch(kAiGridColumns, 1);
  return grid;
}

// Lists favourites above recent prompts, leaving out an empty group. The caller makes sure that at
// least one has entries.
QWidget* OgpAiInpaintPanel::buildPromptHistory() {
  auto* box = new QWidget(body_);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(5);
  auto section = [&](const QString& title, const QStringList& prompts, bool favourite) {
    v->addWidget(aiPanelLabel(title, QStringLiteral("color: rgba(255,255,255,128); font-size: 11px; font-weight: 600;"), box));
    v->addSpacing(1);
    for (const QString& prompt : prompts) {
      v->addWidget(new OgpAiPromptChip(
          prompt, favourite, !inputs_.busy,
          [this, prompt] {
            // Replaces whatever has been typed and does not start a run.
            if (!inputs_.busy) prompt_->setPlainText(prompt);
          },
          [this, prompt] {
            if (!inputs_.busy && inputs_.onToggleFavorite) inputs_.onToggleFavorite(prompt);
          },
          box));
    }
  };
  if (!inputs_.favoritePrompts.isEmpty()) section(QStringLiteral("常用"), inputs_.favoritePrompts, true);
  // The gap belongs between two groups, so it needs both of them.
  if (!inputs_.favoritePrompts.isEmpty() && !inputs_.recentPrompts.isEmpty()) v->addSpacing(14);
  if (!inputs_.recentPrompts.isEmpty()) section(QStringLiteral("最近"), inputs_.recentPrompts, false);
  return box;
}

void OgpAiInpaintPanel::rebuildActions() {
  clearAiLayout(actions_layout_, nullptr);
  // The old buttons are only waiting to be deleted, so the pointers are dropped at once. cancel_
  // stays null unless a run is going on, and callers of cancelButton() must expect that.
  run_ = nullptr;
  cancel_ = nullptr;
  const bool busy = inputs_.busy;
  // Without API settings the banner already says what to do first, so this hint waits until they
  // are there.
  if (inputs_.apiConfigured && !inputs_.hasSelection) {
    QLabel* hint = aiPanelLabel(QStringLiteral("请先在照片上框选区域"), QStringLiteral("color: #FFE0A8; font-size: 11px;"),
                                actions_);
    hint->setAlignment(Qt::AlignCenter);
    actions_layout_->addWidget(hint);
  }
  if (busy) {
    QLabel* estimate = aiPanelLabel(QStringLiteral("预计需要1-2分钟..."), QStringLiteral("color: #00E64B; font-size: 11px;"),
                                    actions_);
    estimate->setAlignment(Qt::AlignCenter);
    actions_layout_->addWidget(estimate);
  }
  // Busy leaves the text empty because the ring and label are laid out on top of the button. Only
  // busy stops a click: without a selection or API settings it still reaches onRun, and the
  // trimmed prompt may be empty.
  run_ = AiImageFormStyle::filledButton(busy ? QString() : QStringLiteral("开始重绘"),
                                        [this] {
                                          if (!inputs_.busy && inputs_.onRun) inputs_.onRun(prompt_->toPlainText().trimmed());
                                        },
                                        actions_);
  run_->setEnabled(!busy);
  if (busy) {
    auto* inner = new QHBoxLayout(run_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    inner->addStretch(1);
    inner->addWidget(new OgpAiBusyRing(run_));
    inner->addWidget(aiPanelLabel(QStringLiteral("重绘中…"), QStringLiteral("color: rgba(0,0,0,200); font-size: 13px;"), run_));
    inner->addStretch(1);
  }
  actions_layout_->addWidget(run_);
  if (busy) {
    cancel_ = AiImageFormStyle::button(
        [this] {
          if (inputs_.onCancel) inputs_.onCancel();
        },
        actions_);
    actions_layout_->addWidget(cancel_);
  }
}

void OgpAiInpaintPanel::pickReferences() {
  if (inputs_.busy || inputs_.referencePaths.size() >= kAiInpaintMaxReferences || !pick_files_) return;
  const QStringList chosen = pick_files_(this);
  // Counted after the picker returns, from the inputs held by then. With two places left and four
  // files chosen, the first two are offered and the rest dropped.
  const int room = kAiInpaintMaxReferences - int(inputs_.referencePaths.size());
  QStringList offered;
  for (const QString& path : chosen) {
    if (offered.size() >= room) break;
    // Empty paths are skipped without using up a place.
    if (!path.isEmpty()) offered << path;
  }
  if (!offered.isEmpty() && inputs_.onAddReferences) inputs_.onAddReferences(offered);
}

void OgpAiInpaintPanel::openApiSettings() {
  if (inputs_.busy || !open_api_settings_) return;
  // The dialog answers later, possibly after the panel is gone. The callback is taken from the
  // inputs held at that moment, not from those at opening, and a dialog closed without saving
  // changes nothing.
  QPointer<OgpAiInpaintPanel> self(this);
  open_api_settings_(this, inputs_.preset).then(workerResultContext(), [self](bool saved) {
    if (self && saved && self->inputs_.onApiSettingsSaved) self->inputs_.onApiSettingsSaved();
  });
}

}  // namespace zv::ogp
