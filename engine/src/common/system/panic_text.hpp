#pragma once

#include <exception>
#include <string>

namespace zv::system {

// The message of a caught fault when it carries one, else "未知 panic".
std::string panic_payload_text(std::exception_ptr fault);

}  // namespace zv::system
