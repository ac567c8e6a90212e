#include "page/group_photo_roster/pane/gpr_project_card.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "utils/small/date_format_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kGprStripHeight = 62;
constexpr int kGprCoverDecodeWidth = 400;

// The photo glyph of a card that has no cover yet.
class GprCoverPlaceholder : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme::white(0.04));
    const QRectF icon(width() / 2.0 - 22, height() / 2.0 - 17, 44, 34);
    p.setPen(QPen(theme::white(0.25), 2));
    p.drawRoundedRect(icon, 4, 4);
    p.drawEllipse(QPointF(icon.left() + 12, icon.top() + 11), 4, 4);
    QPolygonF hill;
    hill << QPointF(icon.left() + 5, icon.bottom() - 5) << QPointF(icon.left() + 19, icon.top() + 17)
         << QPointF(icon.left() + 27, icon.top() + 24) << QPointF(icon.left() + 32, icon.top() + 19)
         << QPointF(icon.right() - 5, icon.bottom() - 5);
    p.drawPolyline(hill);
  }
};

// A dimmed icon and a count.
QWidget* gprCardCountLabel(IconNames icon, qint64 count, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  row->addWidget(new IconFont(icon, QStringLiteral("#8A8A8A"), 12, box));
  auto* label = new QLabel(QString::number(count), box);
  label->setObjectName(QStringLiteral("count"));
  label->setFont(theme::font(12));
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  row->addWidget(label);
  return box;
}

}  // namespace

double gprCardTotalHeight() { return 174.5; }

GprCreateProjectCard::GprCreateProjectCard(std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent), on_create_(std::move(onCreate)) {
  setObjectName(QStringLiteral("gprCreateProjectCard"));
  setFixedSize(kGprCardSize);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void GprCreateProjectCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::white(underMouse() ? 0.1 : 0.05));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  const QPointF c(width() / 2.0, height() / 2.0 - 12);
  p.setPen(QPen(theme::white(0.8), 2));
  p.drawLine(c - QPointF(14, 0), c + QPointF(14, 0));
  p.drawLine(c - QPointF(0, 14), c + QPointF(0, 14));
  p.setPen(theme::white(0.8));
  p.setFont(theme::font(14));
  p.drawText(QRectF(0, c.y() + 24, width(), 24), Qt::AlignCenter, QStringLiteral("创建项目"));
}

void GprCreateProjectCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_create_) on_create_();
}

GprProjectCard::GprProjectCard(GprProject project, std::optional<QString> coverPath, ProjectCardActions actions,
                               QWidget* parent)
    : QWidget(parent), project_(std::move(project)), cover_path_(std::move(coverPath)) {
  setObjectName(QStringLiteral("gprProjectCard"));
  setFixedSize(kGprCardSize);
  auto* body = new QWidget;
  body->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QWidget* cover = nullptr;
  if (cover_path_) {
    FadeInImageConfig config;
    config.file = *cover_path_;
    config.cacheWidth = kGprCoverDecodeWidth;
    config.fit = Qt::KeepAspectRatioByExpanding;
    config.errorBuilder = [] { return new GprCoverPlaceholder; };
    cover = new FadeInImageWidget(config, body);
  } else {
    cover = new GprCoverPlaceholder(body);
  }
  cover->setObjectName(QStringLiteral("gprProjectCover"));
  column->addWidget(cover, 1);

  auto* strip = new QWidget(body);
  strip->setFixedHeight(kGprStripHeight);
  auto* text = new QVBoxLayout(strip);
  text->setContentsMargins(12, 8, 12, 8);
  text->setSpacing(2);
  auto* name = new QLabel(strip);
  name->setObjectName(QStringLiteral("gprProjectName"));
  name->setFont(theme::font(14, 600));
  name->setStyleSheet(QStringLiteral("color: white;"));
  name->setText(QFontMetrics(name->font()).elidedText(project_.name, Qt::ElideRight, kGprCardSize.width() - 24));
  name->setToolTip(project_.name);
  text->addWidget(name);
  auto* counts = new QHBoxLayout;
  counts->setSpacing(8);
  auto* faces = gprCardCountLabel(IconNames::renlianguanli, project_.groupFaceCount, strip);
  faces->setObjectName(QStringLiteral("gprProjectFaceCount"));
  auto* photos = gprCardCountLabel(IconNames::heyingmingdan, project_.idPhotoCount, strip);
  photos->setObjectName(QStringLiteral("gprProjectPhotoCount"));
  counts->addWidget(faces);
  counts->addWidget(photos);
  counts->addStretch();
  auto* date = new QLabel(DateFormatUtil::format(project_.createdAt), strip);
  date->setObjectName(QStringLiteral("gprProjectDate"));
  date->setFont(theme::font(12));
  date->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128);"));
  counts->addWidget(date);
  text->addLayout(counts);
  column->addWidget(strip);

  container_ = new ContainerWithMore(body, actions.open, projectCardMenu(this, project_.name, actions), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container_);
}

}  // namespace zv

#include "moc_gpr_project_card.cpp"
