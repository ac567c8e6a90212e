/*
 * Lays out the face flyout: a header with the buttons, a left pane with the donor grid or the edit
 * preview, and a right column with the matching controls. All choices live in state_; the
 * callbacks write to it and then call rebuild(), which brings size, position, visible pages, locks
 * and the confirm button in line with it. Confirming goes through commitFlyout() to runCommit(),
 * while restoring closes the flyout first and continues on the page.
 */
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/feedback/view_util.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/optimal_group_photo/flyout/ogp_donor_pick_grid.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_preview.h"
#include "page/optimal_group_photo/flyout/ogp_expression_edit_sliders.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout_open.h"
#include "page/optimal_group_photo/flyout/ogp_face_replace_controls.h"
#include "page/optimal_group_photo/flyout/ogp_face_restore_flow.h"
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"
#include "storage/app_storage.h"
#include "storage/storage_keys.h"

namespace zv::ogp {

namespace {

constexpr int kOgpFlyoutHeaderHeight = 56;  // 32-pixel buttons inset 12 above and below
constexpr int kOgpFlyoutBorder = 1;

// Names stay hidden when the storage is not open or holds no value yet.
bool ogpReadShowFileNames() {
  if (!isAppStorageOpen()) return false;
  return appStorage().readBool(QLatin1String(storage_keys::kOgpReplacementShowSelfFaceFileNames)).value_or(false);
}

QWidget* ogpFlyoutDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedWidth(1);
  line->setAttribute(Qt::WA_StyledBackground);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(theme::white(0.12).name(QColor::HexArgb)));
  return line;
}

}  // namespace

void showOgpExpressionModelLockedHint(QWidget* context) {
  InfoBarOptions bar;
  bar.title = QStringLiteral("提示");
  bar.content = ogpExpressionModelKeepsPixelsText();
  bar.severity = InfoBarSeverity::information;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

void showOgpIdentityEnhanceSliderLockedHint(QWidget* context) {
  InfoBarOptions bar;
  bar.title = QStringLiteral("提示");
  bar.content = QStringLiteral("关闭人脸一致性增强时才可调节");
  bar.severity = InfoBarSeverity::information;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

// One static string serves every call, so the returned reference stays valid.
const QString& ogpReplaceWeightsLockedText() {
  static const QString text =
      QStringLiteral("当前安装的表情模型无法改变表情：人脸一致性增强、表情跟随、眼部增强、唇部增强不会改变照片");
  return text;
}

// Takes off the pane's bottom margin of 12, 32 for the pill bar and the gap of 6 under it. A body
// 500 high gives 450; anything under 50 gives 0.
int OgpFaceFlyout::exprPreviewSideFromBodyHeight(int height) { return std::max(0, height - 12 - 32 - 6); }

// The width has to hold the pane margins (12 and 8), the divider (1) and the slider column (184),
// 205 in all. A body of 700 by 600 gives min(550, 495) = 495.
int OgpFaceFlyout::exprPreviewSideInBody(const QSize& bodyMax) {
  return std::min(exprPreviewSideFromBodyHeight(bodyMax.height()),
                  bodyMax.width() - 12 - 8 - 1 - OgpExpressionEditSliders::kWidth);
}

OgpFaceFlyout::OgpFaceFlyout(QWidget* page, OgpProjectDetailController* controller, OgpFaceModel face,
                             QList<OgpFaceModel> candidates, std::optional<OgpReplacementWeights> weights,
                             QWidget* parent)
    : QFrame(parent),
      page_(page),
      controller_(controller),
      face_(std::move(face)),
      candidates_(std::move(candidates)),
      show_names_(ogpReadShowFileNames()) {
  setObjectName(QStringLiteral("ogpFaceFlyout"));
  // The donor already stored for this face, if there is one, becomes the starting selection.
  // Without a controller none is preselected.
  std::optional<qint64> source;
  if (controller_ && controller_->replacementSourceByTarget().contains(face_.id))
    source = controller_->replacementSourceByTarget().value(face_.id);
  // Must come before the widgets below, as the pills, the grid and the sliders read their first
  // values from state_.
  state_ = OgpFaceFlyoutState::fromStored(weights, source);

  setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the border and background on the flyout itself; a bare rule would pass
  // down to the child widgets.
  setStyleSheet(QStringLiteral("#ogpFaceFlyout{background:#1C1C1E;border:1px solid %1;border-radius:6px;}")
                    .arg(theme::white(0.12).name(QColor::HexArgb)));
  auto* frame = new QVBoxLayout(this);
  // The margin equals the border width, so the children don't paint over it.
  frame->setContentsMargins(kOgpFlyoutBorder, kOgpFlyoutBorder, kOgpFlyoutBorder, kOgpFlyoutBorder);
  frame->setSpacing(0);

  // Header.
  auto* header = new QWidget(this);
  header->setFixedHeight(kOgpFlyoutHeaderHeight);
  auto* top = new QHBoxLayout(header);
  top->setContentsMargins(12, 12, 12, 12);
  top->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("选择表情进行替换"), header);
  title->setFont(theme::font(16, 600));
  title->setStyleSheet(QStringLiteral("color:white;"));
  top->addWidget(title);
  if (!candidates_.isEmpty()) {
    top->addSpacing(28);
    auto* label = new QLabel(QStringLiteral("显示文件名"), header);
    label->setFont(theme::font(12));
    label->setStyleSheet(QStringLiteral("color:white;"));
    top->addWidget(label);
    top->addSpacing(6);
    names_switch_ = new SettingsDialogSwitch(header);
    names_switch_->setObjectName(QStringLiteral("ogpShowFileNamesSwitch"));
    names_switch_->setFixedSize(32, 16);  // the settings switch at 80 %
    // Set before the signal is connected, so showing the stored choice doesn't run
    // toggleFileNames().
    names_switch_->setChecked(show_names_);
    connect(names_switch_, &QAbstractButton::toggled, this, [this](bool on) { toggleFileNames(on); });
    top->addWidget(names_switch_);
  }
  top->addStretch(1);
  // Decided once, while the flyout is built; rebuild() doesn't add or remove this button.
  if (controller_ && controller_->hasReplacementForFace(face_.id)) {
    restore_ = makeStandardButton(QStringLiteral("还原"), header, 13);
    restore_->setObjectName(QStringLiteral("ogpFlyoutRestore"));
    restore_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    restore_->setFixedSize(80, 32);
    connect(restore_, &QPushButton::clicked, this, [this] { restoreFace(); });
    top->addWidget(restore_);
    top->addSpacing(8);
  }
  confirm_ = makeFilledButton(QStringLiteral("确定"), header, 13);
  confirm_->setObjectName(QStringLiteral("ogpFlyoutConfirm"));
  confirm_->setFixedSize(80, 32);
  connect(confirm_, &QPushButton::clicked, this, [this] { commitFlyout(); });
  top->addWidget(confirm_);
  frame->addWidget(header);

  // Body: left pane, divider, right column.
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  left_pane_ = new QWidget(body);
  auto* left = new QVBoxLayout(left_pane_);
  left->setContentsMargins(12, 0, 8, 12);
  left->setSpacing(0);
  expr_pills_ = new OgpFlyoutPillBar({QStringLiteral("替换表情"), QStringLiteral("编辑表情")},
                                     [this](int index) { setExpressionTab(index); }, state_.expressionTab(), {1},
                                     left_pane_);
  expr_pills_->setObjectName(QStringLiteral("ogpExpressionPills"));
  left->addWidget(expr_pills_);
  left->addSpacing(6);
  left_stack_ = new QStackedWidget(left_pane_);
  // Either the hint or the grid becomes page 0 of the stack. rebuild() relies on this when it
  // returns to index 0, so the edit page has to be added after it.
  if (candidates_.isEmpty()) {
    empty_hint_ = ogpDonorPickEmptyHint(left_stack_);
    left_stack_->addWidget(empty_hint_);
  } else {
    donor_grid_ = new OgpDonorPickGrid(candidates_, state_.values().sourceFaceId, show_names_,
                                       [this](const OgpFaceModel& c) { pick(c); }, left_stack_);
    left_stack_->addWidget(donor_grid_);
  }
  edit_page_ = new QWidget(left_stack_);
  new QVBoxLayout(edit_page_);
  edit_page_->layout()->setContentsMargins(0, 0, 0, 0);
  left_stack_->addWidget(edit_page_);
  left->addWidget(left_stack_, 1);
  row->addWidget(left_pane_, 1);
  row->addWidget(ogpFlyoutDivider(body));

  right_stack_ = new QStackedWidget(body);
  right_stack_->setFixedWidth(OgpExpressionEditSliders::kWidth);
  // Works on state_ through a pointer, so there is no second copy of the weights to keep in step.
  replace_controls_ = new OgpFaceReplaceControls(
      &state_, [this] { rebuild(); }, [this] { showOgpIdentityEnhanceSliderLockedHint(page_); }, right_stack_);
  right_stack_->addWidget(replace_controls_);
  OgpExpressionEditHandlers handlers;
  handlers.onControls = [this](const OgpExpressionControls& c) {
    state_.edit().controls = c;
    rebuild();
  };
  handlers.onSharpness = [this](double v) {
    state_.edit().faceSharpness = v;
    rebuild();
  };
  // Changes during a drag pass new values with an unchanged counter; only the end of a change
  // raises it. It must go up before rebuild(), which hands it to the preview.
  handlers.onChangeEnd = [this] {
    state_.raiseRefreshCounter();
    rebuild();
  };
  handlers.onLockedTap = [this] { showOgpExpressionModelLockedHint(page_); };
  expr_sliders_ = new OgpExpressionEditSliders(state_.values().controls, state_.values().faceSharpness,
                                               std::move(handlers), right_stack_);
  right_stack_->addWidget(expr_sliders_);
  row->addWidget(right_stack_);
  frame->addWidget(body, 1);
  // The result of the model check can arrive while the flyout is open, and the locks then have to
  // be worked out again.
  if (controller_) {
    connect(controller_, &OgpProjectDetailController::expressionModelChecked, this, [this] { rebuild(); });
  }
  // Has to stay last: rebuild() uses the pills, both control columns and the confirm button
  // without null checks.
  rebuild();
}

// As long as the check has no result, or there is no controller, this is false and the controls
// stay usable.
bool OgpFaceFlyout::expressionModelKeepsPixels() const {
  return controller_ && controller_->expressionModelKeepsPixels().value_or(false);
}

OgpFaceFlyout::~OgpFaceFlyout() = default;

void OgpFaceFlyout::setFusionTab(int index) {
  state_.setFusionTab(index);
  rebuild();
}

void OgpFaceFlyout::setExpressionTab(int index) {
  state_.setExpressionTab(index);
  // Warmed before rebuild(), which creates the preview widget.
  if (index == kOgpFlyoutEditTab && controller_) controller_->warmExpressionEditPreview(face_);
  rebuild();
}

// Only records the donor and warms it; the mark in the grid moves when rebuild() passes the new id
// on.
void OgpFaceFlyout::pick(const OgpFaceModel& candidate) {
  state_.edit().sourceFaceId = candidate.id;
  if (controller_) controller_->warmSmartReplaceDonorFace(candidate);
  rebuild();
}

void OgpFaceFlyout::toggleFileNames(bool show) {
  // Nothing is written or rebuilt when the setting is already as asked.
  if (show == show_names_) return;
  show_names_ = show;
  if (isAppStorageOpen())
    appStorage().write(QLatin1String(storage_keys::kOgpReplacementShowSelfFaceFileNames), show);
  if (donor_grid_) donor_grid_->setShowFileNames(show);
  rebuild();
}

// Can run any number of times, since every call derives the widgets from state_ afresh. Anything
// that changes the state or the model lock has to end here.
void OgpFaceFlyout::rebuild() {
  const bool editing = state_.expressionTab() == kOgpFlyoutEditTab;
  const int bodyHeight = kMaxHeight - 2 * kOgpFlyoutBorder - kOgpFlyoutHeaderHeight;
  // The fixed height loses 2 for the borders, 56 for the header and 50 inside the pane, so the
  // preview side is kMaxHeight - 108.
  const int side = exprPreviewSideFromBodyHeight(bodyHeight);
  // Comes before the move below, which needs the new width() and height().
  setFixedSize(editing ? kEditViewWidth : kDonorViewWidth, kMaxHeight);
  // The wider editor stays inside the window's shown part.
  if (QWidget* host = parentWidget()) {
    const QRect area = host->isWindow() ? ogpFlyoutVisibleArea(host) : host->rect();
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1000 wide, a
    // flyout of 700 at x = 400 moves to 300. The inner max keeps the upper bound from dropping
    // below the lower one, which std::clamp does not allow; a flyout larger than the area lines up
    // with its left or top edge.
    move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - width())),
         std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
  }
  expr_pills_->setSelected(state_.expressionTab());
  // What the engine found of the installed expression model: controls it
  // cannot act on are disabled, with the reason beside them.
  const bool keepsPixels = expressionModelKeepsPixels();
  // Runs on both tabs, so the sliders already have the right lock when the editor opens.
  expr_sliders_->setLocked(keepsPixels, ogpExpressionModelKeepsPixelsText());
  replace_controls_->setModelLock(keepsPixels ? ogpReplaceWeightsLockedText() : QString(),
                                  [this] { showOgpExpressionModelLockedHint(page_); });
  if (editing) {
    // The preview lives only while the editor shows; a new one fetches at once.
    if (!expr_preview_) {
      // Starts from the current values and counter, so it needs no setParameters() call in this
      // pass.
      expr_preview_ = new OgpExpressionEditPreview(face_, controller_, state_.values().controls,
                                                   state_.values().faceSharpness, state_.refreshCounter(), edit_page_);
      expr_preview_->setFixedSize(side, side);
      edit_page_->layout()->addWidget(expr_preview_);
      // The stretch takes the spare height and keeps the square preview at the top.
      static_cast<QVBoxLayout*>(edit_page_->layout())->addStretch(1);
    } else {
      expr_preview_->setParameters(state_.values().controls, state_.values().faceSharpness, state_.refreshCounter());
    }
    // The same 12 and 8 as the pane's side margins, leaving exactly the preview's side between
    // them.
    left_pane_->setFixedWidth(12 + side + 8);
    left_stack_->setCurrentWidget(edit_page_);
    right_stack_->setCurrentWidget(expr_sliders_);
    expr_sliders_->setValues(state_.values().controls, state_.values().faceSharpness);
  } else {
    // Deleting the widget takes its own item out of the layout, but the stretch stays. The loop
    // removes it, otherwise each visit to the editor would leave one more behind. The pointer must
    // be cleared so that the next visit creates a new preview.
    if (expr_preview_) {
      delete expr_preview_;
      expr_preview_ = nullptr;
      while (QLayoutItem* item = edit_page_->layout()->takeAt(0)) delete item;
    }
    // Undoes the fixed width set for the editor, so the grid can fill the wider space again.
    left_pane_->setMinimumWidth(0);
    left_pane_->setMaximumWidth(QWIDGETSIZE_MAX);
    left_stack_->setCurrentIndex(0);
    right_stack_->setCurrentWidget(replace_controls_);
    replace_controls_->refresh();
    if (donor_grid_) donor_grid_->setSelectedSourceFaceId(state_.values().sourceFaceId);
  }
  // A model that keeps the pixels blocks confirming only in the editor; on the donor tab a
  // replacement can still be confirmed.
  confirm_->setEnabled(state_.canConfirm() && !committing_ && !(editing && keepsPixels));
}

QFuture<void> OgpFaceFlyout::commitFlyout() {
  // Repeats the button's basic conditions for direct callers; a refused commit returns a future
  // that is already finished.
  if (!state_.canConfirm() || committing_) return QtFuture::makeReadyFuture();
  return runCommit();
}

void OgpFaceFlyout::restoreFace() {
  // Everything needed later is copied first, because closing may destroy the flyout and its
  // members. The two guarded pointers turn null if the page or the controller goes away, and the
  // restore is then skipped.
  const QPointer<QWidget> page = page_;
  const QPointer<OgpProjectDetailController> controller = controller_;
  const OgpFaceModel face = face_;
  close();  // the working state goes with the flyout
  if (page && controller) ogpConfirmRestoreFace(page, controller, face);
}

}  // namespace zv::ogp

#include "moc_ogp_face_flyout.cpp"
