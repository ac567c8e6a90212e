/*
 * Lets the user set the options of one run and hands them over when the run starts. All values
 * live in config_.state: each control's handler writes its field there and calls refresh(), which
 * pushes the whole state back into the controls and decides which sliders are locked. start()
 * copies the options out, closes the dialog and then calls onStart. The free functions at the end
 * build the config from a controller, open the dialog in a framed route and, if the model is still
 * untested, trigger a check that can lock controls later.
 */
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_defaults.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/slider/slider_builders.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_base_grid.h"
#include "page/optimal_group_photo/dialogs/ogp_base_image_preview_dialog.h"
#include "page/optimal_group_photo/flyout/ogp_slider_lock_reason.h"

namespace zv::ogp {

namespace {

// Serves twice, as the frame's maximum width and as the content's minimum width, so a change here
// moves both limits together.
constexpr int kAutoBestMaxWidth = 440;
constexpr int kAutoBestMaxHeight = 640;

// A check box's row: a click anywhere on it toggles the box.
class AutoBestCheckRow : public QWidget {
 public:
  // The row keeps a plain pointer to the box; checkRow() puts the box into the row's layout, which
  // makes it a child that lives as long as the row.
  AutoBestCheckRow(QCheckBox* box, QWidget* parent = nullptr) : QWidget(parent), box_(box) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // toggle() also works on a disabled box, so the isEnabled() test is what keeps a locked box
    // from changing through its row. A release outside the row is dropped, so dragging away
    // cancels the click.
    if (event->button() == Qt::LeftButton && box_->isEnabled() && rect().contains(event->position().toPoint()))
      box_->toggle();
  }

 private:
  QCheckBox* box_;
};

// Values are stored as fractions and shown as whole percents without a sign: 0.2 becomes "20".
QString autoBestPercentText(double v) { return QString::number(qRound(v * 100)); }

const QString& autoBestModelLockText() {
  static const QString text =
      QStringLiteral("当前安装的表情模型无法改变表情：人脸一致性增强、表情跟随、眼部增强、唇部增强不会改变照片");
  return text;
}

const QString& autoBestIdentityLockText() {
  static const QString text = QStringLiteral("关闭人脸一致性增强时才可调节");
  return text;
}

// The inverse of autoBestPercentText: "35" gives 0.35. Text that is not a plain number, such as
// "35%", gives nullopt. No range is applied here, so "150" comes out as 1.5 and is left to the
// slider to limit.
std::optional<double> autoBestTypedPercent(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return v / 100;
}

}  // namespace

// Builds every control first and calls refresh() last, because refresh() uses identity_,
// auto_edit_ and slider_reason_ without null checks. The controls get their values there, not
// while they are built.
OgpAutoBestDialog::OgpAutoBestDialog(OgpAutoBestDialogConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("ogpAutoBestDialog"));
  // As wide as the dialog may be: the grid's four columns need the room.
  setMinimumWidth(kAutoBestMaxWidth);
  const OgpAutoBestDialogState& s = config_.state;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 12, 20, 20);
  column->setSpacing(12);
  auto* description = new QLabel(ogpAutoBestDescription(s.presetGiven));
  description->setObjectName(QStringLiteral("ogpAutoBestDescription"));
  description->setWordWrap(true);
  description->setFont(theme::font(13));
  description->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);background:transparent;"));
  column->addWidget(description);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ogpAutoBestOptions"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With the bar permanently shown, the options keep the same width when the base grid appears or
  // goes, so the tiles, which are sized from that width, are not resized by it.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(s.presetGiven ? 425 : 465);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea{background:#1C1C1E;border-radius:8px;}"
      "QScrollBar:vertical{width:6px;background:transparent;margin:4px 0;}"
      "QScrollBar::handle:vertical{background:rgba(255,255,255,0.28);border-radius:3px;min-height:24px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
  auto* panel = new QWidget;
  panel->setStyleSheet(QStringLiteral("background:#1C1C1E;"));
  auto* options = new QVBoxLayout(panel);
  options->setContentsMargins(14, 12, 14, 12);
  options->setSpacing(12);

  // With a preset there is no base to choose: auto_select_, base_section_ and grid_ stay null, and
  // refresh() and callers of the accessors must allow for that.
  if (!s.presetGiven) {
    auto_select_ = new QCheckBox(QStringLiteral("自动选择瑕疵最少底图"));
    auto_select_->setObjectName(QStringLiteral("ogpAutoSelectBase"));
    // Goes through setAutoSelectBase() instead of writing the field, because switching off must
    // also reset the manual base.
    options->addWidget(checkRow(auto_select_, {}, [this](bool on) { config_.state.setAutoSelectBase(on); }));
    base_section_ = new QWidget;
    auto* base = new QVBoxLayout(base_section_);
    base->setContentsMargins(0, 0, 0, 0);
    base->setSpacing(8);
    auto* caption = new QLabel(QStringLiteral("指定底图"));
    caption->setFont(theme::font(12));
    caption->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
    base->addWidget(caption);
    // The grid's callbacks hold a guarded pointer, so one that runs after the dialog is gone does
    // nothing.
    QPointer<OgpAutoBestDialog> self(this);
    grid_ = new OgpAutoBestBaseGrid(
        config_.projectFolder, s.images,
        [self](qint64 id) {
          if (!self) return;
          self->config_.state.manualBaseId = id;
          self->refresh();
        },
        [self](const OgpImageModel& image) {
          if (self && self->config_.onPreview) self->config_.onPreview(image);
        });
    base->addWidget(grid_);
    options->addWidget(base_section_);
  }

  // The order of the addSlider() calls is a contract: refresh() finds values by position, and
  // slider(int) and the object names use the same index. The name is made before the append, so
  // the first slider ends in 0.
  const auto addSlider = [this, options](CustomSliderConfig c) {
    auto* slider = new CustomSlider(c);
    slider->setObjectName(QStringLiteral("ogpAutoBestSlider%1").arg(sliders_.size()));
    sliders_ << slider;
    options->addWidget(slider);
  };
  // This slider works on the raw factor, not on percent: 2.3 is shown as "2.3" and a typed "2"
  // means 2.0.
  CustomSliderConfig range;
  range.label = QStringLiteral("替换范围");
  range.help = sliderHelpIcon(QStringLiteral("调整贴回原图时的区域大小。\n数值越小贴回范围越紧；越大颈肩过渡更自然。"));
  range.min = 1.5;
  range.max = 2.8;
  range.defaultValue = 2.3;
  range.formatValue = [](double v) { return QString::number(v, 'f', 1); };
  range.parseValue = [](const QString& t) -> std::optional<double> {
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
  };
  range.onChanged = [this](double v) {
    // runOptions() applies the same clamp again, so the state and the run agree on the limits.
    config_.state.replaceRange = ogpClampCropScale(v);
    refresh();
  };
  addSlider(range);

  // Minimum, maximum and default stay those of CustomSliderConfig. Only the text is in percent;
  // the handlers receive fractions.
  const auto percentSlider = [](const QString& label, const QString& help) {
    CustomSliderConfig c;
    c.label = label;
    c.help = sliderHelpIcon(help);
    c.formatValue = autoBestPercentText;
    c.parseValue = autoBestTypedPercent;
    return c;
  };
  CustomSliderConfig sharp = percentSlider(
      QStringLiteral("人脸清晰度"),
      QStringLiteral("控制替换后人脸的锐化强度。\n\n数值为 0 时不做额外锐化；\n适当提高可让五官更清晰，过高可能在脸缘出现晕圈。"));
  // Sharpness is never locked, so its handler is set once here, unlike those of the three
  // expression sliders.
  sharp.onChanged = [this](double v) {
    config_.state.faceSharpness = v;
    refresh();
  };
  addSlider(sharp);

  identity_ = new QCheckBox(QStringLiteral("人脸一致性增强"));
  identity_->setObjectName(QStringLiteral("ogpIdentityEnhance"));
  options->addWidget(checkRow(identity_,
                              QStringLiteral("智能替换时生效。\n开启后表情、眼唇增强不可用；让人脸轮廓与肤色更接近被选择的人脸。"),
                              [this](bool on) { config_.state.identityEnhance = on; }));

  // This slider and the next two get no onChanged here: refresh() installs either a writing
  // handler or a tap that explains the lock, depending on the state.
  addSlider(percentSlider(QStringLiteral("表情跟随"),
                          QStringLiteral("控制替换后脸上的表情保留多少。\n\n数值越低，越接近现在这张照片本身的表情；\n数值越高，会更多借用你选中的表情。\n\n如果你想让笑容、神态更明显，可以适当调高。")));
  addSlider(percentSlider(QStringLiteral("眼部增强"),
                          QStringLiteral("控制眼睛部分修正的力度。\n\n数值越高，越会帮你把眼睛状态往选中表情那边拉，\n比较适合闭眼、眯眼不自然，或者想让眼神更精神的时候。")));
  addSlider(percentSlider(QStringLiteral("唇部增强"),
                          QStringLiteral("控制嘴巴部分修正的力度。\n\n数值越高，嘴型和嘴角表情会更明显参考目标表情，\n适合想让微笑更自然，或者嘴巴状态更统一的时候。")));

  // Starts without a text; refresh() fills it and shows or hides it with the lock.
  slider_reason_ = ogpSliderLockReasonLabel(panel);
  slider_reason_->setObjectName(QStringLiteral("ogpAutoBestSliderLockReason"));
  options->addWidget(slider_reason_);

  auto_edit_ = new QCheckBox(QStringLiteral("允许自动编辑人脸"));
  auto_edit_->setObjectName(QStringLiteral("ogpAllowAutoFaceEdit"));
  options->addWidget(checkRow(auto_edit_,
                              QStringLiteral("其他照片里没有更合适的人脸时，自动扶正头姿；\n若闭眼则调整眨眼把眼睛睁开。"),
                              [this](bool on) { config_.state.allowAutoFaceEdit = on; }));
  auto_edit_reason_ = ogpSliderLockReasonLabel(panel);
  auto_edit_reason_->setObjectName(QStringLiteral("ogpAutoEditLockReason"));
  auto_edit_reason_->setText(QStringLiteral("当前安装的表情模型无法自动编辑人脸：没有更合适的人脸时，不会扶正头姿或把眼睛睁开"));
  options->addWidget(auto_edit_reason_);
  // Must come after both boxes and auto_edit_reason_ exist, since it uses them unchecked, and
  // before the final refresh(), which shows the values it may have cleared.
  applyModelLock();
  options->addStretch(1);
  // The scroll area takes ownership of the panel. The panel's layout has to be in place before
  // this call for the panel to show.
  scroll->setWidget(panel);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  cancel_ = makeStandardButton(QStringLiteral("取消"));
  cancel_->setObjectName(QStringLiteral("ogpAutoBestCancel"));
  start_ = makeFilledButton(QStringLiteral("开始合成"));
  start_->setObjectName(QStringLiteral("ogpAutoBestStart"));
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(start_, 1);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (config_.close) config_.close();
  });
  connect(start_, &QPushButton::clicked, this, &OgpAutoBestDialog::start);
  // First fill of all controls from the state, which also installs the handlers or locks of the
  // expression sliders.
  refresh();
}

// Styles the box, places it with an optional help icon in a clickable row and wires it to the
// state. The row has no parent until the caller adds it to a layout.
QWidget* OgpAutoBestDialog::checkRow(QCheckBox* box, const QString& help, std::function<void(bool)> onToggle) {
  auto* row = new AutoBestCheckRow(box);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  box->setFont(theme::font(13));
  box->setStyleSheet(QStringLiteral(
      "QCheckBox{color:white;background:transparent;spacing:8px;}"
      "QCheckBox::indicator{width:14px;height:14px;border:1px solid rgba(255,255,255,0.55);border-radius:3px;"
      "background:transparent;}"
      "QCheckBox::indicator:checked{background:#00E64B;border-color:#00E64B;}"));
  line->addWidget(box);
  if (!help.isEmpty()) line->addWidget(sliderHelpIcon(help));
  line->addStretch(1);
  // Listens to toggled, not clicked, because the row changes the box through toggle(), which emits
  // no clicked. The state is written before refresh(), which would otherwise set the box back to
  // the old value.
  connect(box, &QCheckBox::toggled, this, [this, onToggle = std::move(onToggle)](bool on) {
    onToggle(on);
    refresh();
  });
  return row;
}

// Changes the state and the enabled flags but not the check marks, so a refresh() has to follow.
// There is no branch that enables the boxes again.
void OgpAutoBestDialog::applyModelLock() {
  if (config_.expressionModelKeepsPixels) {
    // Neither is stored as on while it cannot act.
    config_.state.identityEnhance = false;
    config_.state.allowAutoFaceEdit = false;
    // Clearing identityEnhance does not free the expression sliders, because refresh() tests the
    // model flag as well.
    identity_->setEnabled(false);
    auto_edit_->setEnabled(false);
  }
  // Outside the branch on purpose: it also hides the label when the model can act.
  auto_edit_reason_->setVisible(config_.expressionModelKeepsPixels);
}

void OgpAutoBestDialog::setExpressionModelKeepsPixels(bool keepsPixels) {
  // Passes only for the change from false to true. A repeated true, or a false at any time,
  // returns here without touching the controls.
  if (config_.expressionModelKeepsPixels == keepsPixels || !keepsPixels) return;
  config_.expressionModelKeepsPixels = true;
  applyModelLock();
  refresh();
}

// Copies the state into every control, whichever value changed. Handlers rely on it, so a new
// field needs its line here too.
void OgpAutoBestDialog::refresh() {
  OgpAutoBestDialogState& s = config_.state;
  // Without the blockers, setChecked() would emit toggled whenever the mark differs and re-enter
  // refresh() through the handler from checkRow().
  const QSignalBlocker b1(identity_), b2(auto_edit_);
  identity_->setChecked(s.identityEnhance);
  auto_edit_->setChecked(s.allowAutoFaceEdit);
  if (auto_select_) {
    const QSignalBlocker b3(auto_select_);
    auto_select_->setChecked(s.autoSelectBase);
  }
  if (base_section_) base_section_->setVisible(s.baseGridShown());
  // Done even while the grid is hidden, so the right tile is framed as soon as it appears.
  if (grid_) grid_->setChosenId(s.manualBaseId);
  // Same order as the addSlider() calls. A further slider needs an entry here, or the loop reads
  // past the end of the array.
  const double values[] = {s.replaceRange, s.faceSharpness, s.expressionFollow, s.eyeEnhance, s.lipEnhance};
  for (int i = 0; i < sliders_.size(); ++i) {
    // Starts from the slider's present config, so label, help, limits and text functions carry
    // over and only the value and the handlers change.
    CustomSliderConfig c = sliders_[i]->config();
    c.value = values[i];
    // Sliders 0 and 1 cannot be locked and keep the handlers set in the constructor.
    if (i >= 2) {
      // Points into config_.state, which lives as long as the dialog and its child sliders. For i
      // == 3 it is eyeEnhance.
      double* field = i == 2 ? &s.expressionFollow : i == 3 ? &s.eyeEnhance : &s.lipEnhance;
      if (s.identityEnhance || config_.expressionModelKeepsPixels) {
        // Locked: the value stays and a tap says why.
        c.onChanged = {};
        QPointer<OgpAutoBestDialog> self(this);
        // The model's reason goes first, because with such a model switching the identity box off
        // would not free the sliders.
        const QString reason = config_.expressionModelKeepsPixels ? autoBestModelLockText() : autoBestIdentityLockText();
        c.onDisabledTap = [self, reason] {
          if (!self) return;
          InfoBarOptions bar;
          bar.title = QStringLiteral("提示");
          bar.content = reason;
          bar.severity = InfoBarSeverity::information;
          bar.context = QPointer<QWidget>(self.data());
          ViewUtil::showInfoBar(bar);
        };
      } else {
        // The copied config may still carry the lock's tap handler, so it is cleared when the
        // slider is free.
        c.onDisabledTap = {};
        c.onChanged = [this, field](double v) {
          *field = v;
          refresh();
        };
      }
    }
    sliders_[i]->setConfig(c);
  }
  // The reason stands beside the locked sliders, not only behind a tap.
  const bool locked = s.identityEnhance || config_.expressionModelKeepsPixels;
  // Uses the same two flags as the slider loop, so the label and the locks cannot disagree; an
  // unlocked state leaves it empty and hidden.
  slider_reason_->setText(config_.expressionModelKeepsPixels ? autoBestModelLockText()
                          : s.identityEnhance                ? autoBestIdentityLockText()
                                                             : QString());
  slider_reason_->setVisible(locked);
}

void OgpAutoBestDialog::start() {
  // Both locals are copies, not references into config_, because they are needed after the close
  // below.
  const OgpAutoBestOptions options = config_.state.runOptions();
  const auto onStart = config_.onStart;
  // Closing deletes this dialog: nothing of it is touched afterwards.
  if (config_.close) config_.close();
  if (onStart) onStart(options);
}

DialogRoute* showOgpAutoBestDialog(QWidget* context, OgpAutoBestDialogConfig config) {
  // Nothing is shown without a parent widget or without images; callers must accept a null route.
  if (!context || config.state.images.isEmpty()) return nullptr;
  QPointer<QWidget> owner(context);
  // A caller's own preview handler is kept. The default opens the large preview over the same
  // context and does nothing once that widget is gone.
  if (!config.onPreview) {
    config.onPreview = [owner](const OgpImageModel& image) {
      if (owner) showOgpBaseImagePreviewDialog(owner, image);
    };
  }
  CommonDialogConfig frame;
  frame.title = QStringLiteral("一键合成最佳合照");
  frame.maxWidth = kAutoBestMaxWidth;
  frame.maxHeight = kAutoBestMaxHeight;
  return showFramedDialogOf<OgpAutoBestDialog>(context, frame, std::move(config));
}

DialogRoute* ogpShowAutoBestOneClickDialog(QWidget* context, OgpProjectDetailController* controller,
                                           OgpAutoBestGroupRun* run, std::optional<OgpImageModel> presetManualBase,
                                           std::function<void(QFuture<void>)> onRunStarted) {
  // Returns null without a controller or photos. A null run is not refused: the dialog opens, and
  // its start then closes it without running anything.
  if (!controller) return nullptr;
  std::optional<OgpAutoBestDialogState> state =
      OgpAutoBestDialogState::opening(controller->images(), controller->selectedImage(), presetManualBase);
  if (!state) return nullptr;
  OgpAutoBestDialogConfig config;
  config.state = std::move(*state);
  config.projectFolder = controller->project().path;
  // An empty result means the model has not been tried yet; the dialog then opens unlocked and may
  // be locked later.
  config.expressionModelKeepsPixels = controller->expressionModelKeepsPixels().value_or(false);
  QPointer<OgpAutoBestGroupRun> r(run);
  // Called after the dialog has closed, so it captures its own copies. If the run object has been
  // deleted meanwhile, neither it nor onRunStarted is called.
  config.onStart = [r, onRunStarted](const OgpAutoBestOptions& options) {
    if (!r) return;
    QFuture<void> running = r->runAutoBestGroup(options);
    if (onRunStarted) onRunStarted(running);
  };
  const bool modelKnown = controller->expressionModelKeepsPixels().has_value();
  DialogRoute* route = showOgpAutoBestDialog(context, std::move(config));
  if (!route || modelKnown) return route;
  // Untried, the model is tried on a face now, so the locks and their reason
  // stand before 开始合成 rather than after it.
  QPointer<OgpAutoBestDialog> dialog = route->findChild<OgpAutoBestDialog*>();
  QPointer<OgpProjectDetailController> c(controller);
  if (!dialog) return route;
  // The dialog is the context object, so the connection ends with it. The result is read again
  // from the controller, as it may still be empty when the signal arrives.
  QObject::connect(controller, &OgpProjectDetailController::expressionModelChecked, dialog, [dialog, c] {
    if (dialog && c && c->expressionModelKeepsPixels()) dialog->setExpressionModelKeepsPixels(*c->expressionModelKeepsPixels());
  });
  // One face is enough for the check, so the loops return after the first one that has leftEyeX.
  // The signal is connected before this call, so an early answer is not missed.
  for (const QList<OgpFaceModel>& faces : controller->faceCache()) {
    for (const OgpFaceModel& face : faces) {
      if (!face.leftEyeX) continue;
      controller->warmSmartReplaceTargetFace(face);
      return route;
    }
  }
  // Reached when no cached face qualifies: no check is started here and the dialog stays unlocked.
  return route;
}

}  // namespace zv::ogp

#include "moc_ogp_auto_best_dialog.cpp"
