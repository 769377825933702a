#pragma once
// The site's own style sheet and script: no fonts, scripts or anything else from outside.

namespace vl::site {

extern const char* const kSiteCss;
extern const char* const kSiteJs;

}  // namespace vl::site
