# Settings shared by every shipped binary and test program.
#
# ferro_target(<target> [<_WIN32_WINNT>]): warnings, the ANSI Win32 API, and a
# runtime linked in statically so that a binary imports only Windows system DLLs.
# Shipped binaries target Windows XP (0x0501); tests may ask for more.
function(ferro_target target)
  set(winnt 0x0501)
  if(ARGC GREATER 1)
    set(winnt ${ARGV1})
  endif()
  target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN _CRT_SECURE_NO_WARNINGS
                                               _WIN32_WINNT=${winnt})
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${FERRO_WERROR}>:/WX>)
    # The programs' .rc files embed their own manifest; the linker's default one would be a
    # second resource of the same type and id.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${FERRO_WERROR}>:-Werror>)
    # The same commit gives the same bytes in any folder: no folder of this machine in
    # debug information or __FILE__, and no link time in the PE header. The build folder
    # may lie inside the source tree; GCC tries the last map first, so it comes last.
    target_compile_options(
      ${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/ferro/src
                        -ffile-prefix-map=${CMAKE_BINARY_DIR}=/ferro/build>)
    target_link_options(${target} PRIVATE -static -Wl,--no-insert-timestamp)
  endif()
endfunction()

# ferro_ship(<target>): a binary of the kit. It is stripped where it is linked, so that the
# tests, the sample distribution and dist/ all use the bytes that ship. Its debug
# information goes to <file>.debug beside it, which the binary names in a GNU debug link
# (gdb finds it there); both are installed.
function(ferro_ship target)
  if(MSVC)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "ferro_ship(${target}): the toolchain's objcopy and strip are needed "
                        "(CMAKE_OBJCOPY '${CMAKE_OBJCOPY}', CMAKE_STRIP '${CMAKE_STRIP}')")
  endif()
  # Debug information for our own code too; -g does not change the code generated.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-g>)
  set(file $<TARGET_FILE:${target}>)
  # objcopy and strip write the time of day into the PE header unless SOURCE_DATE_EPOCH
  # says otherwise; 0 is what the linker writes.
  set(at_zero ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  add_custom_command(
    TARGET ${target}
    POST_BUILD
    COMMAND ${at_zero} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${at_zero} ${CMAKE_STRIP} --strip-all ${file}
    COMMAND ${at_zero} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    COMMENT "Stripping ${target}, its debug information kept beside it"
    VERBATIM)
  install(FILES ${file}.debug DESTINATION .)
endfunction()

# ferro_dll(<target> [WINNT <_WIN32_WINNT>] <sources...>): a DLL with ferro_target()'s settings,
# named <target>.dll as callers load it (MinGW would name it lib<target>.dll). Where a .def
# file among the sources lists plain export names while the objects carry the stdcall @n
# names, the linker is told to match the two.
function(ferro_dll target)
  cmake_parse_arguments(ARG "" "WINNT" "" ${ARGN})
  add_library(${target} SHARED ${ARG_UNPARSED_ARGUMENTS})
  ferro_target(${target} ${ARG_WINNT})
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(NOT MSVC AND ARG_UNPARSED_ARGUMENTS MATCHES "\\.def(;|$)")
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endfunction()

# ferro_windows_pch(<target>): Windows' headers compiled once for all of the target's sources.
# Under x86_64 they are more than twice as long, with the compiler's intrinsics. The code is the
# same; the debug information beside it differs a little.
function(ferro_windows_pch target)
  target_precompile_headers(${target} PRIVATE <windows.h>)
endfunction()
