/*
 * Builds the badge as a child label on the base thumbnail, and the label's own hidden flag is the
 * only record of the repaired state.
 */
#include "page/inpaint/ip_photo_thumb.h"

#include <QLabel>

namespace zv {

IpPhotoThumb::IpPhotoThumb(const QString& path, std::function<void()> onSelect, std::function<void()> onRemove,
                           QWidget* parent)
    : PmPhotoThumb(path, std::move(onSelect), std::move(onRemove), parent), badge_(new QLabel(QStringLiteral("✓"), this)) {
  badge_->setObjectName(QStringLiteral("ipRepairedBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setFixedSize(16, 16);
  badge_->setStyleSheet(QStringLiteral("background: #00E64B; color: black; border-radius: 8px; font-size: 11px;"
                                       " font-weight: bold;"));
  // Clicks on the badge fall through to the thumbnail under it.
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_->move(6, 6);
  badge_->hide();
}

void IpPhotoThumb::setRepaired(bool repaired) {
  badge_->setVisible(repaired);
  if (repaired) badge_->raise();
}

// isHidden() reads the explicit flag, so the answer holds even while the list itself is not on
// screen.
bool IpPhotoThumb::repaired() const { return !badge_->isHidden(); }

}  // namespace zv
