# The web build's libraries and flags: Allegro with the web platform and libopenmpt from the
# prefix that web/build_deps.sh fills, under the same target names as the Linux build's, and the
# link that makes zib.js a module the page creates (the contract is in web/allegro/web_library.js).
if(NOT ZIB_WEB_PREFIX)
    message(FATAL_ERROR "set ZIB_WEB_PREFIX to the folder web/build_deps.sh prints")
endif()

# Exceptions are caught as on the desktop (libopenmpt throws inside, and catches at its C
# interface; the music's refill guards its timer callback).
add_compile_options(-Oz -flto -fexceptions)

add_library(PkgConfig::ALLEGRO INTERFACE IMPORTED)
set_target_properties(PkgConfig::ALLEGRO PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZIB_WEB_PREFIX}/include
    INTERFACE_LINK_LIBRARIES ${ZIB_WEB_PREFIX}/lib/liballeg.a
    INTERFACE_LINK_OPTIONS "SHELL:--js-library ${ZIB_WEB_PREFIX}/lib/allegro_web.js")

add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ZIB_WEB_PREFIX}/include
    INTERFACE_LINK_LIBRARIES ${ZIB_WEB_PREFIX}/lib/libopenmpt.a)

# The page has one thread: pthreads would need cross-origin isolation headers that plain static
# hosting does not send. Nothing of the piece's starts a thread there.
add_library(Threads::Threads INTERFACE IMPORTED)

# ASYNCIFY lets the frame wait sleep on the page's event loop (web_page_wait, the library's one
# import that sleeps), so the main loop stays as it is.
# Only direct calls are unwound: the wait is reached by direct calls alone, and instrumenting
# every indirect call as well makes the wasm 60% larger (2.97 MB against 1.86 MB). The price is
# the library's rest() and readkey(), which would sleep through a driver's pointer; the piece
# calls neither.
add_link_options(-Oz -flto -fexceptions -sMODULARIZE=1 -sEXPORT_NAME=create_zib -sEXIT_RUNTIME=1 -sENVIRONMENT=web
    -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1 "-sASYNCIFY_IMPORTS=['web_page_wait']" -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=['FS','HEAPU8']" "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")
