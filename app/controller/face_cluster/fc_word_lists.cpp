/*
 * Reads the two name lists from the application's embedded resources, opening and decoding the
 * file again on each call and keeping nothing between calls.
 */
#include "controller/face_cluster/fc_word_lists.h"

#include <QFile>

namespace zv::fc {

namespace {

QString resourceText(const char* path) {
  QFile f(QString::fromLatin1(path));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

QString chineseSurnameListText() { return resourceText(":/txt/chinese_surnames.txt"); }
QString englishNameListText() { return resourceText(":/txt/english_names.txt"); }

}  // namespace zv::fc
