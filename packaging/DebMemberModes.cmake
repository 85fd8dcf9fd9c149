# Run by cpack once the packages are made. cpack gives a .deb's own members (debian-binary and the
# two archives) the modes that its files got under the packer's umask; dpkg-deb gives them 644.
# Each member has a 60-byte header: name 16, time 12, owner 6, group 6, mode 8, size 10, "`\n".
foreach(Package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT Package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${Package} PackageSize)
  set(Offset 8)
  while(Offset LESS PackageSize)
    file(READ ${Package} Header OFFSET ${Offset} LIMIT 60)
    string(SUBSTRING "${Header}" 40 8 Mode)
    string(SUBSTRING "${Header}" 48 10 MemberSize)
    string(SUBSTRING "${Header}" 58 2 End)
    string(STRIP "${MemberSize}" MemberSize)
    if(NOT End STREQUAL "`\n" OR NOT MemberSize MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${Package}: no member header at byte ${Offset}")
    endif()
    if(NOT Mode STREQUAL "100644  ")
      math(EXPR ModeAt "${Offset} + 40")
      execute_process(COMMAND printf "100644  "
        COMMAND dd of=${Package} bs=1 seek=${ModeAt} conv=notrunc status=none
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    # Members start on even bytes.
    math(EXPR Offset "${Offset} + 60 + ${MemberSize} + ${MemberSize} % 2")
  endwhile()
endforeach()
