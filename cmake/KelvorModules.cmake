# Helpers that turn the source tree into targets by convention.

# All C/C++ sources under a folder (recursively), re-globbed on every build.
function(kelvor_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A static library from the sources, or an interface target while the folder
# is still empty, so that later modules can already link it.
function(kelvor_static_or_interface name sources dep)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${dep})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${dep})
  endif()
endfunction()

# tools/<name>/*.cpp -> program <name> in build/bin, linked with the game's code.
function(kelvor_tools root)
  file(GLOB entries LIST_DIRECTORIES true ${root}/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      get_filename_component(name ${entry} NAME)
      file(GLOB_RECURSE src CONFIGURE_DEPENDS ${entry}/*.cpp)
      if(src)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE game)
      endif()
    endif()
  endforeach()
endfunction()

# tests/<group>/*.cpp -> one GoogleTest program per group; files named *_gl.cpp
# go into <group>_gl, labelled "gl", which needs a display (run under xvfb-run).
# A group folder may hold fixtures; the tests find them through KELVOR_TEST_DATA.
# A sub-folder tests/<group>/lib<name>/ becomes the shared library
# lib<name>.so in build/tests, built before the group's programs.
function(kelvor_tests root)
  file(GLOB groups LIST_DIRECTORIES true ${root}/*)
  foreach(group ${groups})
    if(NOT IS_DIRECTORY ${group})
      continue()
    endif()
    get_filename_component(name ${group} NAME)
    set(test_libs)
    file(GLOB libdirs LIST_DIRECTORIES true ${group}/lib*)
    foreach(libdir ${libdirs})
      file(GLOB_RECURSE libsrc CONFIGURE_DEPENDS ${libdir}/*.cpp)
      if(IS_DIRECTORY ${libdir} AND libsrc)
        get_filename_component(libname ${libdir} NAME)
        string(SUBSTRING ${libname} 3 -1 libname)
        add_library(${libname} SHARED ${libsrc})
        target_include_directories(${libname} PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${libname} PRIVATE platform)
        set_target_properties(${libname} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        list(APPEND test_libs ${libname})
      endif()
    endforeach()
    file(GLOB src CONFIGURE_DEPENDS ${group}/*.cpp)
    set(plain ${src})
    list(FILTER plain EXCLUDE REGEX "_gl\\.cpp$")
    set(gl ${src})
    list(FILTER gl INCLUDE REGEX "_gl\\.cpp$")
    foreach(kind plain gl)
      if(NOT ${kind})
        continue()
      endif()
      if(kind STREQUAL "gl")
        set(target test_${name}_gl)
        set(label gl)
      else()
        set(target test_${name})
        set(label unit)
      endif()
      add_executable(${target} ${${kind}})
      target_link_libraries(${target} PRIVATE game GTest::gtest GTest::gtest_main GTest::gmock)
      if(kind STREQUAL "gl")
        # Display tests drive SDL and read GL back themselves.
        target_link_libraries(${target} PRIVATE PkgConfig::SDL2 OpenGL::GL)
      endif()
      target_compile_definitions(${target} PRIVATE KELVOR_TEST_DATA="${group}" KELVOR_BIN_DIR="${KELVOR_BIN}")
      set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      if(test_libs)
        add_dependencies(${target} ${test_libs})
      endif()
      gtest_discover_tests(${target}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        PROPERTIES LABELS ${label} ENVIRONMENT "KELVOR_AUTOMATED=1"
        DISCOVERY_TIMEOUT 60)
    endforeach()
  endforeach()
endfunction()

# bench/*.cpp -> one benchmark program each, in build/bench.
function(kelvor_benchmarks root)
  file(GLOB src CONFIGURE_DEPENDS ${root}/*.cpp)
  foreach(file ${src})
    get_filename_component(name ${file} NAME_WE)
    add_executable(bench_${name} ${file})
    target_link_libraries(bench_${name} PRIVATE game benchmark::benchmark)
    # Some benchmarks measure against SDL and GL called directly.
    target_link_libraries(bench_${name} PRIVATE PkgConfig::SDL2 OpenGL::GL)
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()
