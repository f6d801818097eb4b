// The music device of the command-string dispatcher: ".mp3" files decoded by
// libmpg123 and played through the mixer's music line. Lengths and positions
// are in milliseconds (the only time format the game sets).
#include "MciDevice.h"

#include <platform/audio.h>
#include <platform/files.h>

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {
namespace {

// Shared by two sides: the mixer calls Pull, while device commands call Rewind and set the flags.
// The lock covers the decoder and the buffer; playing, finished and position are atomic because
// they are also read without it.
class Mp3Source final : public AudioSource {
public:
    ~Mp3Source() override
    {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    // On false the object is good only for destruction, and the destructor frees whatever handle
    // was made. On true, fileRate and lengthFrames are positive and there are one or two channels,
    // which the divisions and buffer arithmetic below depend on.
    bool Open(const std::string& path)
    {
        int err = MPG123_OK;
        handle = mpg123_new(nullptr, &err);
        if (!handle)
            return false;
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // All output formats are cleared, then only 32-bit float is allowed at each rate. Pull
        // does the rate conversion itself, and Ensure relies on the decoded bytes being floats.
        mpg123_format_none(handle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_open(handle, path.c_str()) != MPG123_OK)
            return false;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(handle, &fileRate, &channels, &encoding) != MPG123_OK || fileRate <= 0 ||
            channels < 1 || channels > 2)
            return false;
        fileChannels = channels;
        // The scan parses the whole file, so that mpg123_length gives an exact count instead of an
        // estimate.
        if (mpg123_scan(handle) != MPG123_OK)
            return false;
        const off_t frames = mpg123_length(handle);
        if (frames <= 0)
            return false;
        lengthFrames = static_cast<long long>(frames);
        return true;
    }

    // Multiplying before dividing keeps the milliseconds: 66150 frames at 44100 Hz give 1500,
    // where dividing first would give 1000.
    long long LengthMs() const { return lengthFrames * 1000 / fileRate; }
    long long PositionMs() const { return static_cast<long long>(position.load() * 1000 / fileRate); }

    // From the start (or the given place); the mixer pulls until the end.
    void Rewind(long long ms)
    {
        std::lock_guard<std::mutex> g(lock);
        // Milliseconds become frames, limited to the file: 2500 ms at 44100 Hz is frame 110250,
        // and a negative time becomes 0.
        const off_t frame = static_cast<off_t>(std::clamp<long long>(ms * fileRate / 1000, 0, lengthFrames));
        mpg123_seek(handle, frame, SEEK_SET);
        position = static_cast<double>(frame);
        buffered.clear();
        bufferStart = 0;
        finished = false;
    }

    std::atomic<bool> playing{false};
    std::atomic<bool> finished{false};

    // Adds to what is already in out, so sources mix. It returns true even at the end of the file,
    // which only sets finished and clears playing; the device removes the source later.
    bool Pull(float* out, int frames, int rate, int channels) override
    {
        if (!playing)
            return true; // paused or stopped: stays in the mixer, silent
        std::lock_guard<std::mutex> g(lock);
        // File frames per output frame: a 22050 Hz file on a 44100 Hz mixer moves by 0.5, so every
        // second output frame falls midway between two file frames and is interpolated.
        const double step = static_cast<double>(fileRate) / rate;
        for (int i = 0; i < frames; ++i) {
            const double at = position.load();
            const long long whole = static_cast<long long>(at);
            // Interpolation needs the following frame too, so playback ends once the last frame
            // would be the left neighbour.
            if (!Ensure(whole + 1)) {
                finished = true;
                playing = false;
                return true;
            }
            const double t = at - static_cast<double>(whole);
            for (int c = 0; c < channels; ++c) {
                // A mono file feeds its single channel to each output channel, and output channels
                // beyond the file's repeat its last one.
                const int fc = std::min(c, fileChannels - 1);
                const float a = Sample(whole, fc), b = Sample(whole + 1, fc);
                out[i * channels + c] += static_cast<float>(a + (b - a) * t);
            }
            position = at + step;
        }
        return true;
    }

private:
    float Sample(long long frame, int channel) const
    {
        // The buffer is interleaved and begins at bufferStart: with bufferStart 1000 in stereo,
        // frame 1003 channel 1 is index 7. An index past the decoded data reads as silence.
        const std::size_t i = static_cast<std::size_t>(frame - bufferStart) * fileChannels + channel;
        return i < buffered.size() ? buffered[i] : 0.0f;
    }

    // Decoded frames reach at least `frame`; false past the end of the file.
    bool Ensure(long long frame)
    {
        if (frame >= lengthFrames)
            return false;
        while (bufferStart + static_cast<long long>(buffered.size() / fileChannels) <= frame) {
            // Keep only a short tail of what was already played.
            const long long keepFrom = std::max<long long>(bufferStart, frame - 2);
            // Say a stereo buffer covers frames 1000 to 3303 and 3304 is wanted. keepFrom is 3302,
            // so 4604 floats go and two frames stay. The tail is needed because Pull still reads
            // the frame before the one it asked for.
            const std::size_t drop = static_cast<std::size_t>(keepFrom - bufferStart) * fileChannels;
            buffered.erase(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(drop));
            bufferStart = keepFrom;
            unsigned char chunk[16384];
            std::size_t done = 0;
            int r = mpg123_read(handle, chunk, sizeof chunk, &done);
            const float* f = reinterpret_cast<const float*>(chunk);
            buffered.insert(buffered.end(), f, f + done / sizeof(float));
            // A read can deliver its last data together with an end code, so only a read that
            // gives nothing and reports neither success nor a new format counts as failure.
            if (done == 0 && r != MPG123_OK && r != MPG123_NEW_FORMAT)
                return false;
        }
        return true;
    }

    mpg123_handle* handle = nullptr;
    long fileRate = 0;
    int fileChannels = 2;
    long long lengthFrames = 0;
    std::atomic<double> position{0.0};
    std::vector<float> buffered;
    long long bufferStart = 0;
    std::mutex lock;
};

class Mp3Device final : public MciDevice {
public:
    // The mixer gets a raw pointer while the device keeps ownership, so the source has to stay at
    // the same address until the destructor removes it.
    explicit Mp3Device(std::unique_ptr<Mp3Source> s) : source(std::move(s))
    {
        opened = AudioOpen();
        AudioAddSource(source.get(), AUDIO_LINE_SYNTH);
    }
    ~Mp3Device() override
    {
        // The mixer must let go of the source before the member is freed, which happens after this
        // body. AudioClose is called only if AudioOpen succeeded, so the two stay balanced.
        AudioRemoveSource(source.get());
        if (opened)
            AudioClose();
    }

    MCIERROR Command(const std::string& verb, const std::vector<std::string>& w, std::string& answer) override
    {
        auto has = [&w](const char* word) { return std::find(w.begin(), w.end(), word) != w.end(); };
        if (verb == "set")
            return 0; // milliseconds are the only format
        if (verb == "status") {
            if (w.empty())
                return MCIERR_MISSING_PARAMETER;
            if (w[0] == "length")
                answer = std::to_string(source->LengthMs());
            else if (w[0] == "position")
                answer = std::to_string(source->PositionMs());
            else if (w[0] == "mode")
                answer = source->playing ? "playing" : "stopped";
            else if (w[0] == "ready")
                answer = "true";
            else
                return MCIERR_UNRECOGNIZED_KEYWORD;
            return 0;
        }
        if (verb == "play") {
            long long from = 0;
            // A "from" with no value after it leaves the start at 0.
            for (std::size_t i = 0; i + 1 < w.size(); ++i)
                if (w[i] == "from")
                    from = std::atoll(w[i + 1].c_str());
            // A plain "play" after "stop" or "pause" carries on from the current position. A
            // finished file starts again from 0, since otherwise the next Pull would only hit the
            // end again.
            if (has("from") || source->finished || source->PositionMs() == 0)
                source->Rewind(from);
            source->playing = true;
            return 0;
        }
        if (verb == "stop" || verb == "pause") {
            source->playing = false;
            return 0;
        }
        if (verb == "resume") {
            source->playing = true;
            return 0;
        }
        if (verb == "seek") {
            source->playing = false;
            source->Rewind(has("end") ? source->LengthMs() : 0);
            return 0;
        }
        if (verb == "close")
            return 0;
        return MCIERR_UNRECOGNIZED_COMMAND;
    }

private:
    std::unique_ptr<Mp3Source> source;
    bool opened = false;
};

std::unique_ptr<MciDevice> OpenMp3(const std::string& element)
{
    auto source = std::make_unique<Mp3Source>();
    // A null result makes the dispatcher's "open" report that the file was not found.
    if (!source->Open(ResolvePath(element.c_str())))
        return nullptr;
    return std::make_unique<Mp3Device>(std::move(source));
}

// The constant exists for its initializer, which registers both type names before main. "mp3" also
// matches by file extension, while "mpegvideo" serves commands that name the type.
const bool registered = [] {
#if MPG123_API_VERSION < 46
    // Older library versions need this call before the first mpg123_new.
    mpg123_init();
#endif
    MciRegisterType("mp3", OpenMp3);
    MciRegisterType("mpegvideo", OpenMp3);
    return true;
}();

} // namespace
} // namespace audio
