// cairo objects that free themselves, and cairo output kept in memory: the
// picture tool makes whole files first and writes them as one group.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace vantrel::pictures {

using Surface =
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A cairo write function; closure is the std::string the bytes go on.
inline cairo_status_t AppendBytes(void* closure, const unsigned char* data,
                                  unsigned int length) {
  static_cast<std::string*>(closure)->append(
      reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace vantrel::pictures
