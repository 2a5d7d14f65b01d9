# Wayland protocols that the program and its tests speak besides the core
# protocol: their descriptions are kept in the tree, and Debian's
# wayland-scanner (libwayland-bin) turns each into a client header and the
# interface tables.
#   tesmarin_wayland_protocol(TARGET XML)
# adds both to TARGET; its sources include "<name>-client.h", <name> being
# the file name of XML without .xml.
find_package(PkgConfig)
if(PkgConfig_FOUND)
    pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET GLOBAL wayland-client)
endif()
find_program(TESMARIN_WAYLAND_SCANNER wayland-scanner)
if(WAYLAND_CLIENT_FOUND AND TESMARIN_WAYLAND_SCANNER)
    set(TESMARIN_WAYLAND ON)
else()
    set(TESMARIN_WAYLAND OFF)
endif()

function(tesmarin_wayland_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/wayland)
    set(header ${folder}/${name}-client.h)
    set(code ${folder}/${name}-protocol.c)
    add_custom_command(OUTPUT ${header} ${code}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${TESMARIN_WAYLAND_SCANNER} client-header ${xml} ${header}
        COMMAND ${TESMARIN_WAYLAND_SCANNER} private-code ${xml} ${code}
        DEPENDS ${xml}
        COMMENT "Generating the Wayland protocol code of ${name}")
    target_sources(${target} PRIVATE ${header} ${code})
    target_include_directories(${target} PRIVATE ${folder})
    target_link_libraries(${target} PRIVATE PkgConfig::WAYLAND_CLIENT)
endfunction()
