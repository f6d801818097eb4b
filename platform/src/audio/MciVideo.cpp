// The "avivideo" device of the command-string dispatcher: a video file decoded
// with FFmpeg, its pictures shown in a window of their own and its sound sent
// through the mixer. "play ... wait" returns at the end of the file or on a
// key or mouse press. Without a display, or in automated runs, the file is
// decoded through without pacing, so nothing waits.
#include "MciDevice.h"

#include "../window/WindowInternal.h"

#include <platform/audio.h>
#include <platform/files.h>
#include <platform/system.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {
namespace {

// Sound of the video: frames queued by the decoder, pulled by the mixer.
class QueuedSound final : public AudioSource {
public:
    // Rate and channel count come with each call and apply to the whole queue, so they are
    // expected to stay the same throughout a video.
    void Push(const float* interleaved, int frames, int rate, int channels)
    {
        std::lock_guard<std::mutex> g(lock);
        sourceRate = rate;
        sourceChannels = channels;
        queue.insert(queue.end(), interleaved, interleaved + static_cast<std::size_t>(frames) * channels);
    }
    bool Pull(float* out, int frames, int rate, int channels) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (sourceRate <= 0)
            return true;
        // Rates are matched by picking frames without interpolation: a 22050 Hz sound on a 44100
        // Hz mixer moves by 0.5, so each queued frame is used twice.
        const double step = static_cast<double>(sourceRate) / rate;
        for (int i = 0; i < frames; ++i) {
            const std::size_t at = static_cast<std::size_t>(position) * sourceChannels;
            // When the decoder has fallen behind, the rest of the output is left as it was and
            // position stays put, so the sound continues with the next Push.
            if (at + sourceChannels > queue.size())
                break;
            // Output channels beyond the source's repeat its last one, so mono reaches both sides.
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] += queue[at + std::min(c, sourceChannels - 1)];
            position += step;
        }
        // Drop what has been played.
        const std::size_t played = static_cast<std::size_t>(position);
        if (played > 4096) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(played * sourceChannels));
            position -= static_cast<double>(played);
        }
        return true;
    }

private:
    std::mutex lock;
    std::deque<float> queue;
    double position = 0;
    int sourceRate = 0;
    int sourceChannels = 1;
};

// Owns the container and its codec contexts. The destructor copes with a half-finished open:
// avcodec_free_context accepts a null context, and the container is closed only if it exists.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    int videoStream = -1, soundStream = -1;
    ~Decoder()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        if (format)
            avformat_close_input(&format);
    }
    // Either kind of stream may be missing or undecodable. On false the context is null, which is
    // what Play tests before it uses a stream, so a file with only one usable stream can still be
    // opened.
    bool OpenStream(AVMediaType type, int& index, AVCodecContext*& context)
    {
        index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        if (!codec)
            return false;
        context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, format->streams[index]->codecpar) < 0 ||
            avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            index = -1;
            return false;
        }
        return true;
    }
};

// A float copy of a decoded sound frame, interleaved.
std::vector<float> Interleave(const AVFrame* f, int channels)
{
    std::vector<float> out(static_cast<std::size_t>(f->nb_samples) * channels);
    const auto format = static_cast<AVSampleFormat>(f->format);
    // Planar formats keep one array per channel, packed ones a single interleaved array. For
    // stereo sample 3 of channel 1, that is data[1][3] or data[0][7].
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < f->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
            const int plane = planar ? c : 0;
            const int index = planar ? i : i * channels + c;
            float v = 0;
            // Asking for the packed equivalent lets one case serve both layouts. Integers are
            // scaled to the range from -1 to 1: a 16-bit 16384 becomes 0.5, and an unsigned 8-bit
            // 128 becomes 0. Formats not listed come out as silence.
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8: v = (reinterpret_cast<const std::uint8_t*>(f->data[plane])[index] - 128) / 128.0f; break;
            case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const std::int16_t*>(f->data[plane])[index] / 32768.0f; break;
            case AV_SAMPLE_FMT_S32: v = static_cast<float>(reinterpret_cast<const std::int32_t*>(f->data[plane])[index] / 2147483648.0); break;
            case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(f->data[plane])[index]; break;
            case AV_SAMPLE_FMT_DBL: v = static_cast<float>(reinterpret_cast<const double*>(f->data[plane])[index]); break;
            default: break;
            }
            out[static_cast<std::size_t>(i) * channels + c] = v;
        }
    return out;
}

// Unset, empty or "0" means a normal run; other values switch pacing, window and sound off.
bool Automated()
{
    const char* v = std::getenv("KELVOR_AUTOMATED");
    return v && *v && std::strcmp(v, "0") != 0;
}

// "play" does its work inside Command and returns only when the video has ended or been stopped.
// The window, renderer, texture and scaler exist only during that call.
class VideoDevice final : public MciDevice {
public:
    explicit VideoDevice(std::unique_ptr<Decoder> d) : decoder(std::move(d)) {}

    MCIERROR Command(const std::string& verb, const std::vector<std::string>& w, std::string& answer) override
    {
        if (verb == "play") {
            Play(std::find(w.begin(), w.end(), "fullscreen") != w.end());
            return 0;
        }
        if (verb == "status" && !w.empty() && w[0] == "length") {
            // FFmpeg gives the duration in microseconds: 5000000 becomes "5000" milliseconds. An
            // unknown duration is negative and is reported as 0.
            answer = std::to_string(decoder->format->duration > 0 ? decoder->format->duration / 1000 : 0);
            return 0;
        }
        if (verb == "status" && !w.empty() && w[0] == "mode") {
            // Play runs under the dispatcher's lock, so a status command can get here only when no
            // video is playing.
            answer = "stopped";
            return 0;
        }
        if (verb == "close" || verb == "stop" || verb == "set")
            return 0;
        return MCIERR_UNRECOGNIZED_COMMAND;
    }

private:
    void Play(bool fullScreen);
    bool Show(const AVFrame* frame);

    std::unique_ptr<Decoder> decoder;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> rgb;
};

bool VideoDevice::Show(const AVFrame* frame)
{
    const int w = frame->width, h = frame->height;
    // The texture, scaler and RGB buffer are made on the first picture, because its size and pixel
    // format are taken from the decoded frame.
    if (!texture) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
        // The whole picture, its shape kept, on black.
        SDL_RenderSetLogicalSize(renderer, w, h);
        scaler = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Three bytes per pixel with no row padding: 320 by 240 takes 230400 bytes in rows of 960,
        // matching the pitch given to the scaler and the texture.
        rgb.resize(static_cast<std::size_t>(w) * h * 3);
        if (!texture || !scaler)
            return false;
    }
    std::uint8_t* planes[1] = {rgb.data()};
    int pitch[1] = {w * 3};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, pitch);
    SDL_UpdateTexture(texture, nullptr, rgb.data(), w * 3);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Clearing before each copy keeps the bars around the picture black.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    return true;
}

void VideoDevice::Play(bool fullScreen)
{
    // If this is false, no window or sound is set up, and the loops below simply decode to the end
    // of the file.
    const bool paced = !Automated() && WindowVideoInit();
    if (paced && decoder->video) {
        // Full screen: a borderless window over the whole desktop.
        int w = decoder->video->width, h = decoder->video->height;
        SDL_DisplayMode desktop;
        // If the desktop size can't be read, the window keeps the size of the video.
        if (fullScreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            w = desktop.w, h = desktop.h;
        window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  (fullScreen ? SDL_WINDOW_BORDERLESS : 0) | SDL_WINDOW_SHOWN);
        if (window)
            renderer = SDL_CreateRenderer(window, -1, 0);
    }
    QueuedSound sound;
    // AudioOpen comes last in the test, so it runs only when there is sound to play, and withSound
    // then tells whether AudioClose is owed.
    const bool withSound = paced && decoder->sound && AudioOpen();
    if (withSound)
        AudioAddSource(&sound, AUDIO_LINE_WAVE);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const DWORD start = timeGetTime();
    bool stop = false;
    // One packet can yield no frame or several, so this takes frames until the decoder has no more
    // to give. Sound is queued at once, while a picture waits for its time, so the pictures set
    // the pace of the whole loop.
    auto drain = [&](AVCodecContext* c, int stream) {
        while (!stop && avcodec_receive_frame(c, frame) == 0) {
            const AVRational base = decoder->format->streams[stream]->time_base;
            const std::int64_t pts = frame->best_effort_timestamp;
            // A timestamp counts units of the stream's time base: 180000 at 1/90000 is 2.0
            // seconds. A picture without one gets time 0 and is shown immediately.
            const double at = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(base);
            if (c == decoder->sound) {
                if (withSound) {
                    const int channels = c->ch_layout.nb_channels;
                    std::vector<float> v = Interleave(frame, channels);
                    sound.Push(v.data(), frame->nb_samples, frame->sample_rate, channels);
                }
                continue;
            }
            if (!renderer)
                continue;
            // Wait for the picture's time, watching for a key or a click.
            for (;;) {
                SDL_Event e;
                while (SDL_PollEvent(&e))
                    if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_QUIT)
                        stop = true;
                // The unsigned difference stays right even when the millisecond counter wraps
                // around between the two readings.
                const double now = (timeGetTime() - start) / 1000.0;
                if (stop || now >= at)
                    break;
                // Sleeps 11 ms at most, so a key or click is noticed quickly even during a long
                // wait. The added 1 avoids spinning on zero-length sleeps: with 0.4 ms left it
                // sleeps 1 ms.
                Sleep(static_cast<DWORD>(std::min(10.0, (at - now) * 1000.0) + 1));
            }
            if (!stop)
                Show(frame);
        }
    };
    while (!stop && av_read_frame(decoder->format, packet) >= 0) {
        // Packets of other streams, such as subtitles, and of streams without a decoder get a null
        // context and are skipped.
        AVCodecContext* c = packet->stream_index == decoder->videoStream   ? decoder->video
                            : packet->stream_index == decoder->soundStream ? decoder->sound
                                                                           : nullptr;
        if (c && avcodec_send_packet(c, packet) == 0)
            drain(c, packet->stream_index);
        // Each successful read hands over a packet reference, so it is released even when the
        // packet was not decoded.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so it releases the pictures it was
    // holding back for reordering.
    if (decoder->video && avcodec_send_packet(decoder->video, nullptr) == 0)
        drain(decoder->video, decoder->videoStream);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (withSound) {
        // The sound object lives on this stack frame, so the mixer must drop its pointer before
        // Play returns.
        AudioRemoveSource(&sound);
        AudioClose();
    }
    // The device has no destructor of its own for these, so they are released here: the texture
    // before its renderer, the renderer before its window. The pointers go back to null because
    // Show creates its objects only when texture is null.
    if (scaler)
        sws_freeContext(scaler);
    scaler = nullptr;
    if (texture)
        SDL_DestroyTexture(texture);
    texture = nullptr;
    if (renderer)
        SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
}

std::unique_ptr<MciDevice> OpenVideo(const std::string& element)
{
    auto d = std::make_unique<Decoder>();
    const std::string path = ResolvePath(element.c_str());
    // On failure FFmpeg has already freed the container, so the pointer must be null for the
    // Decoder destructor to skip it.
    if (avformat_open_input(&d->format, path.c_str(), nullptr, nullptr) < 0) {
        d->format = nullptr;
        return nullptr;
    }
    // Some containers name their streams only in the data, so a few packets are read ahead before
    // streams are chosen.
    if (avformat_find_stream_info(d->format, nullptr) < 0)
        return nullptr;
    const bool video = d->OpenStream(AVMEDIA_TYPE_VIDEO, d->videoStream, d->video);
    const bool sound = d->OpenStream(AVMEDIA_TYPE_AUDIO, d->soundStream, d->sound);
    // One decodable stream is enough. On the null returns, the Decoder going out of scope closes
    // whatever was opened.
    if (!video && !sound)
        return nullptr;
    return std::make_unique<VideoDevice>(std::move(d));
}

// Runs before main for its side effects. The log level is global to FFmpeg, so it silences the
// library for the whole program.
const bool registered = [] {
    av_log_set_level(AV_LOG_QUIET);
    MciRegisterType("avivideo", OpenVideo);
    return true;
}();

} // namespace
} // namespace audio
