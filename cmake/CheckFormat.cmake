# Checks that every tracked C++ file is formatted as .clang-format asks. Run by the `style` test:
#   cmake -DSOURCE_DIR=<repository> -DCLANG_FORMAT=<clang-format> -P CheckFormat.cmake
# Lists the files git tracks (every .cpp and .h below the repository outside build trees when the
# sources are not a git checkout) and fails on the first difference clang-format reports.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND git ls-files -- "*.cpp" "*.h"
                WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE tracked RESULT_VARIABLE git_result ERROR_QUIET)
if(git_result EQUAL 0 AND tracked)
    string(REPLACE "\n" ";" files "${tracked}")
    list(FILTER files EXCLUDE REGEX "^$")
else()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
         ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/perf/*.cpp ${SOURCE_DIR}/perf/*.h
         ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
endif()
list(LENGTH files count)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Formatting differs from .clang-format (run clang-format -i on the files above)")
endif()
message(STATUS "${count} files formatted as .clang-format asks")
