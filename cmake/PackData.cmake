# The last data step: the scrambled system configuration and the archives,
# made by the ltx and pak tools once every other data step (DATA_STAMPS) ran.
#  - data-src/system/system.ltx  -> build/bin/system.binary
#  - data-src/pak/<A>/           -> build/bin/<A>.pak for every <A> of
#    KELVOR_ARCHIVES (an archive whose folder is absent is made empty)

# The default key of scrambled configurations: a setting, not bytes in the
# code. Files scrambled with one key read only with the same key.
set(KELVOR_CRYPT_KEY
    "87baabbe8fafd6e3fcfffebabf95bea5a1abbcc78ea0bab5869b81fbe18dfaf7928cdbc891f3f49aa0df9ba99c92b7f5fac9f898e7cfeef5eca4deeccdaeebb7f6faeae7e8c3fcbbfacbd4a9e6b78da6e8dafd8dd2bde69aa3fe94b7c6"
    CACHE STRING "Default scrambling key of .binary configurations: hex digits, no 00 byte")
if(NOT KELVOR_CRYPT_KEY MATCHES "^([0-9a-fA-F][0-9a-fA-F])+$")
  message(FATAL_ERROR "KELVOR_CRYPT_KEY must be pairs of hex digits")
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/engine/ScrambleKey.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS KELVOR_CRYPT_KEY="${KELVOR_CRYPT_KEY}")

set(PACK_BEFORE ${DATA_STAMPS})

set(SYSTEM_CONFIG ${CMAKE_SOURCE_DIR}/data-src/system/system.ltx)
add_custom_command(
  OUTPUT ${KELVOR_BIN}/system.binary
  COMMAND $<TARGET_FILE:ltx> scramble ${SYSTEM_CONFIG} ${KELVOR_BIN}/system.binary
  DEPENDS ltx ${SYSTEM_CONFIG} ${PACK_BEFORE}
  COMMENT "Scrambling system.binary")
list(APPEND DATA_STAMPS ${KELVOR_BIN}/system.binary)

set(KELVOR_ARCHIVES data/levels)
foreach(archive ${KELVOR_ARCHIVES})
  set(folder ${CMAKE_SOURCE_DIR}/data-src/pak/${archive})
  set(inputs)
  if(IS_DIRECTORY ${folder})
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${folder}/*)
  else()
    set(folder ${CMAKE_BINARY_DIR}/empty-archive)
    file(MAKE_DIRECTORY ${folder})
  endif()
  get_filename_component(out_dir ${KELVOR_BIN}/${archive}.pak DIRECTORY)
  add_custom_command(
    OUTPUT ${KELVOR_BIN}/${archive}.pak
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND $<TARGET_FILE:pak> create ${KELVOR_BIN}/${archive}.pak ${folder}
    DEPENDS pak ${inputs} ${PACK_BEFORE}
    COMMENT "Packing ${archive}.pak")
  list(APPEND DATA_STAMPS ${KELVOR_BIN}/${archive}.pak)
endforeach()
