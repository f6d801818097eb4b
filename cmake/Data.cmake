# The game's data set, made at build time into build/bin.
#  - data-src/bin/ mirrors the game folder: hand-written text (configurations,
#    object lists, string table) is copied there as it is.
#  - every tools/gen-<name>/ is a generator program; it runs as
#        gen-<name> <game folder> <data-src folder>
#    in the game folder and writes its files below it (meshes, textures,
#    sounds ...). Generators must not depend on one another.
#  - cmake/PackData.cmake, when present, runs last over the result (archives,
#    scrambled configuration); it sees DATA_STAMPS, the steps before it.

set(DATA_STAMP_DIR ${CMAKE_BINARY_DIR}/data-stamps)
set(DATA_STAMPS)

file(GLOB_RECURSE DATA_TEXT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data-src/bin/*)
if(DATA_TEXT)
  add_custom_command(
    OUTPUT ${DATA_STAMP_DIR}/copy.stamp
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data-src/bin ${KELVOR_BIN}
    COMMAND ${CMAKE_COMMAND} -E touch ${DATA_STAMP_DIR}/copy.stamp
    DEPENDS ${DATA_TEXT}
    COMMENT "Copying hand-written data")
  list(APPEND DATA_STAMPS ${DATA_STAMP_DIR}/copy.stamp)
  set(DATA_COPY_STAMP ${DATA_STAMP_DIR}/copy.stamp)
endif()

file(GLOB DATA_GENERATORS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/gen-*)
foreach(dir ${DATA_GENERATORS})
  get_filename_component(name ${dir} NAME)
  if(TARGET ${name})
    file(GLOB_RECURSE gen_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data-src/${name}/*)
    add_custom_command(
      OUTPUT ${DATA_STAMP_DIR}/${name}.stamp
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVOR_BIN}
      COMMAND $<TARGET_FILE:${name}> ${KELVOR_BIN} ${CMAKE_SOURCE_DIR}/data-src
      COMMAND ${CMAKE_COMMAND} -E touch ${DATA_STAMP_DIR}/${name}.stamp
      DEPENDS ${name} ${gen_inputs} ${DATA_COPY_STAMP}
      WORKING_DIRECTORY ${KELVOR_BIN}
      COMMENT "Generating data: ${name}")
    list(APPEND DATA_STAMPS ${DATA_STAMP_DIR}/${name}.stamp)
  endif()
endforeach()

if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/PackData.cmake)
  include(PackData)
endif()

add_custom_target(data ALL DEPENDS ${DATA_STAMPS})
