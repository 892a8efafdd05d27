# Writes the build identity source: a SHA-256 over the source revision and the generated
# sources (test files left out). Run at every build; the file is rewritten only when the value
# changes, so an unchanged tree recompiles nothing.
#   -DSOURCE_DIR=<project root> -DOUT=<file to write>
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
  OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_rc ERROR_QUIET)
if(NOT git_rc EQUAL 0)
  set(revision "no-revision")
endif()
set(material "revision ${revision}\n")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/generated/*")
list(SORT files)
foreach(f IN LISTS files)
  if(f MATCHES "_test\\.cpp$" OR f MATCHES "/(test|testdata|guest)/")
    continue()
  endif()
  file(SHA256 "${SOURCE_DIR}/${f}" digest)
  string(APPEND material "${f} ${digest}\n")
endforeach()
string(SHA256 identity "${material}")
set(text "// Written by the build: the identity of this build's sources.\nconst char* psx_build_identity() { return \"${identity}\"; }\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
