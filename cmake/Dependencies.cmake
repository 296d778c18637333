# Every library comes from Debian's packages (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Installed fonts for the characters the embedded one lacks (CJK and more).
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Xlib through SDL's own display connection: the window move request.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

# What every layer may use: fmt, threads, and Asio's settings.
add_library(tt_base INTERFACE)
# Asio picks how it allocates coroutine frames from a libstdc++ macro it sees
# only when a standard header came first; without this a frame allocated in
# one file with aligned_alloc is freed in another with operator delete.
target_compile_definitions(tt_base INTERFACE ASIO_NO_DEPRECATED ASIO_HAS_STD_ALIGNED_ALLOC=1)
target_link_libraries(tt_base INTERFACE fmt::fmt Threads::Threads)

# ImGui's SDL backends ship as sources; they are compiled here.
set(TT_IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(tt_imgui_backends STATIC
  ${TT_IMGUI_BACKENDS}/imgui_impl_sdl.cpp
  ${TT_IMGUI_BACKENDS}/imgui_impl_sdlrenderer.cpp)
target_include_directories(tt_imgui_backends PUBLIC /usr/include/imgui/backends)
target_link_libraries(tt_imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::SDL2)
