find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
# pkg-config is asked once per build folder; the Windows build looks again when it is given other libraries,
# such as the FFmpeg without libx264 of the delivered build.
if(NOT "$ENV{PKG_CONFIG_LIBDIR}" STREQUAL "${HALVORUNE_PKG_CONFIG_LIBDIR}")
    unset(__pkg_config_checked_FFmpeg CACHE)
    set(HALVORUNE_PKG_CONFIG_LIBDIR "$ENV{PKG_CONFIG_LIBDIR}" CACHE INTERNAL "")
endif()
pkg_check_modules(FFmpeg REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)

if(HALVORUNE_DEVELOPMENT_TOOLS)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    # The tests' own TLS server.
    find_package(OpenSSL 3 REQUIRED COMPONENTS SSL)
    # The local stage runs on Linux: Qt's HTTP server and WebSockets can't be had for Windows here.
    if(NOT WIN32)
        find_package(Qt6 6.4 REQUIRED COMPONENTS HttpServer WebSockets)
    endif()
    # Without the folder names that it would define, which differ from one test program to the next.
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # The benchmarks, and the reference coder that a test checks parity against, are for Linux alone.
    if(NOT WIN32)
        find_package(benchmark REQUIRED)
        find_library(ISAL_LIBRARY isal REQUIRED)
    endif()
endif()
