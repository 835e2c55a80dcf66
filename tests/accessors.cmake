cmake_minimum_required(VERSION 3.25)
# Fails when a library reaches for a process-wide instance instead of the one it was handed:
# the shell builds each service once and passes it down, tests build their own.
#   cmake -DSOURCE_DIR=<repo>/src -P accessors.cmake
set(libraries model platform hotkeys vault identity app views setup intents)
# The process-wide pools, the system clock's instance, and any type's shared or standard instance.
set(forbidden "GlobalQueues" "SystemClock::instance()" "::shared()" "::standard()"
    "QThreadPool::globalInstance()")

set(violations "")
foreach(library IN LISTS libraries)
    file(GLOB_RECURSE files ${SOURCE_DIR}/${library}/*.h ${SOURCE_DIR}/${library}/*.cpp)
    foreach(file IN LISTS files)
        file(READ ${file} text)
        foreach(accessor IN LISTS forbidden)
            string(FIND "${text}" "${accessor}" at)
            if(NOT at EQUAL -1)
                string(APPEND violations "\n  ${file}: ${accessor}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(violations)
    message(FATAL_ERROR "A library reaches for a process-wide instance:${violations}")
endif()
