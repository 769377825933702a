# Writes the version source (OUTPUT): the project's version number, its release date and,
# when SOURCE_DIR is a git checkout, the commit it was built from ("+" after it when tracked
# files differ from that commit). Run at every build; the file is only rewritten when its text changes, so an
# unchanged commit recompiles nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DRELEASE_DATE=... -DOUTPUT=... -P version-info.cmake
set(commit "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(commit "")
  else()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND NOT changes STREQUAL "")
      string(APPEND commit "+")
    endif()
  endif()
endif()

set(text "// Written by cmake/version-info.cmake at build time.
#include \"app/version.hpp\"

namespace vl {
const char kVersionNumber[] = \"${VERSION}\";
const char kVersionCommit[] = \"${commit}\";
const char kReleaseDate[] = \"${RELEASE_DATE}\";
}  // namespace vl
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
