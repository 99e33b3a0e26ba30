# The NSIS installer installs for the current user alone, without administrator rights, into
# %LOCALAPPDATA%\Programs\Korvalo: the book folder "shuju" sits beside the program, so the
# program must go where its user may write.
#
# CMake's own installer template cannot say so: it always asks for administrator rights, puts a
# non-administrator's install into Documents, and an administrator's shortcuts and registry
# entries into the all-users places. The template is therefore copied with those choices
# replaced, and CPack finds the copy first on CMAKE_MODULE_PATH.
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")

set(korvalo_nsis_template "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in")
file(READ "${korvalo_nsis_template}" korvalo_nsis)
# Each choice replaced, and each replacement checked: a newer CMake that words its template
# differently stops the configure here instead of building an installer that lands elsewhere.
foreach(change
    "RequestExecutionLevel admin|RequestExecutionLevel user"
    "StrCpy $INSTDIR \"$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\"|StrCpy $INSTDIR \"@CPACK_NSIS_INSTALL_ROOT@\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
    "SetShellVarContext all|SetShellVarContext current"
    "StrCpy $SV_ALLUSERS \"AllUsers\"|StrCpy $SV_ALLUSERS \"JustMe\"")
  string(REPLACE "|" ";" change "${change}")
  list(GET change 0 from)
  list(GET change 1 to)
  string(FIND "${korvalo_nsis}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${korvalo_nsis_template} no longer holds '${from}': "
                        "see cmake/nsis-per-user.cmake")
  endif()
  string(REPLACE "${from}" "${to}" korvalo_nsis "${korvalo_nsis}")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/nsis-per-user/NSIS.template.in" "${korvalo_nsis}")
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_BINARY_DIR}/nsis-per-user")
