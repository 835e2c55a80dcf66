# One interface target that carries the language level, warnings and Qt strictness.
add_library(qrl_options INTERFACE)
target_compile_features(qrl_options INTERFACE cxx_std_20)
target_compile_options(qrl_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual)
if(QRL_WERROR)
    target_compile_options(qrl_options INTERFACE -Werror)
endif()
target_compile_definitions(qrl_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS)
target_include_directories(qrl_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# For long fuzzing runs: every library instrumented for libFuzzer's coverage and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer (clang only; see tests/fuzz/README.md).
option(QRL_FUZZ "Instrument the build for fuzzing" OFF)
if(QRL_FUZZ)
    target_compile_options(qrl_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(qrl_options INTERFACE -fsanitize=address,undefined)
endif()

# For the sanitizer leg of CI: every library and test checked by AddressSanitizer and
# UndefinedBehaviorSanitizer; undefined behaviour stops the test instead of only printing.
option(QRL_SANITIZE "Check the build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QRL_SANITIZE)
    target_compile_options(qrl_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(qrl_options INTERFACE -fsanitize=address,undefined)
endif()

# lld, where installed: every test executable links the large static layers, which ld.bfd
# does several times slower. Linking only, so compiled objects and their cache stay the same.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QRL_HAVE_LLD)
if(QRL_HAVE_LLD)
    target_link_options(qrl_options INTERFACE -fuse-ld=lld)
endif()
