// Adaptive-PCM conversion (a known block, a round trip, damaged input, refused
// formats) and the command dispatcher with its drive-less CD device.
#include <platform/acm.h>
#include <platform/audio.h>
#include <platform/mci.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts src into at most dstCap bytes; returns the output, sets used.
std::vector<BYTE> Convert(HACMSTREAM s, std::vector<BYTE> src, DWORD dstCap, DWORD flags, DWORD* used,
                          MMRESULT* result = nullptr)
{
    // One byte more than the converter is told about, so the buffer is not empty even when dstCap
    // is 0.
    std::vector<BYTE> dst(dstCap + 1);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    // src was taken by value, which gives the writable pointer the header wants and leaves the
    // caller's bytes alone.
    h.pbSrc = src.data();
    h.cbSrcLength = static_cast<DWORD>(src.size());
    h.pbDst = dst.data();
    h.cbDstLength = dstCap;
    EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
    MMRESULT r = acmStreamConvert(s, &h, flags);
    // A failed conversion does not fail the test here: damaged blocks report an error and still
    // produce output, so the caller has to judge the code.
    if (result)
        *result = r;
    acmStreamUnprepareHeader(s, &h, 0);
    *used = h.cbSrcLengthUsed;
    dst.resize(h.cbDstLengthUsed);
    return dst;
}

// Starts from the suggested format so that the coefficient table is filled in, then shrinks the
// block to a size that can be checked by hand.
ADPCMWAVEFORMAT TinyMonoFormat()
{
    // 9-byte blocks: a 7-byte header and four residuals, six frames.
    ADPCMWAVEFORMAT a{};
    WAVEFORMATEX pcm = PcmFormat(1, 8000);
    // The comma expression sets the wanted tag while the arguments are evaluated, which is
    // finished before the call starts, and adds 0 to the flags.
    EXPECT_EQ(acmFormatSuggest(nullptr, &pcm, reinterpret_cast<WAVEFORMATEX*>(&a), sizeof a,
                               ACM_FORMATSUGGESTF_WFORMATTAG | (a.wfx.wFormatTag = WAVE_FORMAT_ADPCM, 0)),
              MMSYSERR_NOERROR);
    // Both fields must agree: the header already holds two samples and each remaining byte holds
    // two residuals, so 2 + (9 - 7) * 2 = 6.
    a.wfx.nBlockAlign = 9;
    a.wSamplesPerBlock = 6;
    return a;
}

TEST(Acm, DecodesAKnownBlock)
{
    ADPCMWAVEFORMAT a = TinyMonoFormat();
    WAVEFORMATEX pcm{};
    ASSERT_EQ(acmFormatSuggest(nullptr, &a.wfx, &pcm, sizeof pcm, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(pcm.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm.wBitsPerSample, 16);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &a.wfx, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    // predictor 0, step 16, sample1 100, sample2 50, residuals 1, 2, -1, -8
    std::vector<BYTE> block = {0, 16, 0, 100, 0, 50, 0, 0x12, 0xF8};
    DWORD used;
    auto out = Convert(s, block, 100, 0, &used);
    ASSERT_EQ(out.size(), 12u);
    std::int16_t v[6];
    std::memcpy(v, out.data(), 12);
    EXPECT_EQ(used, 9u);
    // sample2 is the older sample and comes out first. Predictor 0 repeats the last sample, and
    // the step stays at its floor of 16: 100 + 16 = 116, 116 + 32 = 148, 148 - 16 = 132, 132 - 128
    // = 4.
    std::vector<int> got(v, v + 6), want = {50, 100, 116, 148, 132, 4};
    EXPECT_EQ(got, want);

    // Whole blocks only: a block and a half converts one block, or two with END.
    block.insert(block.end(), block.begin(), block.begin() + 8);
    out = Convert(s, block, 100, 0, &used);
    // Without END the eight bytes of the unfinished block stay unconsumed, for the caller to pass
    // again with more data.
    EXPECT_EQ(used, 9u);
    EXPECT_EQ(out.size(), 12u);
    out = Convert(s, block, 100, ACM_STREAMCONVERTF_END, &used);
    EXPECT_EQ(used, 17u);
    // The short block has its 7-byte header with two samples and one byte with two residuals: four
    // frames of two bytes each.
    EXPECT_EQ(out.size(), 12u + 2u * 4u);
    DWORD size = 0;
    acmStreamSize(s, 30, &size, ACM_STREAMSIZEF_DESTINATION);
    EXPECT_EQ(size, 18u); // two blocks fit into 30 bytes of PCM
    acmStreamSize(s, 20, &size, ACM_STREAMSIZEF_SOURCE);
    // 20 bytes count as two blocks of 9, at 12 bytes of PCM each; the two spare bytes add nothing.
    EXPECT_EQ(size, 24u);
    acmStreamClose(s, 0);
}

TEST(Acm, DamagedBlocksComeOutSilent)
{
    ADPCMWAVEFORMAT a = TinyMonoFormat();
    WAVEFORMATEX pcm = PcmFormat(1, 8000);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &a.wfx, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    // The first block names predictor 9, past the seven coefficient pairs of the format. The
    // second is sound, with predictor 0 and zero residuals.
    std::vector<BYTE> blocks = {9, 16, 0, 100, 0, 50, 0, 0x12, 0xF8, 0, 16, 0, 100, 0, 50, 0, 0x00, 0x00};
    DWORD used;
    MMRESULT r;
    auto out = Convert(s, blocks, 100, 0, &used, &r);
    // The error is reported for the call as a whole, yet both blocks take their full 12 bytes of
    // output, so later audio keeps its place in time.
    EXPECT_EQ(r, MMSYSERR_ERROR);
    ASSERT_EQ(out.size(), 24u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], 0);
    std::int16_t first;
    std::memcpy(&first, out.data() + 12, 2);
    // The good block starts with its own sample2, so the damage does not carry over.
    EXPECT_EQ(first, 50);
    acmStreamClose(s, 0);

    // Random bytes never read or write outside the buffers.
    std::uint32_t seed = 12345;
    std::vector<BYTE> noise(4096);
    ADPCMWAVEFORMAT big{};
    WAVEFORMATEX stereo = PcmFormat(2, 44100);
    big.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
    acmFormatSuggest(nullptr, &stereo, &big.wfx, sizeof big, ACM_FORMATSUGGESTF_WFORMATTAG);
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &big.wfx, &stereo, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    for (int round = 0; round < 50; ++round) {
        for (auto& b : noise) {
            // A fixed seed and unsigned wrap-around give the same noise on each run, so a failure
            // can be repeated.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<BYTE>(seed >> 16);
        }
        // Lengths run from 0 to 4095, which covers empty input, blocks cut inside the header and
        // blocks cut inside the residuals.
        std::vector<BYTE> cut(noise.begin(), noise.begin() + (seed % noise.size()));
        // At most one whole 2048-byte block and a partial one fit into the input, and a whole
        // block decodes to 2036 * 4 = 8144 bytes, so 20000 is ample. An error code is allowed,
        // since noise can name a bad predictor.
        out = Convert(s, cut, 20000, ACM_STREAMCONVERTF_END, &used);
        EXPECT_LE(used, cut.size());
    }
    acmStreamClose(s, 0);
}

TEST(Acm, EncoderRoundTripStaysClose)
{
    WAVEFORMATEX pcm = PcmFormat(2, 44100);
    ADPCMWAVEFORMAT a{};
    a.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
    ASSERT_EQ(acmFormatSuggest(nullptr, &pcm, &a.wfx, sizeof a, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_NOERROR);
    // A stereo header takes 14 bytes and holds two frames; the other 2034 bytes hold one frame
    // each, which makes 2036. The 32 extra bytes are two 2-byte counts and seven 4-byte
    // coefficient pairs.
    EXPECT_EQ(a.wfx.nBlockAlign, 2048);
    EXPECT_EQ(a.wSamplesPerBlock, 2036);
    EXPECT_EQ(a.wfx.cbSize, 32);
    const int frames = 5000; // two whole blocks and a padded third
    std::vector<std::int16_t> in(frames * 2);
    for (int i = 0; i < frames; ++i) {
        // The peaks add up to at most 15000, well inside 16 bits, so the cast cannot overflow.
        in[2 * i] = static_cast<std::int16_t>(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31));
        in[2 * i + 1] = static_cast<std::int16_t>(9000 * std::sin(i * 0.02));
    }
    HACMSTREAM enc = nullptr, dec = nullptr;
    ASSERT_EQ(acmStreamOpen(&enc, nullptr, &pcm, &a.wfx, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamOpen(&dec, nullptr, &a.wfx, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    std::vector<BYTE> raw(in.size() * 2);
    std::memcpy(raw.data(), in.data(), raw.size());
    DWORD used;
    auto packed = Convert(enc, raw, 3 * 2048, ACM_STREAMCONVERTF_END, &used);
    EXPECT_EQ(used, raw.size());
    // 5000 frames are 2 * 2036 + 928. The third block is still written at full size, or the
    // decoder would not see a whole block.
    EXPECT_EQ(packed.size(), 3u * 2048u);
    auto back = Convert(dec, packed, 3 * 2036 * 4, 0, &used);
    ASSERT_EQ(back.size(), 3u * 2036u * 4u);
    std::vector<std::int16_t> out(back.size() / 2);
    std::memcpy(out.data(), back.data(), back.size());
    double err = 0, sig = 0;
    // The decoded audio has 6108 frames. Looping over the input's length leaves the padding out of
    // the comparison.
    for (std::size_t i = 0; i < in.size(); ++i) {
        double d = in[i] - out[i];
        err += d * d;
        sig += static_cast<double>(in[i]) * in[i];
    }
    // Signal to noise of at least 30 dB.
    EXPECT_GT(10 * std::log10(sig / err), 30.0);
    acmStreamClose(enc, 0);
    acmStreamClose(dec, 0);
}

TEST(Acm, RefusesOtherFormatsCleanly)
{
    WAVEFORMATEX pcm = PcmFormat(2, 22050);
    WAVEFORMATEX other = pcm;
    other.wFormatTag = 0x55;
    WAVEFORMATEX out{};
    // A non-null start value shows that a refused open clears the handle instead of leaving it as
    // it was.
    HACMSTREAM s = reinterpret_cast<HACMSTREAM>(1);
    EXPECT_EQ(acmFormatSuggest(nullptr, &other, &out, sizeof out, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &other, &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(s, nullptr);
    // Same rate, different channel count: the converter does not mix down.
    WAVEFORMATEX mono = PcmFormat(1, 22050);
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &pcm, &mono, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    // PCM to the same PCM is a copy of whole frames.
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &pcm, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD used;
    auto copy = Convert(s, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 100, 0, &used);
    // A stereo 16-bit frame is four bytes, so nine bytes hold two frames and the ninth is dropped.
    EXPECT_EQ(copy, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
    acmStreamClose(s, 0);
}

TEST(Mci, CdAudioHasNoMedia)
{
    char answer[64];
    // Open, set, status mode and close succeed without a disc; only commands that need one, such
    // as a track length or play, report that the device is not ready.
    EXPECT_EQ(mciSendStringA("open cdaudio shareable wait", answer, sizeof answer, nullptr), 0u);
    EXPECT_EQ(mciSendStringA("set cdaudio time format tmsf", answer, sizeof answer, nullptr), 0u);
    EXPECT_EQ(mciSendStringA("status cdaudio mode", answer, sizeof answer, nullptr), 0u);
    EXPECT_STREQ(answer, "not ready");
    EXPECT_EQ(mciSendStringA("status cdaudio length track 2", answer, sizeof answer, nullptr),
              MCIERR_DEVICE_NOT_READY);
    EXPECT_EQ(mciSendStringA("play cdaudio from 2 to 3", answer, sizeof answer, nullptr), MCIERR_DEVICE_NOT_READY);
    EXPECT_EQ(mciSendStringA("close cdaudio", answer, sizeof answer, nullptr), 0u);
    EXPECT_EQ(mciSendStringA("play nothing", answer, sizeof answer, nullptr), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(mciSendStringA("", answer, sizeof answer, nullptr), MCIERR_MISSING_COMMAND_STRING);
    // The device was closed above and the mode is still answered. Four bytes leave room for three
    // characters and the terminator, and the cut is not reported as an error.
    EXPECT_EQ(mciSendStringA("status cdaudio mode", answer, 4, nullptr), 0u);
    EXPECT_STREQ(answer, "not"); // cut to the answer's size
}

TEST(Mci, MixerLinesAreOurOwnGains)
{
    HMIXER m = nullptr;
    ASSERT_EQ(mixerOpen(&m, 0, 0, 0, 0), MMSYSERR_NOERROR);
    for (DWORD type : {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
                       MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = type;
        ASSERT_EQ(mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(m), &line, MIXER_GETLINEINFOF_COMPONENTTYPE),
                  MMSYSERR_NOERROR);
        MIXERCONTROLA control{};
        // Each step feeds the next: the component type finds the line, the line's id finds its
        // volume control, and the control's id addresses the value below.
        MIXERLINECONTROLSA lc{sizeof lc, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, sizeof control, &control};
        ASSERT_EQ(mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(m), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE),
                  MMSYSERR_NOERROR);
        MIXERCONTROLDETAILS_UNSIGNED value{32768};
        MIXERCONTROLDETAILS d{sizeof d, control.dwControlID, 1, 0, sizeof value, &value};
        ASSERT_EQ(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m), &d, 0), MMSYSERR_NOERROR);
        // Clearing the value first means the read has to bring 32768 back; otherwise the check
        // would pass on what was just written.
        value.dwValue = 0;
        ASSERT_EQ(mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(m), &d, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(value.dwValue, 32768u);
        // Back to the top of the range, which the speaker line reports below as a gain of 1.0, so
        // tests that render later are not left at half volume.
        value.dwValue = 65535;
        mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(m), &d, 0);
    }
    EXPECT_NEAR(AudioLineGain(AUDIO_LINE_SPEAKERS), 1.0f, 1e-6);
    MIXERLINEA bad{};
    bad.cbStruct = sizeof bad;
    bad.dwComponentType = 0x1234;
    EXPECT_EQ(mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(m), &bad, MIXER_GETLINEINFOF_COMPONENTTYPE),
              MIXERR_INVALLINE);
    mixerClose(m);
}

} // namespace
