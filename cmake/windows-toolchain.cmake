# Builds the program for 64-bit Windows. HALVORUNE_WINDOWS_PREFIXES names the folders of the Windows
# libraries that scripts/windows-dependencies builds.
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HALVORUNE_WINDOWS_PREFIXES)
list(APPEND CMAKE_FIND_ROOT_PATH ${HALVORUNE_WINDOWS_PREFIXES})

# pkg-config sees the Windows libraries alone.
set(pkg_config_path "")
foreach(prefix IN LISTS HALVORUNE_WINDOWS_PREFIXES)
    list(APPEND pkg_config_path ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" pkg_config_path "${pkg_config_path}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_path}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
