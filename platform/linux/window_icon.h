// The window's icon, drawn by the build from the dancer's head (tools/icon/make_window_icon).
#pragma once

// _NET_WM_ICON's contents: for each size, its width and height, then its pixels as 0xAARRGGBB,
// row by row; window_icon_longs in all.
extern const long window_icon[];
extern const int window_icon_longs;
