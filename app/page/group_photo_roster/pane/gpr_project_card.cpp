/*
 * Builds the create tile and the project tiles of the roster grid on top of the shared card
 * classes. A project tile stacks a cover over a text strip with the name, two counts and the date,
 * then hands that body to its base class together with the open action and the menu. The
 * constructor moves the project and the cover path into its own fields and reads only those fields
 * from then on, because the arguments are left moved-from.
 */
#include "page/group_photo_roster/pane/gpr_project_card.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/project_pane/project_card_cover_placeholder.h"
#include "utils/small/date_format_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zv {

namespace {

constexpr int kGprStripHeight = 62;
// Twice the card's width of 200, which covers a display with a pixel ratio of 2.
constexpr int kGprCoverDecodeWidth = 400;

// The photo glyph of a card that has no cover yet.
const CoverPhotoOutline kGprCoverGlyph{{44, 34}, {12, 11}, 4, 5, {{{19, 17}, {27, 24}, {32, 19}}}};

void paintGprPhotoGlyph(QPainter& p, const QRectF& area) { paintCoverPhotoOutline(p, area, kGprCoverGlyph); }

constexpr double kGprPlaceholderFill = 0.04;

// A dimmed icon and a count.
QWidget* gprCardCountLabel(IconNames icon, qint64 count, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  row->addWidget(new IconFont(icon, QStringLiteral("#8A8A8A"), 12, box));
  row->addWidget(projectCardDetailLabel(QString::number(count), QStringLiteral("count"), 12, box));
  return box;
}

}  // namespace

// A 16:9 cover 200 wide is 112.5 high, and 112.5 + 62 gives 174.5. kGprCardSize holds whole
// pixels, hence its 175.
double gprCardTotalHeight() { return 174.5; }

GprCreateProjectCard::GprCreateProjectCard(std::function<void()> onCreate, QWidget* parent)
    : ProjectCreateCard(QStringLiteral("gprCreateProjectCard"), kGprCardSize, 6, std::move(onCreate), parent) {}

GprProjectCard::GprProjectCard(GprProject project, std::optional<QString> coverPath, ProjectCardActions actions,
                               QWidget* parent)
    : ProjectCard(QStringLiteral("gprProjectCard"), kGprCardSize, parent),
      project_(std::move(project)),
      cover_path_(std::move(coverPath)) {
  auto* body = new ProjectCardBody;
  QWidget* cover = nullptr;
  // The test is for a path being present, not for its text: a present but empty path still takes
  // the photo branch.
  if (cover_path_) {
    FadeInImageConfig config;
    config.file = *cover_path_;
    config.cacheWidth = kGprCoverDecodeWidth;
    config.fit = Qt::KeepAspectRatioByExpanding;
    // A photo that cannot be shown gets the same placeholder as a project without a cover. It is
    // made without a parent, unlike the one below.
    config.errorBuilder = [](const QString&) {
      return new ProjectCardCoverPlaceholder(kGprPlaceholderFill, paintGprPhotoGlyph);
    };
    cover = new FadeInImageWidget(config, body);
  } else {
    cover = new ProjectCardCoverPlaceholder(kGprPlaceholderFill, paintGprPhotoGlyph, body);
  }
  cover->setObjectName(QStringLiteral("gprProjectCover"));
  body->addCover(cover, 1);

  body->addStrip({kGprStripHeight, QMargins(12, 8, 12, 8), 2}, project_.name, QStringLiteral("gprProjectName"),
                 kGprCardSize.width());
  // The counts and the date become children of the strip, so they are made only after addStrip.
  QWidget* strip = body->strip();
  auto* faces = gprCardCountLabel(IconNames::renlianguanli, project_.groupFaceCount, strip);
  faces->setObjectName(QStringLiteral("gprProjectFaceCount"));
  auto* photos = gprCardCountLabel(IconNames::heyingmingdan, project_.idPhotoCount, strip);
  photos->setObjectName(QStringLiteral("gprProjectPhotoCount"));
  body->addDetailRow(
      8, {faces, photos},
      projectCardDetailLabel(DateFormatUtil::format(project_.createdAt), QStringLiteral("gprProjectDate"), 12, strip));

  setBody(body, actions.open, projectCardMenu(this, project_.name, actions));
}

}  // namespace zv

#include "moc_gpr_project_card.cpp"
