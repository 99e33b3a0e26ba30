# Install layout and packages: one folder with the program, the login program it starts
# (korvalo-login, the only one that links the browser engine), their libraries and, at run time,
# the book folder "shuju" beside the program (the program makes it on first start).
install(TARGETS korvalo korvalo-login RUNTIME DESTINATION .)

if(WIN32)
  # A window program: no console window opens beside it. The login program stays a console
  # program: it speaks to the program over its standard input and output, and is started
  # without a console window.
  set_target_properties(korvalo PROPERTIES WIN32_EXECUTABLE ON)
  # The MSVC runtime DLLs.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)
  # Qt's DLLs, plugins and translations beside both programs; for the login program also the
  # browser engine: QtWebEngineProcess.exe, its resources and its locales. windeployqt looks only
  # at the programs it is given, so each is deployed in turn into the same folder.
  if(TARGET Qt6::windeployqt)
    set(korvalo_windeployqt "$<TARGET_FILE:Qt6::windeployqt>")
  else()
    find_program(KORVALO_WINDEPLOYQT windeployqt
                 HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" REQUIRED)
    set(korvalo_windeployqt "${KORVALO_WINDEPLOYQT}")
  endif()
  foreach(program korvalo korvalo-login)
    install(CODE "
      execute_process(
        COMMAND \"${korvalo_windeployqt}\" $<IF:$<CONFIG:Debug>,--debug,--release>
                --no-compiler-runtime --dir \"\${CMAKE_INSTALL_PREFIX}\"
                \"\${CMAKE_INSTALL_PREFIX}/${program}.exe\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
  # Without the engine's process and resources the login window cannot open: stop here rather
  # than ship a program that cannot log in.
  install(CODE "
    foreach(part QtWebEngineProcess.exe resources/qtwebengine_resources.pak
                 translations/qtwebengine_locales/zh-CN.pak)
      if(NOT EXISTS \"\${CMAKE_INSTALL_PREFIX}/\${part}\")
        message(FATAL_ERROR \"windeployqt left out \${part}\")
      endif()
    endforeach()")
endif()

# The word-frequency dictionary of the root-word analysis ("词根分析"): the data file of
# Debian's python3-jieba (Expat licence). On Linux the program reads it where Debian installs it;
# the Windows install puts a copy named jieba_dict.txt beside the program, with its licence.
# A Windows build machine without Debian's file names a copy with -DKORVALO_JIEBA_DICT=...
set(KORVALO_JIEBA_DICT "/usr/lib/python3/dist-packages/jieba/dict.txt" CACHE FILEPATH
    "The jieba word-frequency dictionary (dict.txt) the Windows install copies beside the program")
set(KORVALO_JIEBA_COPYRIGHT "/usr/share/doc/python3-jieba/copyright" CACHE FILEPATH
    "The dictionary's copyright and licence file")
if(WIN32)
  if(EXISTS "${KORVALO_JIEBA_DICT}")
    install(FILES "${KORVALO_JIEBA_DICT}" DESTINATION . RENAME jieba_dict.txt)
    if(EXISTS "${KORVALO_JIEBA_COPYRIGHT}")
      install(FILES "${KORVALO_JIEBA_COPYRIGHT}" DESTINATION . RENAME jieba_dict_copyright.txt)
    endif()
  else()
    message(WARNING "KORVALO_JIEBA_DICT (${KORVALO_JIEBA_DICT}) does not exist: the install has "
                    "no dictionary and 词根分析 will say so")
  endif()
endif()

set(CPACK_PACKAGE_NAME "Korvalo")
set(CPACK_PACKAGE_VENDOR "Korvalo")
set(CPACK_PACKAGE_VERSION "0.1.0")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "直通车数据整合软件")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvalo")
set(CPACK_PACKAGE_EXECUTABLES "korvalo;Korvalo")
if(WIN32)
  set(CPACK_GENERATOR "ZIP;NSIS")
  # The book lives beside the program, so the program goes where its user may write: the
  # user's own programs folder, installed without administrator rights (cmake/nsis-per-user.cmake).
  include(cmake/nsis-per-user.cmake)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN "korvalo.exe")
  set(CPACK_NSIS_DISPLAY_NAME "Korvalo")
  set(CPACK_NSIS_PACKAGE_NAME "Korvalo")
else()
  set(CPACK_GENERATOR "TGZ")
endif()
include(CPack)
