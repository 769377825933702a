/*
 * Joins the program name and version number, adding the commit only when one is recorded.
 */
#include "app/version.hpp"

namespace vl {

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += kVersionNumber;
  if (kVersionCommit[0] != '\0') {
    line += " (commit ";
    line += kVersionCommit;
    line += ')';
  }
  return line;
}

}  // namespace vl
