# Read by cpack: a package whose changelog does not start with its own
# version would tell apt and the user the wrong history.
file(STRINGS "${CPACK_OVRIN_CHANGELOG}" latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^ovrin \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CPACK_OVRIN_CHANGELOG}: the first line is not a Debian changelog entry: ${latest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "${CPACK_OVRIN_CHANGELOG}: the latest entry is ${CMAKE_MATCH_1}, the package is "
                      "${CPACK_PACKAGE_VERSION}: add an entry for ${CPACK_PACKAGE_VERSION}")
endif()
