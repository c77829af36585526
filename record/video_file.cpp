// Video files through libavformat and libavcodec, with the conversion of pictures to YUV.
#include "record/video_file.h"

#include "music/render.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

struct video_file {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr, *sound = nullptr;
    AVStream *video_stream = nullptr, *sound_stream = nullptr;
    AVFrame *picture = nullptr; // in the video encoder's pixel format
    AVFrame *samples = nullptr; // one sound encoder frame, filled a little at a time
    AVPacket *packet = nullptr;
    std::int64_t next_picture = 0, next_sample = 0;
    int samples_held = 0; // frames waiting in samples
};

// What each kind is made of; the options are "key=value" pairs joined by ':'. Both encoders of a
// kind come with Debian's FFmpeg. The colours are tagged as the sRGB they are, in MP4 carried by
// the BT.709 matrix at TV range that players assume for pictures of this size.
struct video_recipe {
    const char *format, *format_options;
    const char *video_codec, *video_options;
    AVPixelFormat pixels;
    const char *sound_codec, *sound_options;
    AVSampleFormat sample_format;
};

static const video_recipe recipes[] = {
    // The index at the front lets a browser start playing before the whole file is there. The
    // frames change so much that x264's single lookahead thread, which decides the frame types,
    // holds up the rest: four lookahead threads and a fixed pattern of B frames let it keep up
    // (on 16 cores 1.5 times real time instead of 0.9, the file no bigger).
    {"mp4", "movflags=+faststart", "libx264",
     "preset=veryfast:crf=18:colorspace=bt709:color_range=tv:color_primaries=bt709:"
     "color_trc=iec61966-2-1:x264-params=lookahead-threads=4\\:b-adapt=0",
     AV_PIX_FMT_YUV420P, "aac", "b=192000", AV_SAMPLE_FMT_FLTP},
    // Slices with checksums let the decoder use several threads and find damage.
    {"matroska", "", "ffv1",
     "level=3:slices=16:slicecrc=1:colorspace=rgb:color_range=pc:color_primaries=bt709:"
     "color_trc=iec61966-2-1",
     AV_PIX_FMT_0RGB32, "flac", "", AV_SAMPLE_FMT_S16},
};

static std::string av_message(const char *what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

static AVCodecContext *open_encoder(video_file *file, const char *name, AVStream *&stream,
                                    std::string &error)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        error = std::string("no ") + name + " encoder in this FFmpeg";
        return nullptr;
    }
    stream = avformat_new_stream(file->format, nullptr);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!stream || !context) {
        avcodec_free_context(&context);
        error = std::string("no memory for the ") + name + " encoder";
        return nullptr;
    }
    if (file->format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return context;
}

// The options go to the encoder and its generic settings alike; one that neither knows is an
// error rather than silently ignored.
static bool start_encoder(AVCodecContext *context, AVStream *stream, const char *options,
                          std::string &error)
{
    AVDictionary *settings = nullptr;
    int status = av_dict_parse_string(&settings, options, "=", ":", 0);
    if (status >= 0)
        status = avcodec_open2(context, context->codec, &settings);
    const AVDictionaryEntry *unknown = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (status >= 0 && unknown)
        status = AVERROR_OPTION_NOT_FOUND;
    av_dict_free(&settings);
    if (status >= 0)
        status = avcodec_parameters_from_context(stream->codecpar, context);
    if (status < 0) {
        error = av_message(context->codec->name, status);
        return false;
    }
    stream->time_base = context->time_base;
    return true;
}

// The whole of opening; on failure what was made so far stays in file for close_video_file.
static bool start_video_file(video_file *file, const char *path, const video_recipe &recipe,
                             int width, int height, std::string &error)
{
    // The file protocol named outright: a name like "pipe:1" or "http://..." stays a file name.
    // The muxer reopens the file by this name to move the MP4 index to the front.
    const std::string url = std::string("file:") + path;
    int status = avformat_alloc_output_context2(&file->format, nullptr, recipe.format, url.c_str());
    if (status < 0) {
        error = av_message(recipe.format, status);
        return false;
    }

    // Pictures: 60 a second, each shown for exactly one sixtieth.
    file->video = open_encoder(file, recipe.video_codec, file->video_stream, error);
    if (!file->video)
        return false;
    AVCodecContext *video = file->video;
    video->width = width;
    video->height = height;
    video->pix_fmt = recipe.pixels;
    video->time_base = AVRational{1, VIDEO_FRAMES_PER_SECOND};
    video->framerate = AVRational{VIDEO_FRAMES_PER_SECOND, 1};
    video->gop_size = 2 * VIDEO_FRAMES_PER_SECOND;
    video->thread_count = 0;
    file->video_stream->avg_frame_rate = video->framerate;
    if (!start_encoder(video, file->video_stream, recipe.video_options, error))
        return false;

    // Sound: stereo at the music's rate, one sample of the stream per sample rendered.
    file->sound = open_encoder(file, recipe.sound_codec, file->sound_stream, error);
    if (!file->sound)
        return false;
    AVCodecContext *sound = file->sound;
    sound->sample_fmt = recipe.sample_format;
    sound->sample_rate = mod_sample_rate;
    sound->time_base = AVRational{1, mod_sample_rate};
    sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    if (!start_encoder(sound, file->sound_stream, recipe.sound_options, error))
        return false;

    file->picture = av_frame_alloc();
    file->samples = av_frame_alloc();
    file->packet = av_packet_alloc();
    if (!file->picture || !file->samples || !file->packet) {
        error = "no memory for the frames";
        return false;
    }
    file->picture->format = video->pix_fmt;
    file->picture->width = width;
    file->picture->height = height;
    file->samples->format = sound->sample_fmt;
    file->samples->sample_rate = sound->sample_rate;
    file->samples->nb_samples = sound->frame_size;
    status = av_channel_layout_copy(&file->samples->ch_layout, &sound->ch_layout);
    if (status >= 0)
        status = av_frame_get_buffer(file->picture, 0);
    if (status >= 0)
        status = av_frame_get_buffer(file->samples, 0);
    if (status < 0) {
        error = av_message("frames", status);
        return false;
    }
    status = avio_open(&file->format->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        error = av_message("opening", status);
        return false;
    }
    AVDictionary *options = nullptr;
    av_dict_parse_string(&options, recipe.format_options, "=", ":", 0);
    status = avformat_write_header(file->format, &options);
    av_dict_free(&options);
    if (status < 0) {
        error = av_message("header", status);
        return false;
    }
    return true;
}

video_file *open_video_file(const char *path, video_kind kind, int width, int height,
                            std::string &error)
{
    av_log_set_level(AV_LOG_ERROR);
    video_file *file = new video_file;
    if (!start_video_file(file, path, recipes[kind], width, height, error)) {
        close_video_file(file);
        return nullptr;
    }
    return file;
}

// Sends one frame (null drains) to an encoder and writes every packet it gives back.
static bool encode(video_file *file, AVCodecContext *encoder, AVStream *stream, AVFrame *frame,
                   std::string &error)
{
    int status = avcodec_send_frame(encoder, frame);
    while (status >= 0) {
        status = avcodec_receive_packet(encoder, file->packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0)
            break;
        av_packet_rescale_ts(file->packet, encoder->time_base, stream->time_base);
        file->packet->stream_index = stream->index;
        status = av_interleaved_write_frame(file->format, file->packet);
        // A failed write is only noted in the I/O context; seen here, a full disk ends the
        // recording at once instead of at the index.
        if (status < 0 || file->format->pb->error < 0) {
            error = av_message("writing", status < 0 ? status : file->format->pb->error);
            return false;
        }
    }
    error = av_message(encoder->codec->name, status);
    return false;
}

// BT.709 at TV range, the matrix the MP4 stream is tagged with, in 16.16 fixed point: luma 16 to
// 235 and chroma 16 to 240 from R, G and B of 0 to 255.
constexpr double KR = 0.2126, KB = 0.0722, KG = 1 - KR - KB;
constexpr double Y_RANGE = 219.0 / 255, C_RANGE = 224.0 / 255;
constexpr int fixed(double x)
{
    return static_cast<int>(x * 65536 + (x < 0 ? -0.5 : 0.5));
}
constexpr int Y_R = fixed(Y_RANGE * KR), Y_G = fixed(Y_RANGE * KG), Y_B = fixed(Y_RANGE * KB);
constexpr int U_R = fixed(-C_RANGE * KR / (2 * (1 - KB))),
              U_G = fixed(-C_RANGE * KG / (2 * (1 - KB))), U_B = fixed(C_RANGE / 2);
constexpr int V_R = fixed(C_RANGE / 2), V_G = fixed(-C_RANGE * KG / (2 * (1 - KR))),
              V_B = fixed(-C_RANGE * KB / (2 * (1 - KR)));

// Every pixel's luma, and each 2x2 block's chroma from the block's mean colour, so that at an
// even scale every chroma sample falls on one canvas pixel and keeps its colour. Written here,
// as the library's generic converter takes over half the time a frame has at 60 a second.
static void rgb_to_yuv420(const std::uint32_t *pixels, AVFrame *picture)
{
    const int width = picture->width, height = picture->height;
    for (int y = 0; y < height; y++) {
        const std::uint32_t *row = pixels + static_cast<std::size_t>(y) * width;
        std::uint8_t *luma =
            picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < width; x++) {
            const int r = row[x] >> 16 & 0xFF, g = row[x] >> 8 & 0xFF, b = row[x] & 0xFF;
            luma[x] = static_cast<std::uint8_t>(
                (Y_R * r + Y_G * g + Y_B * b + (16 << 16) + (1 << 15)) >> 16);
        }
    }
    for (int y = 0; y < height / 2; y++) {
        const std::uint32_t *top = pixels + static_cast<std::size_t>(2 * y) * width;
        const std::uint32_t *bottom = top + width;
        std::uint8_t *u = picture->data[1] + static_cast<std::ptrdiff_t>(y) * picture->linesize[1];
        std::uint8_t *v = picture->data[2] + static_cast<std::ptrdiff_t>(y) * picture->linesize[2];
        for (int x = 0; x < width / 2; x++) {
            int r = 0, g = 0, b = 0;
            for (std::uint32_t p : {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]}) {
                r += p >> 16 & 0xFF;
                g += p >> 8 & 0xFF;
                b += p & 0xFF;
            }
            // The sums are four times the mean, hence two more bits to shift out.
            u[x] = static_cast<std::uint8_t>(
                (U_R * r + U_G * g + U_B * b + (128 << 18) + (1 << 17)) >> 18);
            v[x] = static_cast<std::uint8_t>(
                (V_R * r + V_G * g + V_B * b + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

bool write_video_frame(video_file *file, const std::uint32_t *pixels, std::string &error)
{
    AVFrame *picture = file->picture;
    int status = av_frame_make_writable(picture);
    if (status < 0) {
        error = av_message("picture", status);
        return false;
    }
    const int row_bytes = 4 * picture->width;
    const std::uint8_t *rows = reinterpret_cast<const std::uint8_t *>(pixels);
    if (picture->format == AV_PIX_FMT_YUV420P) {
        rgb_to_yuv420(pixels, picture);
    } else {
        av_image_copy_plane(picture->data[0], picture->linesize[0], rows, row_bytes, row_bytes,
                            picture->height);
    }
    picture->pts = file->next_picture++;
    return encode(file, file->video, file->video_stream, picture, error);
}

// Encodes what samples holds, a whole encoder frame or, at the end, what is left of one.
static bool send_samples(video_file *file, std::string &error)
{
    AVFrame *samples = file->samples;
    samples->nb_samples = file->samples_held;
    samples->pts = file->next_sample;
    file->next_sample += file->samples_held;
    file->samples_held = 0;
    return encode(file, file->sound, file->sound_stream, samples, error);
}

bool write_sound_frames(video_file *file, const std::int16_t *frames, std::size_t count,
                        std::string &error)
{
    AVFrame *samples = file->samples;
    const int frame_size = file->sound->frame_size;
    while (count > 0) {
        if (file->samples_held == 0) {
            int status = av_frame_make_writable(samples);
            if (status < 0) {
                error = av_message("sound", status);
                return false;
            }
        }
        const int taken = static_cast<int>(std::min<std::size_t>(
            count, static_cast<std::size_t>(frame_size - file->samples_held)));
        const int at = file->samples_held;
        if (samples->format == AV_SAMPLE_FMT_S16) {
            std::memcpy(reinterpret_cast<std::int16_t *>(samples->data[0]) + 2 * at, frames,
                        sizeof(std::int16_t) * 2 * taken);
        } else {
            float *left = reinterpret_cast<float *>(samples->data[0]) + at;
            float *right = reinterpret_cast<float *>(samples->data[1]) + at;
            for (int i = 0; i < taken; i++) {
                left[i] = frames[2 * i] / 32768.0f;
                right[i] = frames[2 * i + 1] / 32768.0f;
            }
        }
        file->samples_held += taken;
        frames += 2 * taken;
        count -= static_cast<std::size_t>(taken);
        if (file->samples_held == frame_size && !send_samples(file, error))
            return false;
    }
    return true;
}

bool finish_video_file(video_file *file, std::string &error)
{
    if (file->samples_held > 0 && !send_samples(file, error))
        return false;
    if (!encode(file, file->video, file->video_stream, nullptr, error) ||
        !encode(file, file->sound, file->sound_stream, nullptr, error))
        return false;
    int status = av_write_trailer(file->format);
    if (status < 0) {
        error = av_message("index", status);
        return false;
    }
    // Write errors surface when the buffer is flushed at the latest, so closing is checked too.
    status = avio_closep(&file->format->pb);
    if (status < 0) {
        error = av_message("closing", status);
        return false;
    }
    return true;
}

void close_video_file(video_file *file)
{
    if (!file)
        return;
    av_packet_free(&file->packet);
    av_frame_free(&file->samples);
    av_frame_free(&file->picture);
    avcodec_free_context(&file->sound);
    avcodec_free_context(&file->video);
    if (file->format) {
        avio_closep(&file->format->pb);
        avformat_free_context(file->format);
    }
    delete file;
}
