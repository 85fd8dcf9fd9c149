# Installs a program. A stripped install (cpack's, or cmake --install --strip) also drops the
# .comment section, the compiler's name and version from every object linked in, as Debian's
# dh_strip does: strip keeps it, and the program does not need it.
function(InstallProgram Target)
  install(TARGETS ${Target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(Installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${Target}>")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"${Installed}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()
