# What the Linux build finds as packages, provided for the cross build to Windows.

# RapidJSON is header-only: Debian's headers serve every target. The include folder holds only
# a link to them, since adding /usr/include itself would put the Linux system headers before
# mingw's.
set(TWD_RAPIDJSON_ROOT ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${TWD_RAPIDJSON_ROOT})
file(CREATE_LINK /usr/include/rapidjson ${TWD_RAPIDJSON_ROOT}/rapidjson SYMBOLIC)
set(RAPIDJSON_INCLUDE_DIRS ${TWD_RAPIDJSON_ROOT})

# GoogleTest from Debian's sources, built with the cross compiler.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

# Windows programs take their arguments and their entry point as UTF-16.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
