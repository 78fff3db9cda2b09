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
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${FERRO_WERROR}>:-Werror>)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
