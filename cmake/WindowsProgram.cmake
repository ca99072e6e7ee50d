# The Windows program: a window of its own with no console beside it, and a resource
# with its icon and its version, which Explorer, the taskbar and the installer's
# uninstall entry show.

set_target_properties(vormila-player PROPERTIES WIN32_EXECUTABLE ON)

# The icon: each size rendered from the same SVG as on Linux, then joined into one .ico
# (the installer takes it from here too).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(windows_icon_svg ${PROJECT_SOURCE_DIR}/app/data/vormila-player.svg)
set(windows_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/windows-icon)
set(windows_icon ${PROJECT_BINARY_DIR}/vormila-player.ico)
file(MAKE_DIRECTORY ${windows_icon_dir})
set(windows_icon_pngs)
foreach(size IN ITEMS 16 20 24 32 40 48 64 256)
    set(png ${windows_icon_dir}/${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
                ${windows_icon_svg}
        DEPENDS ${windows_icon_svg}
        VERBATIM)
    list(APPEND windows_icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${windows_icon}
    COMMAND ${IMAGEMAGICK_CONVERT} ${windows_icon_pngs} ${windows_icon}
    DEPENDS ${windows_icon_pngs}
    COMMENT "Joining the icon's sizes into vormila-player.ico"
    VERBATIM)

# FILEVERSION is four numbers; the project's version has three.
set(VORMILA_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(VORMILA_PUBLISHER "Vormila developers")
string(SUBSTRING "${VORMILA_RELEASE_DATE}" 0 4 VORMILA_RELEASE_YEAR)
set(VORMILA_ICON_PATH ${windows_icon})
configure_file(${CMAKE_CURRENT_LIST_DIR}/vormila-player.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/vormila-player.rc @ONLY)
target_sources(vormila-player PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vormila-player.rc)
# windres sees the icon only as a name in the script: the dependency is said here, and
# through a target, the program being made in another folder than the icon.
add_custom_target(windows_icon DEPENDS ${windows_icon})
add_dependencies(vormila-player windows_icon)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vormila-player.rc PROPERTIES
                            OBJECT_DEPENDS ${windows_icon})

