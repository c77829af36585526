# The Windows build's libraries and flags: Allegro, libopenmpt and GoogleTest from the prefix that
# windows/build_deps.sh fills, under the same target names as the Linux build's, everything
# linked statically so the piece needs no DLL beyond those Windows ships.
if(NOT ZIB_WINDOWS_PREFIX)
    message(FATAL_ERROR "set ZIB_WINDOWS_PREFIX to the folder windows/build_deps.sh prints")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${ZIB_WINDOWS_PREFIX})

# windres for the application manifest that windows/CMakeLists.txt links in.
enable_language(RC)

# Static Allegro, and a console program: main is the entry and messages reach standard output.
add_compile_definitions(ALLEGRO_STATICLINK ALLEGRO_USE_CONSOLE)
# libgcc, libstdc++ and the posix-threads runtime go into each executable.
add_link_options(-static)

add_library(PkgConfig::ALLEGRO INTERFACE IMPORTED)
set_target_properties(PkgConfig::ALLEGRO PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZIB_WINDOWS_PREFIX}/include
    INTERFACE_LINK_LIBRARIES "${ZIB_WINDOWS_PREFIX}/lib/liballeg.a;kernel32;user32;gdi32;comdlg32;ole32;dinput;ddraw;dxguid;winmm;dsound")

add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZIB_WINDOWS_PREFIX}/include
    INTERFACE_LINK_LIBRARIES "${ZIB_WINDOWS_PREFIX}/lib/libopenmpt.a;ole32;rpcrt4")

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
