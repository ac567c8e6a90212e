/*
 * Builds the pick page's top bar and the two flyouts opened from it, the list options panel and
 * the share menu. Filter, condition, list and size changes go to the controller, and the widgets
 * take their state back from it in refresh(), which runs at the end of construction and on the
 * controller's changed signal. The bar and the panel each hold a refreshing_ flag while writing to
 * their widgets, so that an update from the controller is not sent back as a user's change. The
 * size slider stands outside the row layout and is placed by resizeEvent().
 */
#include "page/pick_photo/pick_photo_title_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "constants/theme.h"
#include "controller/pick_photo/pick_photo_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/after_menu_closes.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/project_pane/pick_list_flyout_rows.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/pick_photo/pick_title_bar_actions.h"
#include "page/pick_photo/share/pick_share_dialogs.h"
#include "page/pick_photo/share/share_glyph_button.h"
#include "service/pick_server/server.h"

namespace zv {

namespace {

// Used twice: the constructor fixes the slider to this width and resizeEvent() centres it by the
// same number.
constexpr int kPickSliderWidth = 132;
// The list options and the share menu open over black at 22 %, darker
// than other flyouts.
constexpr int kPickTitleBarBarrierAlpha = 56;

QFrame* pickBarSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedSize(1, 18);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.15);"));
  return line;
}

// The list options as a panel of three rows.
class PickListDisplayFlyoutBody : public QWidget {
 public:
  // Stays a separate popup window even when a parent is given, since Qt::Popup is a window type.
  // The controller is held by plain pointer and read on every refresh, so it has to outlive the
  // panel. All five controls must exist before the closing refresh(), which writes to each of
  // them.
  PickListDisplayFlyoutBody(PickPhotoController* controller, QWidget* parent)
      : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), controller_(controller) {
    setObjectName(QStringLiteral("pickListDisplayFlyout"));
    // A QWidget subclass without its own paintEvent() shows a style sheet background only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#pickListDisplayFlyout{background:#2A2A2D;border:1px solid #3B3B3B;border-radius:8px;}"));
    setFixedWidth(280);
    auto* column = columnLayout(this, {14, 14, 14, 14}, 10);
    // Made in their current state: only later changes animate.
    const int layout = controller_->pickListLayout(), fit = controller_->pickThumbFit();
    // Layout 0 is masonry and 1 is squares, while fit 1 is the whole picture and 0 fills the cell,
    // so the second pair runs from 1 to 0. Each button sends a fixed value instead of toggling, so
    // pressing the selected one asks for the value already set.
    masonry_ = pickListSegBtn(QStringLiteral("瀑布流"), {}, layout == 0, [this] { controller_->setPickListLayout(0); });
    square_ = pickListSegBtn(QStringLiteral("方格"), {}, layout == 1, [this] { controller_->setPickListLayout(1); });
    whole_ = pickListSegBtn(QStringLiteral("完整"), {}, fit == 1, [this] { controller_->setPickThumbFit(1); });
    fill_ = pickListSegBtn(QStringLiteral("铺满"), {}, fit == 0, [this] { controller_->setPickThumbFit(0); });
    column->addWidget(pickListFlyoutRow(pickListSegmentBar({masonry_, square_}), QStringLiteral("布局"), this));
    column->addWidget(pickListFlyoutRow(pickListSegmentBar({whole_, fill_}), QStringLiteral("缩略图"), this));
    auto* infoRow = new QHBoxLayout;
    auto* infoLabel = new QLabel(QStringLiteral("ⓘ 照片信息"), this);
    infoLabel->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);"));
    infoRow->addWidget(infoLabel);
    infoRow->addStretch();
    info_ = new SettingsDialogSwitch(this);
    info_->setObjectName(QStringLiteral("pickShowPhotoInfoSwitch"));
    // toggled also fires when refresh() calls setChecked(), so the flag is needed to keep a mere
    // display update from writing to the controller.
    connect(info_, &QAbstractButton::toggled, this, [this](bool on) {
      if (!refreshing_) controller_->setPickShowPhotoInfo(on ? 1 : 0);
    });
    infoRow->addWidget(info_);
    column->addLayout(infoRow);
    connect(controller_, &PickPhotoController::changed, this, [this] { refresh(); });
    refresh();
  }

 private:
  // Reads both settings afresh and marks one button in each pair. A value other than 0 or 1 leaves
  // both buttons of that pair unselected. The switch counts any value above 0 as on, though it
  // writes back just 0 or 1.
  void refresh() {
    refreshing_ = true;
    masonry_->setSelected(controller_->pickListLayout() == 0);
    square_->setSelected(controller_->pickListLayout() == 1);
    whole_->setSelected(controller_->pickThumbFit() == 1);
    fill_->setSelected(controller_->pickThumbFit() == 0);
    info_->setChecked(controller_->pickShowPhotoInfo() > 0);
    refreshing_ = false;
  }

  PickPhotoController* controller_;
  PickListSegButton* masonry_;
  PickListSegButton* square_;
  PickListSegButton* whole_;
  PickListSegButton* fill_;
  SettingsDialogSwitch* info_;
  bool refreshing_ = false;
};

}  // namespace

// The panel class is local to this file, so other files get it through this function and see a
// plain QWidget.
QWidget* makePickListDisplayFlyoutBody(PickPhotoController* controller, QWidget* parent) {
  return new PickListDisplayFlyoutBody(controller, parent);
}

// Keeps its own copy of the project for the name label and the share id; refresh() reads the live
// project from the controller instead. Widgets appear in the order of the addWidget() calls, not
// in the order they are created.
PickPhotoTitleBar::PickPhotoTitleBar(PpProject project, PickPhotoController* controller, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), project_(std::move(project)), controller_(controller),
      list_flyout_(new AppFlyoutController(this)),
      share_flyout_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("pickPhotoTitleBar"));
  setFixedHeight(kPickTitleBarHeight);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pickPhotoTitleBar{background:#232326;}"));
  auto* row = rowLayout(this, {16, 0, 0, 0}, 12);
  auto* name = new QLabel(project_.name, this);
  name->setObjectName(QStringLiteral("pickProjectName"));
  name->setFont(theme::font(18, 600));
  name->setStyleSheet(QStringLiteral("color:white;"));
  row->addWidget(name);
  row->addWidget(pickBarSeparator(this));

  filter_chip_ = new QPushButton(this);
  filter_chip_->setObjectName(QStringLiteral("pickFilterChip"));
  filter_chip_->setCursor(Qt::PointingHandCursor);
  filter_chip_->setFixedHeight(28);
  connect(filter_chip_, &QPushButton::clicked, this, [this] { controller_->toggleStarFilter(); });
  row->addWidget(filter_chip_);
  condition_box_ = new QComboBox(this);
  condition_box_->setObjectName(QStringLiteral("pickConditionBox"));
  condition_box_->setFixedHeight(28);
  condition_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  condition_box_->setStyleSheet(QStringLiteral(
      "QComboBox{color:white;background:rgba(255,255,255,13);border:1px solid rgba(255,255,255,46);"
      "border-radius:6px;padding:0 8px;}"));
  // activated fires for a user's choice, not when refresh() refills the box. The item's data is
  // sent rather than its index, because in pass mode the picked entry sits at index 0 but carries
  // condition 1.
  connect(condition_box_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    controller_->changeCondition(condition_box_->itemData(index).toInt());
  });
  row->addWidget(condition_box_);

  // The one stretching item in the row: it takes the spare width and pushes everything after it to
  // the right edge.
  row->addWidget(new MyMoveWindow(false, this), 1);
  retouch_label_ = new QLabel(this);
  retouch_label_->setObjectName(QStringLiteral("pickRetouchProgress"));
  retouch_label_->setStyleSheet(QStringLiteral("color:#FFAA00;"));
  row->addWidget(retouch_label_);

  layout_button_ = new QPushButton(QStringLiteral("▦"), this);
  layout_button_->setObjectName(QStringLiteral("pickListOptionsButton"));
  layout_button_->setToolTip(QStringLiteral("缩略图与布局"));
  layout_button_->setFixedSize(32, 32);
  layout_button_->setCursor(Qt::PointingHandCursor);
  layout_button_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;font-size:18px;}"
                                               "QPushButton:hover{background:rgba(255,255,255,0.1);border-radius:4px;}"));
  connect(layout_button_, &QPushButton::clicked, this, &PickPhotoTitleBar::openListOptions);
  share_button_ = new ShareGlyphButton(ShareGlyphButton::Glyph::share, this);
  share_button_->setObjectName(QStringLiteral("pickShareButton"));
  share_button_->setToolTip(QStringLiteral("分享"));
  share_button_->setFixedSize(32, 32);
  connect(share_button_, &QPushButton::clicked, this, &PickPhotoTitleBar::openShareMenu);
  row->addWidget(share_button_);
  // The server is optional. With none registered there is nothing to connect to, and refresh()
  // hides the share button.
  if (Server* server = Server::registered()) {
    connect(server, &Server::changed, this, &PickPhotoTitleBar::refresh);
  }
  row->addWidget(new PickTitleBarActions(controller_, this));
  row->addWidget(layout_button_);
  row->addWidget(pickBarSeparator(this));
  auto* close = new QPushButton(QStringLiteral("✕"), this);
  close->setObjectName(QStringLiteral("pickCloseButton"));
  close->setFixedSize(60, kPickTitleBarHeight);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;font-size:16px;}"
                                      "QPushButton:hover,QPushButton:pressed{background:rgba(255,255,255,0.12);}"));
  // The callback is copied into the lambda, so it lives as long as the connection. The test
  // matters because calling an empty std::function throws.
  connect(close, &QPushButton::clicked, this, [onClose] {
    if (onClose) onClose();
  });
  row->addWidget(close);

  CustomSliderConfig slider;
  slider.showValue = false;
  slider.value = controller_->gridThumbnailSliderT();
  slider.defaultValue = 0.5;
  // Sends the slider's position to the controller, except while refresh() is moving the slider to
  // match it.
  slider.onChanged = [this](double t) {
    if (!refreshing_) controller_->setGridThumbnailFromSliderT(t);
  };
  // Not added to the row, so that it stays in the middle of the bar however wide the name or the
  // buttons become.
  slider_ = new CustomSlider(slider, this);
  slider_->setObjectName(QStringLiteral("pickThumbSizeSlider"));
  slider_->setToolTip(QStringLiteral("缩略图列宽（左多列 / 右少列）"));
  slider_->setFixedWidth(kPickSliderWidth);
  connect(controller_, &PickPhotoController::changed, this, &PickPhotoTitleBar::refresh);
  refresh();
}

// The flyouts go first, while the bar's members are still intact. Their controllers are children
// of the bar and are deleted later, by the base class destructor.
PickPhotoTitleBar::~PickPhotoTitleBar() {
  list_flyout_->dismissIfOpen();
  share_flyout_->dismissIfOpen();
}

// Centres the slider across the whole bar. At a width of 1200 its left edge is (1200 - 132) / 2 =
// 534. It is raised because the row's widgets, the stretching one above all, may cover the same
// area.
void PickPhotoTitleBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize hint = slider_->sizeHint();
  slider_->setGeometry((width() - kPickSliderWidth) / 2, (height() - hint.height()) / 2, kPickSliderWidth,
                       hint.height());
  slider_->raise();
}

// Safe to call at any time after construction, as it derives everything from the controller and
// the server. Mode 1 shows the filter chip; every other mode shows the condition box.
void PickPhotoTitleBar::refresh() {
  refreshing_ = true;
  const bool starMode = controller_->pickMode() == 1;
  filter_chip_->setVisible(starMode);
  condition_box_->setVisible(!starMode);
  if (starMode) {
    // A star filter or a flag filter alone is enough to turn the chip green and change its text.
    const bool filtered = controller_->starFilter() >= 1 || controller_->flagFilter() != 0;
    filter_chip_->setText(filtered ? QStringLiteral("已筛选") : QStringLiteral("未筛选"));
    filter_chip_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:rgba(255,255,255,0.06);border:none;border-radius:14px;padding:0 12px;}"
                       "QPushButton:hover{background:rgba(255,255,255,0.12);}")
            .arg(filtered ? QStringLiteral("#00E64B") : QStringLiteral("white")));
  } else {
    // Refilled each time because the counts are part of the item texts. Pass mode leaves out the
    // entry for all photos.
    condition_box_->clear();
    if (!controller_->isPassMode()) {
      condition_box_->addItem(QStringLiteral("全部照片 ") + QString::number(controller_->totalCount()), 0);
    }
    condition_box_->addItem(QStringLiteral("已选照片 ") + QString::number(controller_->getSelectedCount()), 1);
    // Looked up by data since the index shifts in pass mode: condition 1 is at index 1 normally
    // and at index 0 there. A condition with no entry gives -1 and falls back to the first item.
    const int at = condition_box_->findData(controller_->condition());
    condition_box_->setCurrentIndex(at < 0 ? 0 : at);
  }
  Server* server = Server::registered();
  share_button_->setVisible(server && server->ipv6EnabledByConfig());
  // The progress text needs both a preset on the project and a retouch under way; otherwise the
  // label is hidden and keeps its old text.
  const bool retouching = controller_->project().presetId && controller_->isRetouching();
  retouch_label_->setVisible(retouching);
  if (retouching) {
    retouch_label_->setText(QStringLiteral("◌ 初修中 %1/%2").arg(controller_->retouchedCount()).arg(controller_->retouchTotal()));
  }
  // The slider is reconfigured only when its value really differs, so changes that have nothing to
  // do with the size leave it alone. The rest of its configuration, onChanged included, is carried
  // over in the copy.
  if (std::abs(slider_->config().value - controller_->gridThumbnailSliderT()) > 1e-9) {
    CustomSliderConfig slider = slider_->config();
    slider.value = controller_->gridThumbnailSliderT();
    slider_->setConfig(slider);
  }
  refreshing_ = false;
}

// Builds a new panel on each call, so it opens with the controller's current settings.
void PickPhotoTitleBar::openListOptions() {
  showFlyoutBelowWithBarrier(list_flyout_, makePickListDisplayFlyoutBody(controller_), layout_button_, 4,
                             QStringLiteral("pickListFlyoutBarrier"), kPickTitleBarBarrierAlpha);
  // Left-aligned under the button, but kept inside the window.
  if (QWidget* flyout = list_flyout_->openFlyout()) {
    const QRect area(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    // Keeps the panel 8 pixels inside the window. With the window's right edge at 1299 and the
    // panel's at 1379, the overflow is 1379 - 1299 + 8 = 88, and the panel moves left to end at
    // 1291.
    const int overflow = flyout->frameGeometry().right() - area.right() + 8;
    if (overflow > 0) flyout->move(flyout->x() - overflow, flyout->y());
  }
}

void PickPhotoTitleBar::openShareMenu() {
  // A pop-up like the list's flyout: without a parent and flags a frame is a
  // window, which the window manager decorates.
  auto* menu = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  menu->setObjectName(QStringLiteral("pickShareMenu"));
  menu->setAttribute(Qt::WA_StyledBackground);
  menu->setStyleSheet(QStringLiteral("#pickShareMenu{background:#2A2A2D;border:1px solid #3B3B3B;border-radius:8px;}"
                                     "QPushButton{color:white;background:transparent;border:none;text-align:left;"
                                     "padding:8px 18px;font-size:14px;}"
                                     "QPushButton:hover{background:rgba(255,255,255,0.08);}"));
  auto* column = columnLayout(menu, {4, 6, 4, 6}, 2);
  const qint64 id = project_.id;
  // The click and the delayed opening can both run after this function has returned, and the bar
  // may be gone by then. The guarded pointer turns null in that case, and each step checks it
  // again.
  const QPointer<PickPhotoTitleBar> self(this);
  // Captures by reference because it is called only within this function; the click handler inside
  // copies what it needs. The last argument is the function that opens the dialog for the
  // project's id.
  const auto entry = [&](const QString& text, const QString& name, QFuture<void> (*open)(QWidget*, qint64)) {
    auto* b = new QPushButton(text, menu);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // The dialog opens on the next turn, once the menu has closed.
    connect(b, &QPushButton::clicked, this, [self, id, open] {
      if (!self) return;
      self->share_flyout_->dismissIfOpen();
      runAfterMenuCloses(self, [self, id, open] {
        if (self) open(self, id);
      });
    });
    column->addWidget(b);
  };
  entry(QStringLiteral("选片分享"), QStringLiteral("pickShareRemoteEntry"), &openPickShareRemoteDialog);
  entry(QStringLiteral("交付分享"), QStringLiteral("pickShareDeliveryEntry"), &openDeliveryShareDialog);
  showFlyoutBelowWithBarrier(share_flyout_, menu, share_button_, 4, QStringLiteral("pickShareFlyoutBarrier"),
                             kPickTitleBarBarrierAlpha);
  // Centred under the button.
  if (QWidget* flyout = share_flyout_->openFlyout()) {
    // Only the horizontal position changes. For a 32 pixel button and a menu 140 wide, x is the
    // button's left edge + 16 - 70.
    const QPoint centre = share_button_->mapToGlobal(QPoint(share_button_->width() / 2, 0));
    const int x = centre.x() - flyout->width() / 2;
    // x is a global coordinate, which suits a top-level window. A flyout placed inside a parent is
    // moved in the parent's coordinates, so x is converted first.
    flyout->move(flyout->isWindow() ? x : flyout->parentWidget()->mapFromGlobal(QPoint(x, 0)).x(), flyout->y());
  }
}

}  // namespace zv

#include "moc_pick_photo_title_bar.cpp"
