# The hardening that Debian's build flags give (dpkg-buildflags with hardening=+all), for every
# target: stack protector, format checks, read-only relocations bound at start-up, and fortified
# library calls. Fortification needs optimisation, and the sanitizers check those calls themselves
# (the fortified variants would pass them by), so it is left out of the Debug and sanitizer builds.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
add_link_options(LINKER:-z,relro LINKER:-z,now)
string(FIND "${CMAKE_CXX_FLAGS}" "-fsanitize" Sanitized)
if(Sanitized EQUAL -1)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

# The installed programs find Qt in the system's folders: no $ORIGIN search path, which
# qt_standard_project_setup() would give them; the build tree keeps its own.
set(CMAKE_SKIP_INSTALL_RPATH ON)
