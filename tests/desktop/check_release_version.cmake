# Fails unless debian/changelog's newest entry and the metainfo's first
# release carry VERSION (the project's version text).
file(STRINGS ${CHANGELOG} changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "^korvan \\(([^-)]+)-[^)]*\\)" _ "${changelog_head}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "debian/changelog's newest entry is '${CMAKE_MATCH_1}', the project's version ${VERSION}")
endif()
file(READ ${METAINFO} metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" _ "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "the metainfo's newest release is '${CMAKE_MATCH_1}', the project's version ${VERSION}")
endif()
