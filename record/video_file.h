// Writing a video file with FFmpeg's libraries: one picture stream at 60 frames a second and one
// stereo sound stream at the music's rate, both starting at time 0.
#pragma once

#include "app/piece.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The two kinds of file the recorder makes: H.264 (yuv420p) with AAC in MP4, which every player
// takes, and FFV1 (RGB) with FLAC in Matroska, in which every pixel and sample is exact.
enum video_kind { VIDEO_MP4, VIDEO_MKV };

// A frame of the video for every pass of the piece's loop.
enum { VIDEO_FRAMES_PER_SECOND = FRAMES_PER_SECOND };

struct video_file;

// Called once by the recorder's start-up on the main thread: creates the encoders and writes the
// file's header to path, which must exist already (the recorder's temporary file); its name is
// taken as it is, never as a URL, and its ending does not choose the format. Width and height
// are even. Null with a one-line reason in error when the libraries refuse.
video_file *open_video_file(const char *path, video_kind kind, int width, int height,
                            std::string &error);

// Called by the recorder's loop once per frame, in order: the picture as width * height pixels,
// row by row, each a 32-bit value 0x00RRGGBB. False with the reason in error on failure.
bool write_video_frame(video_file *file, const std::uint32_t *pixels, std::string &error);

// Called by the recorder's loop after each frame: the next count stereo frames (2 * count
// values, left first) of the sound, at the music's sample rate. False with the reason in error.
bool write_sound_frames(video_file *file, const std::int16_t *frames, std::size_t count,
                        std::string &error);

// Called once after the last frame: drains the encoders, writes the file's index and closes it.
// False with the reason in error when anything could not be written (a full disk, say).
bool finish_video_file(video_file *file, std::string &error);

// Called last, after finish_video_file or instead of it on a failure: frees everything and closes
// the file if still open, without removing it. A null file is let be.
void close_video_file(video_file *file);
