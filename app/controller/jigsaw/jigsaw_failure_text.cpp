/*
 * Words an exception for the user by passing it on to formatUserFailure.
 */
#include "controller/jigsaw/jigsaw_failure_text.h"

#include "service/errors/error_format.h"

namespace zv::jigsaw {

QString jigsawFailureText(const QString& whatFailed, const std::exception_ptr& failure) {
  return formatUserFailure(whatFailed, failure);
}

}  // namespace zv::jigsaw
