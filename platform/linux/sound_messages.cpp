// Keeps ALSA's library messages off standard error and remembers the first and last of them.
#include "platform/sound_messages.h"

#include <alsa/asoundlib.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Written by ALSA's error handler on the thread that calls into ALSA: the main thread while the
// sound starts (the only time they are read), the sound driver's own thread afterwards.
static char first_message[256];
static char last_message[256];

static void keep_message(const char *, int, const char *, int error, const char *format, ...)
{
    char *message = first_message[0] ? last_message : first_message;
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof first_message, format, arguments);
    va_end(arguments);
    // Some plugins end their messages with a line end of their own.
    std::size_t end = std::strlen(message);
    while (end > 0 && std::isspace(static_cast<unsigned char>(message[end - 1])))
        message[--end] = '\0';
    if (error != 0)
        std::snprintf(message + end, sizeof first_message - end, ": %s", snd_strerror(error));
}

void quieten_sound_library()
{
    snd_lib_error_set_handler(keep_message);
}

std::string sound_library_said()
{
    std::string said = first_message;
    if (last_message[0])
        said += std::string("; ") + last_message;
    return said;
}
