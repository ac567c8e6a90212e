// The cover part of a painted project card: its photos come from the
// decoded-photo cache and fade in, clipped to the top of the card.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace zv {

class CachedPhotoSlot;

// A slot on [owner] for the cover photo at [path], decoded at most
// [decodeWidth] square on a worker once the card first paints it. [keyPrefix]
// keeps one tool's cover pictures apart from another's in the cache.
CachedPhotoSlot* projectCardCoverSlot(QWidget* owner, const QString& keyPrefix, const QString& path, int decodeWidth);

// Saves [p] and clips it to [area] with the top corners rounded; the caller
// restores it once the cover is painted.
void clipToProjectCardCover(QPainter& p, const QRectF& area);

// [slot]'s picture covering [cell], at the opacity of its fade.
void paintFadingCoverPhoto(QPainter& p, const CachedPhotoSlot& slot, const QRectF& cell);

}  // namespace zv
