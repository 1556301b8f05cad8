# Generates the built-in ubershader archive: the catalogue compressed with zstd at build time
# and compiled into `engine` as UBERARCHIVE_PACKAGE, with <gltfio/materials/uberarchive.h>.

set(UBERARCHIVE_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(UBERARCHIVE_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/uberarchive)
set(UBERARCHIVE_CATALOGUE ${UBERARCHIVE_SOURCE_DIR}/ubershader.catalogue)

add_executable(uberarchive_gen ${UBERARCHIVE_SOURCE_DIR}/uberarchive_gen.cpp)
target_link_libraries(uberarchive_gen PRIVATE zstd::libzstd_shared)

configure_file(${UBERARCHIVE_SOURCE_DIR}/uberarchive.h.in
        ${UBERARCHIVE_OUTPUT_DIR}/include/gltfio/materials/uberarchive.h COPYONLY)

add_custom_command(
        OUTPUT ${UBERARCHIVE_OUTPUT_DIR}/uberarchive.cpp
        COMMAND uberarchive_gen ${UBERARCHIVE_CATALOGUE} ${UBERARCHIVE_OUTPUT_DIR}/uberarchive.cpp
        DEPENDS uberarchive_gen ${UBERARCHIVE_CATALOGUE}
        COMMENT "Compressing the ubershader archive"
        VERBATIM)

target_sources(engine PRIVATE ${UBERARCHIVE_OUTPUT_DIR}/uberarchive.cpp)
target_include_directories(engine PUBLIC $<BUILD_INTERFACE:${UBERARCHIVE_OUTPUT_DIR}/include>)

if(VELKARI_INSTALL)
  install(FILES ${UBERARCHIVE_OUTPUT_DIR}/include/gltfio/materials/uberarchive.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkari/gltfio/materials)
endif()
