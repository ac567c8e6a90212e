// A program that ends the way the application does, with retouch sidecar
// writes still queued: the user's last edits, then the application object
// goes and main returns. Usage: sidecar_exit_probe <project folder>
// <photos> <edits per photo>; photo i's last edit sets exposure to
// <edits> / 100.
#include <QCoreApplication>

#include "data/portrait_retouch/xmp_util.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  const QString project = QString::fromLocal8Bit(argv[1]);
  const int photos = std::atoi(argv[2]);
  const int edits = std::atoi(argv[3]);
  for (int step = 1; step <= edits; ++step) {
    for (qint64 photo = 1; photo <= photos; ++photo) {
      zv::XmpUtil::instance().save(project, photo, zv::PrAdjustState().copyWith(zv::PrAdjustEdit().exposure(step / 100.0)));
    }
  }
  return 0;
}
