cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and checks the desktop files there with the
# freedesktop validators; any complaint, warnings included, fails.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch folder> -P desktopfiles.cmake
set(app_id com.pellwick.quorrel)
file(REMOVE_RECURSE ${PREFIX})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(STRIP "${out}" out)
    list(JOIN ARGN " " command)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${command} failed (${status}):\n${out}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

set(desktop ${PREFIX}/share/applications/${app_id}.desktop)
set(metainfo ${PREFIX}/share/metainfo/${app_id}.metainfo.xml)
set(icon ${PREFIX}/share/icons/hicolor/scalable/apps/${app_id}.svg)
set(service ${PREFIX}/share/dbus-1/services/${app_id}.service)
set(search_provider ${PREFIX}/share/gnome-shell/search-providers/${app_id}.search-provider.ini)
set(krunner_plugin ${PREFIX}/share/krunner/dbusplugins/${app_id}.desktop)
foreach(file IN ITEMS ${PREFIX}/bin/quorrel ${desktop} ${metainfo} ${icon} ${service}
                      ${search_provider} ${krunner_plugin})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

run(desktop-file-validate ${desktop})
if(NOT run_output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate:\n${run_output}")
endif()
run(appstreamcli validate --no-net --pedantic ${metainfo})
run(appstreamcli validate-tree --no-net ${PREFIX})

# The bus starts the program installed beside it for the application's own name.
file(STRINGS ${service} service_lines)
foreach(line IN ITEMS "[D-BUS Service]" "Name=${app_id}" "Exec=${PREFIX}/bin/quorrel --background")
    if(NOT line IN_LIST service_lines)
        message(FATAL_ERROR "${service} lacks the line ${line}")
    endif()
endforeach()

# Both searches find the running app by its bus name, at the paths it exports them on.
file(STRINGS ${search_provider} provider_lines)
foreach(line IN ITEMS "DesktopId=${app_id}.desktop" "BusName=${app_id}"
                      "ObjectPath=/com/pellwick/quorrel/SearchProvider" "Version=2")
    if(NOT line IN_LIST provider_lines)
        message(FATAL_ERROR "${search_provider} lacks the line ${line}")
    endif()
endforeach()
file(STRINGS ${krunner_plugin} plugin_lines)
foreach(line IN ITEMS "X-Plasma-API=DBus" "X-Plasma-DBusRunner-Service=${app_id}"
                      "X-Plasma-DBusRunner-Path=/com/pellwick/quorrel/KRunner")
    if(NOT line IN_LIST plugin_lines)
        message(FATAL_ERROR "${krunner_plugin} lacks the line ${line}")
    endif()
endforeach()
