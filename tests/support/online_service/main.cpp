// Runs the online service stand-in until stopped, for trying the workbench
// without the maker's service: point ZV_BACKEND_BASE_URL at the printed
// address. Usage: zorvik_standin_service [port]
#include "online_service/online_service_stand_in.h"
#include "online_service/stand_in_accounts.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const quint16 port = argc > 1 ? static_cast<quint16>(QString::fromLocal8Bit(argv[1]).toUInt()) : 18080;
  zv::standin::OnlineServiceStandIn service;
  QTextStream out(stdout);
  if (!service.start(port)) {
    QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  out << "online service stand-in on " << service.baseUrl() << "\n"
      << "main account " << zv::standin::kPhotogMobile << ", sub-accounts " << zv::standin::kStaffMobile << " and "
      << zv::standin::kSingleStaffMobile << ", SMS code " << zv::standin::kValidSmsCode << "\n";
  out.flush();
  return app.exec();
}
