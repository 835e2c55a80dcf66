# Precompiled headers: on a clean build (CI, a fresh checkout) most of the compile time goes
# into parsing the same Qt and standard headers again in every file. They are off under a
# compiler launcher such as ccache, which cannot cache a file that uses them, so a developer's
# incremental build keeps its cache hits; QRL_PCH=OFF switches them off everywhere.
option(QRL_PCH "Precompile the Qt and standard headers the layers share" ON)
set(qrl_use_pch ${QRL_PCH})
if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(qrl_use_pch OFF)
endif()

# Qt Core and the standard library only: every layer may use them, and most files include
# them anyway, so giving them to every file changes nothing but the time.
set(qrl_pch_core
    <QObject> <QString> <QStringList> <QList> <QHash> <QSet> <QMap> <QVariant> <QDateTime>
    <QUrl> <QDir> <QFile> <QFileInfo> <QTimer>
    <algorithm> <atomic> <functional> <memory> <mutex> <optional> <utility> <vector>)
set(qrl_pch_tests <QTest> <QSignalSpy>)

# qrl_precompile_layer(<target> [TESTS])
# Gives <target> the shared precompiled headers; TESTS adds Qt Test's.
function(qrl_precompile_layer target)
    if(NOT qrl_use_pch)
        return()
    endif()
    set(headers ${qrl_pch_core})
    if("TESTS" IN_LIST ARGN)
        list(APPEND headers ${qrl_pch_tests})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# qrl_reuse_test_pch(<test> <layer> <kind> <links>...)
# The tests of one layer are one file each and share their compile flags, so they share one
# precompiled header, built once by a small object library linking what the tests link.
function(qrl_reuse_test_pch test layer kind)
    if(NOT qrl_use_pch)
        return()
    endif()
    set(anchor qrl_${layer}_${kind}_pch)
    if(NOT TARGET ${anchor})
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${anchor}.cpp)
        file(WRITE ${source} "// holds the precompiled header of ${layer}'s ${kind}\n")
        add_library(${anchor} OBJECT ${source})
        set_target_properties(${anchor} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${anchor} PRIVATE ${ARGN})
        qrl_precompile_layer(${anchor} TESTS)
    endif()
    target_precompile_headers(${test} REUSE_FROM ${anchor})
    # A test includes its own moc output, so the file automoc adds is empty; loading the
    # precompiled header would cost it more than the rest of its compile.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${test}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
