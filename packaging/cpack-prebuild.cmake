# Runs in the package's staging folder before CPack packs it. The session
# reads autostart entries from /etc/xdg/autostart only, but a build
# configured for another prefix installs the entry under <prefix>/etc: the
# package moves it into place. Man pages are compressed, as Debian has them.
file(GLOB_RECURSE staged_etc LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/etc/*)
foreach(file ${staged_etc})
    string(REGEX REPLACE "^usr/" "" target ${file})
    get_filename_component(folder ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${target} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(RENAME ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${file} ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${target})
endforeach()
file(REMOVE_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/etc)

file(GLOB man_pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/man/man1/*.1)
foreach(page ${man_pages})
    execute_process(COMMAND gzip -9 -n -f ${page} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot compress ${page}")
    endif()
endforeach()
