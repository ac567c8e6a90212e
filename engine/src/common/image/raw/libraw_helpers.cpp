/*
 * Opens RAW files through LibRaw and gives its result codes readable names. A handle from
 * open_file goes on to unpack; a failed open yields an empty handle and the code that explains it.
 */
#include "common/image/raw/libraw_helpers.hpp"

namespace zv::libraw_helpers {

std::string_view error_kind_name(int code) {
  switch (code) {
    case 0: return "Success";
    case -1: return "UnspecifiedError";
    case -2: return "FileUnsupported";
    case -3: return "RequestForNonexistentImage";
    case -4: return "OutOfOrderCall";
    case -5: return "NoThumbnail";
    case -6: return "UnsupportedThumbnail";
    case -7: return "InputClosed";
    case -8: return "NotImplemented";
    case -9: return "RequestForNonexistentThumbnail";
    case -100007: return "UnsufficientMemory";
    case -100008: return "DataError";
    case -100009: return "IoError";
    case -100010: return "CancelledByCallback";
    case -100011: return "BadCrop";
    case -100012: return "TooBig";
    case -100013: return "MempoolOverflow";
    default: return "Unknown";
  }
}

std::string_view LibRawError::name() const { return error_kind_name(code); }

std::string LibRawError::text() const { return "libraw error: " + std::string(name()); }

OpenResult open_file(const std::string& path) {
  OpenResult result;
  // Owns the processor from here on, so the early return after a failed open also closes it.
  RawHandle handle(libraw_init(0));
  if (!handle) {
    result.error.code = -999999;  // no processor: reported as Unknown
    return result;
  }
  const int rc = libraw_open_file(handle.get(), path.c_str());
  if (rc != LIBRAW_SUCCESS) {
    result.error.code = rc;
    return result;
  }
  result.handle = std::move(handle);
  return result;
}

int unpack(libraw_data_t* handle) {
  handle->params.use_rawspeed = 1;
  // Must be set before libraw_unpack, which reads it; a file that needs more memory fails with
  // -100012, named TooBig above.
  handle->params.max_raw_memory_mb = 1024;
  return libraw_unpack(handle);
}

}  // namespace zv::libraw_helpers
