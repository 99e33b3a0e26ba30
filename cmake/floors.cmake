# The rooms of the program stand on floors, and includes point down only: a file may include
# files of its own room and of rooms on lower floors, never of a room on its own floor or above.
# Core files (korvalo_base, korvalo_core) also never include the window toolkit in ui/.
# Checked at every configure, so a wrong include stops the build where it is written.
set(KORVALO_FLOORS
  "text"
  "ui"
  "book web"
  "lists"
  "login"
  "queries pictures insight"
  "history"
  "advanced"
  "app")

function(korvalo_floor_of room out)
  set(level 0)
  foreach(floor IN LISTS KORVALO_FLOORS)
    string(REPLACE " " ";" rooms "${floor}")
    if(room IN_LIST rooms)
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

function(korvalo_check_floors)
  set(faults "")
  foreach(floor IN LISTS KORVALO_FLOORS)
    string(REPLACE " " ";" rooms "${floor}")
    foreach(room IN LISTS rooms)
      file(GLOB files "${CMAKE_SOURCE_DIR}/${room}/*.h" "${CMAKE_SOURCE_DIR}/${room}/*.cpp")
      korvalo_floor_of(${room} own)
      foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
        foreach(line IN LISTS lines)
          string(REGEX REPLACE ".*\"([a-z_]+)/.*" "\\1" target "${line}")
          if(target STREQUAL room)
            continue()
          endif()
          korvalo_floor_of(${target} theirs)
          if(theirs EQUAL -1)
            continue()  # a system or third-party header
          endif()
          if(NOT theirs LESS own)
            file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${file}")
            string(STRIP "${line}" line)
            list(APPEND faults "${name}: ${line} (${target}/ is not below ${room}/)")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  # Core files and the headers beside them never reach into the window toolkit.
  foreach(library korvalo_base korvalo_core)
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(sources ${library} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${CMAKE_SOURCE_DIR}/${source}")
      endif()
      string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
      foreach(path IN ITEMS "${source}" "${header}")
        if(NOT EXISTS "${path}" OR NOT path MATCHES "\\.(h|cpp)$")
          continue()
        endif()
        file(RELATIVE_PATH file "${CMAKE_SOURCE_DIR}" "${path}")
        file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"ui/")
        foreach(line IN LISTS lines)
          string(STRIP "${line}" line)
          list(APPEND faults "${file}: ${line} (a core file of ${library} includes the window toolkit)")
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES faults)
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes that point up or sideways:\n  ${text}")
  endif()
endfunction()
