# The same sources give the same bytes wherever they are built: the folders
# of the sources and of the build are mapped out of the debug information and
# out of __FILE__, so that neither the binaries nor the packages name them.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(
        -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
        -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()

# A Windows program's header has room for the time it was linked, which
# nothing reads; GNU ld leaves it empty when told.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options(-Wl,--no-insert-timestamp)
endif()
