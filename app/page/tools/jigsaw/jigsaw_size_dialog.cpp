/*
 * Edits the output size through a form object and writes the accepted result to the controller.
 * Typing and lock clicks change the form first, and refresh() then copies the form's state back
 * into the boxes and the lock icon, so the widgets hold no state of their own. Saving asks the
 * form for a valid result, stores its optional parts, passes on the final size and closes. The
 * free function at the end wraps this body in a framed dialog.
 */
#include "page/tools/jigsaw/jigsaw_size_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/tools/jigsaw/jigsaw_icons.h"
#include "page/tools/tool_settings_widgets.h"

namespace zv::jigsaw {

namespace {

// Takes up to six digits, so 999999 is the largest entry. Empty text passes the validator too and
// is left to the form to judge.
QLineEdit* sizeBox(const QString& suffix, const QString& name, QWidget* parent) {
  QLineEdit* box = toolLineEdit(QString(), parent);
  box->setObjectName(name);
  box->setFixedHeight(40);
  box->setMaxLength(6);
  box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
  auto* label = new QLabel(suffix, box);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); font-size: 13px; background: transparent;"));
  // The label lies on top of the edit box, so clicks on it must fall through to the box.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Keeps typed digits from running under the label at the right edge.
  box->setTextMargins(0, 0, 24, 0);
  auto* inside = rowLayout(box, {0, 0, 10, 0});
  inside->addStretch(1);
  inside->addWidget(label);
  return box;
}

}  // namespace

JigsawSizeInputs jigsawSizeInputs(const JigsawToolController& c) {
  JigsawSizeInputs in;
  in.longImage = c.jigsawType == 1;
  in.vertical = c.longImageType == 1;
  in.svgTemplate = c.selectedTemplate && c.selectedTemplate->type == TemplateType::Svg;
  // Padded below with unknown sizes up to the photo count: three photos with two held sizes give a
  // third, empty entry.
  in.sizes = c.heldPhotoSizes();
  while (in.sizes.size() < c.photos.size()) in.sizes.append(std::nullopt);
  in.borderWidth = c.borderWidth;
  in.spacing = c.spacing;
  return in;
}

JigsawSizeDialogBody::JigsawSizeDialogBody(JigsawToolController* controller, std::function<void()> close,
                                           QWidget* parent)
    : QWidget(parent),
      c_(controller),
      close_(std::move(close)),
      form_(jigsawSizeInputs(*controller), controller->jigsawWidth, controller->jigsawHeight) {
  // The form was filled from the controller just above, so the controller must not be null here,
  // and its later changes do not reach the open form.
  setObjectName(QStringLiteral("jigsawSizeDialog"));
  auto* column = columnLayout(this, {30, 20, 30, 20}, 0);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  width_ = sizeBox(QStringLiteral("宽"), QStringLiteral("jigsawSizeWidth"), this);
  height_ = sizeBox(QStringLiteral("高"), QStringLiteral("jigsawSizeHeight"), this);
  lock_ = new QPushButton(this);
  lock_->setObjectName(QStringLiteral("jigsawSizeLock"));
  lock_->setFixedSize(36, 36);
  lock_->setCursor(Qt::PointingHandCursor);
  row->addWidget(width_, 1);
  row->addWidget(lock_);
  row->addWidget(height_, 1);
  column->addLayout(row);
  column->addSpacing(20);
  save_ = toolFilledButton(QStringLiteral("保存"), this);
  save_->setObjectName(QStringLiteral("jigsawSizeSave"));
  save_->setFixedHeight(34);
  column->addWidget(save_);
  // textEdited fires for the user's typing but not for setText(), so refresh() can fill the boxes
  // without feeding its own text back into the form.
  connect(width_, &QLineEdit::textEdited, this, [this](const QString& t) {
    form_.editWidth(t);
    refresh();
  });
  connect(height_, &QLineEdit::textEdited, this, [this](const QString& t) {
    form_.editHeight(t);
    refresh();
  });
  connect(lock_, &QPushButton::clicked, this, [this] {
    if (const auto warning = form_.toggleLock()) show(*warning, false);
    refresh();
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    const auto saved = form_.save();
    // Without a valid size the dialog stays open and the controller is left untouched.
    if (!saved) {
      show(QStringLiteral("请输入有效尺寸"), true);
      return;
    }
    refresh();
    if (!c_) return;
    // Only the parts the form returned are overwritten, and they are stored first so that
    // updateJigsawSize() runs with them in place.
    if (saved->longImageWidth) c_->longImageWidth = *saved->longImageWidth;
    if (saved->longImageHeight) c_->longImageHeight = *saved->longImageHeight;
    if (saved->templateWidth) c_->templateWidth = *saved->templateWidth;
    if (saved->templateHeight) c_->templateHeight = *saved->templateHeight;
    c_->updateJigsawSize(saved->width, saved->height);
    if (close_) close_();
  });
  refresh();
}

// This name hides QWidget::show() for calls made through this class.
void JigsawSizeDialogBody::show(const QString& text, bool error) {
  InfoBarOptions bar;
  bar.title = text;
  bar.severity = error ? InfoBarSeverity::error : InfoBarSeverity::warning;
  bar.context = QPointer<QWidget>(this);
  ViewUtil::showInfoBar(bar);
}

void JigsawSizeDialogBody::refresh() {
  // setText() moves the cursor to the end, so a box whose text already matches is left alone while
  // the user types in it.
  if (width_->text() != form_.widthText) width_->setText(form_.widthText);
  if (height_->text() != form_.heightText) height_->setText(form_.heightText);
  QColor white(Qt::white);
  // A fixed lock is only dimmed, not disabled, so a click still reaches toggleLock() and can bring
  // up its warning.
  white.setAlphaF(form_.lockFixed() ? 0.3f : 1.0f);
  lock_->setIcon(jigsawIcon(form_.ratioLocked ? JigsawGlyph::lockClosed : JigsawGlyph::lockOpen, white, 16));
  lock_->setIconSize(QSize(16, 16));
  lock_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
}

// The builder writes the route through a reference to a local variable, so it has to run before
// showMyDialog() returns.
DialogRoute* showJigsawSizeDialog(QWidget* context, JigsawToolController* controller) {
  DialogRoute* opened = nullptr;
  showMyDialog(context, [&opened, controller](DialogRoute* route) -> QWidget* {
    opened = route;
    QPointer<DialogRoute> r(route);
    auto close = [r] {
      // The route may be gone or already popped by the time this is called.
      if (r && !r->isPopped()) r->pop();
    };
    CommonDialogConfig frame;
    frame.title = QStringLiteral("尺寸设置");
    frame.maxWidth = 460;
    frame.maxHeight = 240;
    frame.headerColor = QColor(0x27, 0x27, 0x29);
    frame.draggable = true;
    frame.headerCloseButton = false;  // closed by its own Save
    return new CommonDialog(frame, new JigsawSizeDialogBody(controller, close, route), route);
  });
  return opened;
}

}  // namespace zv::jigsaw

#include "moc_jigsaw_size_dialog.cpp"
