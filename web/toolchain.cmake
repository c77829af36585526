# Building for the browser with Debian's emscripten: its own toolchain file, with the environment
# its compiler needs on every compile and link (Debian's node modules, and no fetch of node's
# own under emcc's tools).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(zib_emscripten_env env NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch)
set(CMAKE_C_COMPILER_LAUNCHER ${zib_emscripten_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${zib_emscripten_env})
set(CMAKE_C_LINKER_LAUNCHER ${zib_emscripten_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${zib_emscripten_env})
