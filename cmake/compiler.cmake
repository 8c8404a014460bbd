set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

include_directories(${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

# The same for libraries and programs, so that they can share precompiled headers. The options are the C and
# C++ compilers' alone: Windows programs also compile resource scripts.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fPIC>)

# Designated initialisers leave out the members that keep their defaults, on purpose.
set(warnings -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 raises these inside correct uses of std::string and std::optional.
    list(APPEND warnings -Wno-restrict -Wno-maybe-uninitialized)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${warnings}>")

if(WIN32)
    enable_language(RC)
    # Windows 10 and later; windows.h without min and max, nor the rarely used half of itself.
    add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)

    # Built elsewhere, the programs and tests run under Wine, which finds the libraries' DLLs and MinGW's.
    if(CMAKE_CROSSCOMPILING)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                        OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                        OUTPUT_VARIABLE threads OUTPUT_STRIP_TRAILING_WHITESPACE)
        cmake_path(GET runtime PARENT_PATH runtime)
        cmake_path(GET threads PARENT_PATH threads)
        set(HALVORUNE_WINDOWS_DLL_FOLDERS ${runtime} ${threads})
        foreach(prefix IN LISTS HALVORUNE_WINDOWS_PREFIXES)
            list(APPEND HALVORUNE_WINDOWS_DLL_FOLDERS ${prefix}/bin)
        endforeach()
        set(wine_path "")
        foreach(folder IN LISTS HALVORUNE_WINDOWS_DLL_FOLDERS)
            string(REPLACE "/" "\\" folder "Z:${folder}")
            string(APPEND wine_path "${folder};")
        endforeach()
        set(wine_prefix ${PROJECT_BINARY_DIR}/wine)
        configure_file(${CMAKE_CURRENT_LIST_DIR}/wine.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
                       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
    endif()
endif()

if(HALVORUNE_SANITIZERS)
    add_compile_options(-fsanitize=${HALVORUNE_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${HALVORUNE_SANITIZERS})
endif()

find_program(CCACHE ccache)
if(CCACHE)
    # Relative paths let several checkouts share one cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fpch-preprocess>)
    endif()
endif()

find_program(MOLD mold)
# mold writes no Windows programs.
if(MOLD AND NOT WIN32)
    add_link_options(-fuse-ld=mold)
    # Before 2.4, mold began a program's RELRO at a .tbss that ended the page before it, and the loader then
    # refused the program ("cannot apply additional memory protection after relocation"), as the layout of its
    # sections happened to fall. Segments that each begin a page leave no such end.
    execute_process(COMMAND ${MOLD} --version OUTPUT_VARIABLE mold_version)
    if(mold_version MATCHES "mold ([0-9.]+)" AND CMAKE_MATCH_1 VERSION_LESS 2.4)
        add_link_options(-Wl,-z,separate-loadable-segments)
    endif()
endif()
