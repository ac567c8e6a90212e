// The page an info bar belongs to. A bar tells about what happened on one
// page; once the user leaves that page (another project, another entry of
// the rail) it has nothing to say over the next one.
#pragma once

class QObject;
class QWidget;

namespace zv {

// Marks [widget] as a page of its own: a project or tool page, or a pane of
// the rail. Bars raised on it close when it goes.
void markAsPage(QWidget* widget);

// The page that holds [context]: the nearest page around it; for a dialog,
// the page shown beneath the dialog. Null when it lies on no page.
QWidget* infoBarPageOf(QWidget* context);

// Whether [added], a new child of the window of [page], is a page that
// covers [page]: the user went on to it.
bool coversPage(const QObject* added, const QWidget* page);

// Whether [page] is off the screen: hidden, or covered by a page opened
// after it.
bool isPageLeft(const QWidget* page);

}  // namespace zv
