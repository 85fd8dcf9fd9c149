# Every build of one version gives the same bytes. The time that the build stamps wherever a tool
# asks for one (Qt's resource compiler takes each file's time otherwise) is the one Debian's tools
# take: SOURCE_DATE_EPOCH where the caller set it, else the date of the changelog's newest entry,
# which needs no git history.
set(Changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${Changelog})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BINCODER_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  # " -- Name <mail>  Mon, 01 Jan 2024 00:00:00 +0000", the trailer of the newest entry.
  file(STRINGS ${Changelog} Trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" ChangelogDate "${Trailer}")
  execute_process(COMMAND date -u -d "${ChangelogDate}" +%s
    OUTPUT_VARIABLE BINCODER_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE DateFailed)
  if(DateFailed OR ChangelogDate STREQUAL "")
    message(FATAL_ERROR "No date in the newest entry of ${Changelog}")
  endif()
endif()
if(NOT BINCODER_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${BINCODER_SOURCE_DATE_EPOCH}', not a number of seconds")
endif()
# string(TIMESTAMP) takes it from the environment, for the dates written at configure time.
set(ENV{SOURCE_DATE_EPOCH} ${BINCODER_SOURCE_DATE_EPOCH})
# Every custom command (the resource compiler, the icons' scaling, the compressing) runs with it.
set_property(DIRECTORY PROPERTY RULE_LAUNCH_CUSTOM
  "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${BINCODER_SOURCE_DATE_EPOCH}")

# The folders that an install makes have the modes that Debian's have, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
