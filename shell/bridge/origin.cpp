#include "bridge/origin.h"

#include <cctype>

namespace bridge {

std::string origin_of(std::string_view uri) {
  size_t scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return "";
  size_t authority_end = uri.find_first_of("/?#", scheme_end + 3);
  std::string_view origin = uri.substr(0, authority_end);
  // Credentials in the authority ("http://127.0.0.1:8080@evil") make it another host.
  if (origin.find('@') != std::string_view::npos) return "";
  std::string out(origin);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_app_origin(std::string_view uri, std::string_view dev_origin) {
  std::string origin = origin_of(uri);
  if (origin.empty()) return false;
  if (origin == kBundleOrigin) return true;
  return !dev_origin.empty() && origin == origin_of(dev_origin);
}

}  // namespace bridge
