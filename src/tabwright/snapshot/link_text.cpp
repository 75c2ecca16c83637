/*
 * Shortens URLs: one function drops the query and fragment, the other the page's own origin.
 */
#include "tabwright/snapshot/link_text.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace ovrin::snapshot {

std::string stripQueryString(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) return std::string(url);
  boost::urls::url stripped(*parsed);
  // Written out again as Go's net/url does: the scheme in lower case.
  stripped.normalize_scheme();
  stripped.remove_query();
  stripped.remove_fragment();
  return std::string(stripped.buffer());
}

std::string relativizeURL(std::string_view url, std::string_view origin) {
  if (origin.empty() || !url.starts_with(origin)) return std::string(url);
  std::string_view rest = url.substr(origin.size());
  if (!rest.empty() && rest.front() != '/') return std::string(url);
  return std::string(rest);
}

}  // namespace ovrin::snapshot
