# Settings every Quillory target shares: the language standard, warnings and
# strict Qt defines. Every target links quillory_common.
add_library(quillory_common INTERFACE)

target_compile_features(quillory_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(quillory_common INTERFACE
    -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
    $<$<BOOL:${QUILLORY_WERROR}>:-Werror>)

target_compile_definitions(quillory_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_KEYWORDS
    QT_USE_QSTRINGBUILDER)

# A checked build (scripts/test.sh runs the core and command-line tests in
# one) finds memory faults and undefined behaviour, and stops at the first.
option(QUILLORY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUILLORY_SANITIZE)
    target_compile_options(quillory_common INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(quillory_common INTERFACE -fsanitize=address,undefined)
    target_compile_definitions(quillory_common INTERFACE QUILLORY_SANITIZED)
endif()

# A fuzzing build instruments every target for coverage and checks memory.
if(QUILLORY_BUILD_FUZZ)
    target_compile_options(quillory_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(quillory_common INTERFACE -fsanitize=address,undefined)
endif()

# An object used from a thread it does not belong to fails every test of the
# folder that calls this, also when a program the test starts says so on its
# error output, which the tests pass on. It applies at the end of the folder,
# to the tests defined after the call too.
function(quillory_fail_on_thread_warning)
    cmake_language(DEFER CALL _quillory_fail_on_thread_warning)
endfunction()
function(_quillory_fail_on_thread_warning)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        set_property(TEST ${tests} APPEND PROPERTY FAIL_REGULAR_EXPRESSION
            "Cannot create children for a parent that is in a different thread")
    endif()
endfunction()
