# qrl_group_test(<group> <target>)
# Adds <target> to the build target <group>_tests, so that one layer's tests can be built alone
# (the sanitizer leg of CI builds only the core layers' tests).
function(qrl_group_test group target)
    if(NOT TARGET ${group}_tests)
        add_custom_target(${group}_tests)
    endif()
    add_dependencies(${group}_tests ${target})
endfunction()

# qrl_add_layer_tests(<layer> [LINK <targets>...])
# Every tests/<layer>/<name>test.cpp becomes the executable <name>test, registered in CTest
# as <layer>.<name>test, labelled with its layer and run headless.
function(qrl_add_layer_tests layer)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*test.cpp)
    foreach(source IN LISTS tests)
        get_filename_component(name ${source} NAME_WE)
        add_executable(${name} ${source})
        target_link_libraries(${name} PRIVATE qrl_testlib qrl_${layer} ${ARG_LINK} Qt6::Test)
        qrl_reuse_test_pch(${name} ${layer} tests qrl_testlib qrl_${layer} ${ARG_LINK} Qt6::Test)
        add_test(NAME ${layer}.${name} COMMAND ${name})
        qrl_group_test(${layer} ${name})
        set_tests_properties(${layer}.${name} PROPERTIES
            LABELS ${layer}
            TIMEOUT 300
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QRL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    endforeach()
endfunction()

# qrl_add_session_tests(<layer> [X11 <names>...] [LINK <targets>...])
# Every tests/<layer>/<name>session.cpp needs desktop services: it becomes the executable
# <name>session, run by tests/run-in-session.sh inside a private D-Bus session bus (and, for the
# names listed after X11, a private Xvfb display), so it never touches the developer's own
# session.
function(qrl_add_session_tests layer)
    cmake_parse_arguments(ARG "" "" "X11;LINK" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*session.cpp)
    set(runner ${PROJECT_SOURCE_DIR}/tests/run-in-session.sh)
    foreach(source IN LISTS tests)
        get_filename_component(name ${source} NAME_WE)
        add_executable(${name} ${source})
        target_link_libraries(${name} PRIVATE qrl_testlib qrl_${layer} ${ARG_LINK} Qt6::Test)
        qrl_reuse_test_pch(${name} ${layer} session qrl_testlib qrl_${layer} ${ARG_LINK} Qt6::Test)
        qrl_group_test(${layer} ${name})
        if(name IN_LIST ARG_X11)
            add_test(NAME ${layer}.${name} COMMAND sh ${runner} --x11 $<TARGET_FILE:${name}>)
            set(platform xcb)
        else()
            add_test(NAME ${layer}.${name} COMMAND sh ${runner} $<TARGET_FILE:${name}>)
            set(platform offscreen)
        endif()
        set_tests_properties(${layer}.${name} PROPERTIES
            LABELS "${layer};session"
            TIMEOUT 300
            ENVIRONMENT "QT_QPA_PLATFORM=${platform};QRL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    endforeach()
endfunction()
