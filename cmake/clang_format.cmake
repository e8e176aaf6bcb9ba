# Checks (or, with -DFIX=ON, applies) the repository's clang-format settings on
# every C++ source of the native programs. Run as a script:
#   cmake -DSOURCE_DIR=<repo> [-DFIX=ON] [-DCLANG_FORMAT=clang-format] -P cmake/clang_format.cmake
# The build offers it as the targets format-check and format.
if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT CLANG_FORMAT)
  find_program(CLANG_FORMAT NAMES clang-format clang-format-16 clang-format-15 clang-format-14 REQUIRED)
endif()

set(folders shell capture common audio-service)
set(files "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    message(FATAL_ERROR "clang-format: the folder ${folder} is missing from ${SOURCE_DIR}")
  endif()
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND files ${found})
endforeach()
list(SORT files)
list(LENGTH files count)

if(FIX)
  execute_process(COMMAND "${CLANG_FORMAT}" -i --style=file ${files} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "clang-format could not format the sources")
  endif()
  message(STATUS "clang-format: formatted ${count} files")
  return()
endif()

set(unformatted "")
foreach(file IN LISTS files)
  execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file "${file}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    list(APPEND unformatted "${relative}")
  endif()
endforeach()
if(unformatted)
  list(LENGTH unformatted bad)
  list(JOIN unformatted "\n  " listing)
  message(FATAL_ERROR "clang-format: ${bad} of ${count} files differ from .clang-format:\n  ${listing}\n"
                      "Fix them with: cmake -DFIX=ON -P cmake/clang_format.cmake (or the build target format)")
endif()
message(STATUS "clang-format: ${count} files match .clang-format")
