#include "page/group_photo_roster/gpr_roster_list_pane.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/group_photo_roster/editable_gpr_id_name_widget.h"
#include "page/group_photo_roster/gpr_roster_list_order.h"

namespace zv {

namespace {

constexpr int kTileHeight = 108;
constexpr int kAvatarSide = 64;

// A round person photo with its seat badge ("3-4", or red when unmatched).
class GprRosterAvatar : public QWidget {
 public:
  GprRosterAvatar(const QString& path, QString badge, bool matched, QWidget* parent)
      : QWidget(parent), badge_(std::move(badge)), matched_(matched) {
    setFixedSize(kAvatarSide + 8, kAvatarSide);
    if (!path.isEmpty()) {
      FadeInImageConfig config;
      config.file = path;
      config.cacheWidth = kAvatarSide * 2;
      config.fit = Qt::KeepAspectRatioByExpanding;
      image_ = new FadeInImageWidget(config, this);
      image_->setGeometry(4, 0, kAvatarSide, kAvatarSide);
      image_->hide();  // drawn round below
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(4, 0, kAvatarSide, kAvatarSide);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.save();
    p.setClipPath(clip);
    p.fillRect(circle, theme::white(0.08));
    if (image_ && !image_->image().isNull()) {
      const QImage& img = image_->image();
      const QSize shown = img.size().scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(circle.center() - QPointF(shown.width() / 2.0, shown.height() / 2.0), QSizeF(shown)), img);
    } else if (image_ && image_->loading()) {
      QTimer::singleShot(50, this, [this] { update(); });
    }
    p.restore();
    if (badge_.isEmpty()) return;
    QFont f = theme::font(10, 600);
    p.setFont(f);
    const int w = QFontMetrics(f).horizontalAdvance(badge_) + 10;
    const QRectF pill(width() - w, kAvatarSide - 18, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(matched_ ? QColor(0xFF00E64B) : QColor(0xFFE5484D));
    p.drawRoundedRect(pill, 8, 8);
    p.setPen(matched_ ? Qt::black : Qt::white);
    p.drawText(pill, Qt::AlignCenter, badge_);
  }

 private:
  QString badge_;
  bool matched_;
  FadeInImageWidget* image_ = nullptr;
};

}  // namespace

GprRosterListPane::GprRosterListPane(GprProjectDetailController* controller, GprRosterPickers pickers,
                                     QWidget* parent)
    : QWidget(parent), controller_(controller), pickers_(std::move(pickers)) {
  setObjectName(QStringLiteral("gprRosterListPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  filter_box_ = new QComboBox(this);
  filter_box_->setObjectName(QStringLiteral("gprRosterFilter"));
  filter_box_->addItems({QString(), QString()});
  connect(filter_box_, &QComboBox::activated, this, [this](int index) { setFilter(index); });
  header->addWidget(filter_box_);
  header->addStretch();
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("gprRosterSearch"));
  search_->setPlaceholderText(QStringLiteral("输入姓名中的文字"));
  search_->setClearButtonEnabled(true);
  search_->setFixedWidth(150);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    query_ = text;
    rebuild();
  });
  header->addWidget(search_);
  const QString iconStyle = QStringLiteral(
      "QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;border-radius:4px;font-size:14px;}"
      "QPushButton:hover{background:rgba(255,255,255,0.12);}QPushButton:disabled{color:rgba(255,255,255,0.3);}");
  clear_ = new QPushButton(QStringLiteral("清空"), this);
  clear_->setObjectName(QStringLiteral("gprRosterClear"));
  clear_->setToolTip(QStringLiteral("清空人物"));
  import_ = new QPushButton(QStringLiteral("+"), this);
  import_->setObjectName(QStringLiteral("gprRosterImport"));
  import_->setToolTip(QStringLiteral("导入人物"));
  clear_->setFixedWidth(48);
  import_->setFixedWidth(30);
  for (QPushButton* b : {clear_, import_}) {
    b->setFixedHeight(30);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(iconStyle);
    header->addWidget(b);
  }
  connect(clear_, &QPushButton::clicked, this, [this] { showClearRosterDialog(this, controller_); });
  connect(import_, &QPushButton::clicked, this, [this] { showIdImportMenu(import_, controller_, pickers_); });
  column->addLayout(header);

  body_ = new QStackedWidget(this);
  empty_ = new QWidget(body_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->addStretch();
  auto* emptyText = new QLabel(QStringLiteral("还没有人物照，请导入含姓名的单人照"), empty_);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setWordWrap(true);
  emptyText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  emptyColumn->addWidget(emptyText);
  empty_import_ = new QPushButton(QStringLiteral("+ 含姓名的单人照"), empty_);
  empty_import_->setObjectName(QStringLiteral("gprRosterEmptyImport"));
  empty_import_->setFixedHeight(36);
  empty_import_->setCursor(Qt::PointingHandCursor);
  empty_import_->setStyleSheet(QStringLiteral(
      "QPushButton{color:black;background:#00E64B;border:none;border-radius:4px;font-size:14px;font-weight:600;}"
      "QPushButton:disabled{background:rgba(0,230,75,0.35);}"));
  connect(empty_import_, &QPushButton::clicked, this,
          [this] { showIdImportMenu(empty_import_, controller_, pickers_); });
  emptyColumn->addWidget(empty_import_);
  emptyColumn->addStretch();
  no_hits_ = new QLabel(body_);
  no_hits_->setObjectName(QStringLiteral("gprRosterNoHits"));
  no_hits_->setAlignment(Qt::AlignCenter);
  no_hits_->setWordWrap(true);
  no_hits_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  auto* scroll = new QScrollArea(body_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  grid_host_ = new QWidget;
  grid_host_->setAutoFillBackground(false);
  grid_host_->setStyleSheet(QStringLiteral("#gprRosterGrid{background:transparent;}"));
  grid_host_->setObjectName(QStringLiteral("gprRosterGrid"));
  auto* hostColumn = new QVBoxLayout(grid_host_);
  hostColumn->setContentsMargins(0, 0, 0, 0);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(6);
  grid_->setVerticalSpacing(20);
  hostColumn->addLayout(grid_);
  hostColumn->addStretch();
  scroll->setWidget(grid_host_);
  body_->addWidget(empty_);
  body_->addWidget(no_hits_);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);
  if (controller_) connect(controller_, &GprProjectDetailController::changed, this, &GprRosterListPane::rebuild);
  rebuild();
}

void GprRosterListPane::setFilter(int filter) {
  filter_ = filter == 1 ? 1 : 0;
  rebuild();
}

void GprRosterListPane::setNameQuery(const QString& query) {
  if (search_->text() != query) search_->setText(query);  // rebuilds
  query_ = query;
  rebuild();
}

QString GprRosterListPane::filterLabel() const {
  if (!controller_) return {};
  return filter_ != 0 ? QStringLiteral("未匹配 (%1)").arg(gprUnmatchedIdCount(controller_->groupFaces(), controller_->idImages()))
                      : QStringLiteral("全部 (%1)").arg(controller_->idImages().size());
}

void GprRosterListPane::rebuild() {
  if (!controller_) return;
  const QList<GprGroupFace>& faces = controller_->groupFaces();
  const QList<GprIdImage>& photos = controller_->idImages();
  const bool busy = controller_->isBusy();
  {
    const QSignalBlocker block(filter_box_);
    filter_box_->setItemText(0, QStringLiteral("全部 (%1)").arg(photos.size()));
    filter_box_->setItemText(1, QStringLiteral("未匹配 (%1)").arg(gprUnmatchedIdCount(faces, photos)));
    filter_box_->setCurrentIndex(filter_);
  }
  filter_box_->setEnabled(!busy);
  search_->setEnabled(!busy);
  import_->setEnabled(!busy);
  clear_->setEnabled(!busy && !photos.isEmpty());
  empty_import_->setEnabled(!busy);
  filter_box_->setVisible(!photos.isEmpty());
  search_->setVisible(!photos.isEmpty());
  clear_->setVisible(!photos.isEmpty());
  import_->setVisible(!photos.isEmpty());

  const QList<GprIdImage> shown = gprFilteredIdImages(faces, photos, filter_, query_);
  shown_ids_.clear();
  for (const GprIdImage& p : shown) shown_ids_ << p.id;
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const QString keyword = query_.trimmed();
  if (photos.isEmpty()) {
    body_->setCurrentWidget(empty_);
    return;
  }
  if (!keyword.isEmpty() && shown.isEmpty()) {
    no_hits_->setText(QStringLiteral("没有姓名包含「") + keyword + QStringLiteral("」的人物"));
    body_->setCurrentWidget(no_hits_);
    return;
  }
  body_->setCurrentIndex(2);
  QPointer<GprProjectDetailController> c(controller_);
  for (int i = 0; i < shown.size(); ++i) {
    const GprIdImage& photo = shown[i];
    auto* tile = new QWidget(grid_host_);
    tile->setObjectName(QStringLiteral("gprRosterTile"));
    tile->setProperty("idImageId", photo.id);
    tile->setFixedHeight(kTileHeight);
    auto* tileColumn = new QVBoxLayout(tile);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    tileColumn->setSpacing(4);
    const std::optional<std::pair<int, int>> seat = gprRosterIdSeatKey(faces, photo.id);
    const bool matched = controller_->idImageHasGroupFaceMatch(photo.id);
    const QString badge = seat ? QStringLiteral("%1-%2").arg(seat->first).arg(seat->second)
                               : (matched ? QString() : QStringLiteral("未匹配"));
    tileColumn->addWidget(new GprRosterAvatar(photo.storedPath, badge, matched, tile), 0, Qt::AlignHCenter);
    auto* name = new EditableGprIdNameWidget(
        photo.id, photo.displayName,
        [c](qint64 id, std::optional<QString> text) -> QFuture<void> {
          if (!c || c->isBusy()) return QtFuture::makeReadyFuture();
          return c->renameIdImage(id, std::move(text));
        },
        tile);
    tileColumn->addWidget(name);
    grid_->addWidget(tile, i / 3, i % 3, Qt::AlignTop);
  }
}

}  // namespace zv

#include "moc_gpr_roster_list_pane.cpp"
