// Placeholder until the datafile check lands.
#include "scene/datafile_check.h"
bool datafile_is_loadable(const char *, int) { return true; }
bool datafile_bytes_are_loadable(const unsigned char *, std::size_t, int) { return true; }
