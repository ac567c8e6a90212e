// What an export into a new client-picking project needs of the picking
// projects: make a project over a folder and open its pick page. The picking
// projects are not part of this application yet; without an implementation
// the export still writes its files and then reports that no pick project
// could be made.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

namespace zv {

class PrPickProjectHandOver {
 public:
  virtual ~PrPickProjectHandOver() = default;
  // Creates the project named `name` over `folder` with the default pick
  // settings and refreshes the project list; gives its id. Fails with the
  // user's text ("无选片预设", "选片预设不存在", ...).
  virtual QFuture<qint64> createFromFolder(const QString& name, const QString& folder) = 0;
  // Opens the pick page of that project above the current page; false when
  // the project can no longer be read.
  virtual bool openPickPage(qint64 projectId) = 0;
  // Makes the pick server's thumbnails of `photos` (files of the project's
  // folder) where its thumbnail route reads them, so that its guests are
  // served them without a decode of each; one that is not made is left to
  // the server, as before.
  virtual QFuture<void> makePickThumbs(qint64 projectId, QStringList photos) {
    Q_UNUSED(projectId);
    Q_UNUSED(photos);
    return QtFuture::makeReadyFuture();
  }
};

}  // namespace zv
