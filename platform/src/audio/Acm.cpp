// The conversions behind <platform/acm.h>: a PCM copy and the adaptive-PCM
// codec (each block: a predictor and step per channel, two start samples, then
// 4-bit residuals).
#include <platform/acm.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

// Turns audio between PCM and 4-bit adaptive PCM, or copies PCM unchanged, one whole block or
// frame at a time. acmStreamOpen checks both formats, picks one of the three conversions and keeps
// its own copy of the formats; acmStreamConvert later reads that record without changing it. A
// header must be prepared before acmStreamConvert accepts it, and the lengths written back tell
// the caller how much was consumed and produced. Each compressed block carries its own predictor,
// step and start samples, so nothing is carried from one block to the next and a later call can
// resume at any block boundary.
struct HACMSTREAM__ {
    enum Kind { Copy, Decode, Encode } kind;
    // The PCM side of the conversion, whichever end it is: the output when decoding, the input
    // when encoding.
    WAVEFORMATEX pcm;
    // Filled for Decode and Encode only. It stays zeroed for Copy, so its block size must not be
    // used as a divisor there.
    ADPCMWAVEFORMAT adpcm;
};

namespace {

// Step multipliers in 1/256 units, indexed by the raw 4-bit code, not the signed residual. Small
// residuals shrink the step (230/256 is about 0.9) and large ones grow it: code 8, which means -8,
// triples it (768/256).
constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// Weights for the last two samples, with 256 standing for 1.0. For example, {512, -256} continues
// a straight line (2 * s1 - s2), while {0, 0} predicts silence.
constexpr ADPCMCOEFSET kCoefs[kAdpcmCoefCount] = {{256, 0}, {512, -256}, {0, 0}, {192, 64},
                                                  {240, 0}, {460, -208}, {392, -232}};

std::int16_t Clamp16(int v)
{
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

// Frames a block can hold: after 7 header bytes per channel each byte gives two codes, and the
// header itself supplies two more frames. A 256-byte mono block gives (256 - 7) * 2 + 2 = 500, and
// so does a 512-byte stereo one.
int SamplesPerBlock(int blockAlign, int channels)
{
    return (blockAlign - 7 * channels) * 2 / channels + 2;
}

// The stricter PCM test, for the side that meets the codec: DecodeBlock and EncodeBlock handle
// only 16-bit samples and keep state for at most two channels.
bool ValidPcm16(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) && f.wBitsPerSample == 16 &&
           f.nBlockAlign == 2 * f.nChannels && f.nSamplesPerSec > 0;
}

bool ValidPcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= 8 &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nSamplesPerSec > 0;
}

// The order of the tests matters: cbSize must promise the 32 extra bytes before the block is read
// as the longer ADPCMWAVEFORMAT. The block must also hold the header and at least one byte of
// codes per channel.
bool ValidAdpcm(const WAVEFORMATEX& f)
{
    if (f.wFormatTag != WAVE_FORMAT_ADPCM || (f.nChannels != 1 && f.nChannels != 2) || f.wBitsPerSample != 4 ||
        f.nSamplesPerSec == 0 || f.cbSize < 32 || f.nBlockAlign < 7 * f.nChannels + f.nChannels)
        return false;
    const auto& a = reinterpret_cast<const ADPCMWAVEFORMAT&>(f);
    // The upper limit keeps DecodeBlock from reading codes beyond the end of a full block; the
    // lower one guarantees the two frames that the header stores.
    return a.wNumCoef == kAdpcmCoefCount && a.wSamplesPerBlock >= 2 &&
           a.wSamplesPerBlock <= SamplesPerBlock(f.nBlockAlign, f.nChannels);
}

// Bytes of one sample across all channels. It is at least 1 for an open stream, since the format
// tests tie nBlockAlign to channels and bits, so callers may divide by it.
int FrameBytes(const HACMSTREAM__& s) { return s.pcm.nBlockAlign; }

// s1 is the most recent sample and s2 the one before it; delta is the current quantiser step.
struct ChannelState {
    int coef1, coef2, delta, s1, s2;
};

// With s1 = 100, s2 = 50 and weights {512, -256} this gives (51200 - 12800) >> 8 = 150, the next
// point on the line.
int Predict(const ChannelState& c) { return (c.s1 * c.coef1 + c.s2 * c.coef2) >> 8; }

// Decodes `frames` frames of one block; false when the block is damaged (then
// the output is silence).
bool DecodeBlock(const ADPCMWAVEFORMAT& f, const BYTE* in, int bytes, std::int16_t* out, int frames)
{
    const int ch = f.wfx.nChannels;
    ChannelState st[2]{};
    if (bytes < 7 * ch) {
        std::fill(out, out + frames * ch, 0);
        return false;
    }
    for (int c = 0; c < ch; ++c) {
        int pred = in[c];
        // The predictor byte comes from the data and indexes a table of seven, so it is checked
        // before use.
        if (pred >= kAdpcmCoefCount) {
            std::fill(out, out + frames * ch, 0);
            return false;
        }
        st[c].coef1 = f.aCoef[pred].iCoef1;
        st[c].coef2 = f.aCoef[pred].iCoef2;
    }
    // Header words are little-endian and signed; they are put together from bytes because they may
    // lie at odd addresses.
    auto word = [&](int offset) { return static_cast<int>(static_cast<std::int16_t>(in[offset] | (in[offset + 1] << 8))); };
    // The fields are grouped by kind, not by channel. In stereo the predictors are at bytes 0-1,
    // the steps at 2-5, the newer samples at 6-9, the older ones at 10-13, and the codes start at
    // 14.
    for (int c = 0; c < ch; ++c) {
        st[c].delta = word(ch + 2 * c);
        st[c].s1 = word(3 * ch + 2 * c);
        st[c].s2 = word(5 * ch + 2 * c);
    }
    int o = 0;
    // The older start sample is played first, then the newer one. The frame checks keep a request
    // for fewer than two frames within the output.
    for (int c = 0; c < ch && frames > 0; ++c)
        out[o++] = Clamp16(st[c].s2);
    for (int c = 0; c < ch && frames > 1; ++c)
        out[o++] = Clamp16(st[c].s1);
    const BYTE* nib = in + 7 * ch;
    int total = std::max(frames - 2, 0) * ch;
    for (int k = 0; k < total; ++k) {
        int byte = nib[k >> 1];
        // The high half of a byte comes first. In stereo the high half belongs to channel 0 and
        // the low half to channel 1.
        int code = (k & 1) ? (byte & 0x0F) : (byte >> 4);
        int c = ch == 2 ? (k & 1) : 0;
        ChannelState& s = st[c];
        // Codes 8 to 15 stand for -8 to -1, but the step table below still needs the unsigned
        // code.
        int signedCode = code >= 8 ? code - 16 : code;
        int sample = Clamp16(Predict(s) + signedCode * s.delta);
        // The step is updated after the sample has used it, and the floor of 16 keeps it from
        // shrinking to zero, where no residual could have an effect.
        s.delta = std::max((kAdapt[code] * s.delta) >> 8, 16);
        s.s2 = s.s1;
        s.s1 = sample;
        out[o++] = static_cast<std::int16_t>(sample);
    }
    return true;
}

// Encodes one channel of a block with a given predictor and start step;
// returns the squared error and writes the codes.
long long TryChannel(const std::int16_t* pcm, int stride, int frames, int pred, int delta0, BYTE* codes)
{
    // pcm points at this channel's first sample and stride is the channel count. The first two
    // frames go into the block header, so coding starts at frame 2 and codes[0] and codes[1] are
    // left untouched.
    ChannelState s{kCoefs[pred].iCoef1, kCoefs[pred].iCoef2, delta0, pcm[stride], pcm[0]};
    long long err = 0;
    for (int i = 2; i < frames; ++i) {
        int target = pcm[i * stride];
        int p = Predict(s);
        int q = (target - p);
        // Rounds to the nearest step, symmetrically around zero: with a step of 16, a difference
        // of 25 gives 2 and -25 gives -2.
        q = q >= 0 ? (q + s.delta / 2) / s.delta : -((-q + s.delta / 2) / s.delta);
        q = std::clamp(q, -8, 7);
        // Rebuilds the sample exactly as DecodeBlock will and predicts from that, not from the
        // original. Otherwise quantising errors would build up unseen by the encoder. This
        // arithmetic and the step update must stay in line with DecodeBlock.
        int sample = Clamp16(p + q * s.delta);
        int code = q & 0x0F;
        s.delta = std::max((kAdapt[code] * s.delta) >> 8, 16);
        s.s2 = s.s1;
        s.s1 = sample;
        long long d = target - sample;
        err += d * d;
        codes[i] = static_cast<BYTE>(code);
    }
    return err;
}

void EncodeBlock(const ADPCMWAVEFORMAT& f, const std::int16_t* pcm, BYTE* out)
{
    const int ch = f.wfx.nChannels;
    const int frames = f.wSamplesPerBlock;
    std::vector<BYTE> best[2], trial(frames);
    int bestPred[2] = {0, 0}, bestDelta[2] = {16, 16};
    for (int c = 0; c < ch; ++c) {
        best[c].assign(frames, 0);
        long long bestErr = LLONG_MAX;
        // Tries all 42 pairs of predictor and start step for each channel and keeps the one with
        // the least squared error; on a tie the earlier pair stays.
        for (int pred = 0; pred < kAdpcmCoefCount; ++pred) {
            for (int delta0 : {16, 48, 128, 384, 1024, 3072}) {
                long long e = TryChannel(pcm + c, ch, frames, pred, delta0, trial.data());
                if (e < bestErr) {
                    bestErr = e;
                    bestPred[c] = pred;
                    bestDelta[c] = delta0;
                    best[c] = trial;
                }
            }
        }
    }
    auto put = [&](int offset, int v) {
        out[offset] = static_cast<BYTE>(v & 0xFF);
        out[offset + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
    };
    for (int c = 0; c < ch; ++c) {
        out[c] = static_cast<BYTE>(bestPred[c]);
        put(ch + 2 * c, bestDelta[c]);
        // The second frame is stored as s1 and the first as s2, matching the order in which
        // DecodeBlock reads them.
        put(3 * ch + 2 * c, pcm[ch + c]);
        put(5 * ch + 2 * c, pcm[c]);
    }
    BYTE* nib = out + 7 * ch;
    // A format may use fewer samples than the block has room for; the unused tail is then zero.
    std::memset(nib, 0, static_cast<std::size_t>(f.wfx.nBlockAlign - 7 * ch));
    int total = (frames - 2) * ch;
    for (int k = 0; k < total; ++k) {
        int c = ch == 2 ? (k & 1) : 0;
        int frame = 2 + (ch == 2 ? k / 2 : k);
        BYTE code = best[c][frame];
        // The even code writes the whole byte and the odd one is merged into it, so the codes must
        // be visited in ascending order.
        if (k & 1)
            nib[k >> 1] |= code;
        else
            nib[k >> 1] = static_cast<BYTE>(code << 4);
    }
}

} // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD dstSize, DWORD flags)
{
    if (!src || !dst || dstSize < sizeof(WAVEFORMATEX))
        return MMSYSERR_INVALPARAM;
    // dst is an input as well: its tag is read when the flag asks for it, and without the flag PCM
    // is wanted. Its other fields are ignored and overwritten.
    WORD wantTag = (flags & ACM_FORMATSUGGESTF_WFORMATTAG) ? dst->wFormatTag : WAVE_FORMAT_PCM;
    if (wantTag == WAVE_FORMAT_PCM && (ValidAdpcm(*src) || ValidPcm(*src))) {
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = src->nChannels;
        f.nSamplesPerSec = src->nSamplesPerSec;
        // PCM keeps its sample width, while adaptive PCM always expands to 16 bits.
        f.wBitsPerSample = src->wFormatTag == WAVE_FORMAT_PCM ? src->wBitsPerSample : 16;
        f.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        std::memcpy(dst, &f, sizeof f);
        return MMSYSERR_NOERROR;
    }
    if (wantTag == WAVE_FORMAT_ADPCM && ValidPcm16(*src)) {
        if (dstSize < sizeof(ADPCMWAVEFORMAT))
            return MMSYSERR_INVALPARAM;
        ADPCMWAVEFORMAT a{};
        a.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
        a.wfx.nChannels = src->nChannels;
        a.wfx.nSamplesPerSec = src->nSamplesPerSec;
        a.wfx.wBitsPerSample = 4;
        // The block grows with the rate, and rates below 11025 still get the basic 256 bytes per
        // channel. 22050 Hz stereo gives 256 * 2 * 2 = 1024 bytes, which hold 1012 frames.
        a.wfx.nBlockAlign = static_cast<WORD>(256 * src->nChannels * std::max<DWORD>(1, src->nSamplesPerSec / 11025));
        a.wfx.cbSize = 32;
        a.wSamplesPerBlock = static_cast<WORD>(SamplesPerBlock(a.wfx.nBlockAlign, a.wfx.nChannels));
        // Multiplied in 64 bits so that a high rate cannot overflow before the division.
        a.wfx.nAvgBytesPerSec = static_cast<DWORD>(static_cast<unsigned long long>(a.wfx.nSamplesPerSec) *
                                                   a.wfx.nBlockAlign / a.wSamplesPerBlock);
        a.wNumCoef = kAdpcmCoefCount;
        std::memcpy(a.aCoef, kCoefs, sizeof kCoefs);
        std::memcpy(dst, &a, sizeof a);
        return MMSYSERR_NOERROR;
    }
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void* filter,
                       std::uintptr_t, std::uintptr_t, DWORD)
{
    if (!stream || !src || !dst)
        return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (filter)
        return ACMERR_NOTPOSSIBLE;
    auto* s = new HACMSTREAM__{};
    // No conversion here resamples or mixes channels, so both ends must agree on rate and channel
    // count.
    auto sameShape = [](const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
        return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec;
    };
    if (ValidPcm(*src) && ValidPcm(*dst) && sameShape(*src, *dst) && src->wBitsPerSample == dst->wBitsPerSample) {
        s->kind = HACMSTREAM__::Copy;
        s->pcm = *src;
    } else if (ValidAdpcm(*src) && ValidPcm16(*dst) && sameShape(*src, *dst)) {
        s->kind = HACMSTREAM__::Decode;
        s->pcm = *dst;
        // Copies the full 50 bytes, which ValidAdpcm has made sure the caller declared, so the
        // caller's format need not outlive this call.
        std::memcpy(&s->adpcm, src, sizeof(ADPCMWAVEFORMAT));
    } else if (ValidPcm16(*src) && ValidAdpcm(*dst) && sameShape(*src, *dst)) {
        s->kind = HACMSTREAM__::Encode;
        s->pcm = *src;
        std::memcpy(&s->adpcm, dst, sizeof(ADPCMWAVEFORMAT));
    } else {
        delete s;
        return ACMERR_NOTPOSSIBLE;
    }
    s->pcm.cbSize = 0;
    *stream = s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD)
{
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    delete stream;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM s, DWORD input, DWORD* output, DWORD flags)
{
    if (!s)
        return MMSYSERR_INVALHANDLE;
    if (!output || flags > ACM_STREAMSIZEF_DESTINATION)
        return MMSYSERR_INVALPARAM;
    const DWORD frame = static_cast<DWORD>(FrameBytes(*s));
    // Must return before the block arithmetic below, which would divide by zero for a copy stream.
    if (s->kind == HACMSTREAM__::Copy) {
        *output = input / frame * frame;
        return MMSYSERR_NOERROR;
    }
    const DWORD block = s->adpcm.wfx.nBlockAlign;
    const DWORD pcmBlock = s->adpcm.wSamplesPerBlock * frame;
    // True when input counts compressed bytes: the source of a decoder or the destination of an
    // encoder. With 256-byte mono blocks of 500 frames (1000 PCM bytes), decoding 600 bytes needs
    // 2000, a 2500-byte decode buffer takes 512, and encoding 2500 bytes needs 768.
    const bool toPcmSize = (s->kind == HACMSTREAM__::Decode) == (flags == ACM_STREAMSIZEF_SOURCE);
    if (toPcmSize)
        *output = input / block * pcmBlock; // blocks of compressed input -> their PCM
    else if (s->kind == HACMSTREAM__::Decode)
        *output = input / pcmBlock * block; // the blocks whose PCM fits
    else
        *output = (input + pcmBlock - 1) / pcmBlock * block; // PCM -> blocks, the last one padded
    return MMSYSERR_NOERROR;
}

// Only checks the header and marks it. acmStreamConvert relies on the buffer pointers tested here
// and does not test them again.
MMRESULT acmStreamPrepareHeader(HACMSTREAM s, ACMSTREAMHEADER* h, DWORD)
{
    if (!s)
        return MMSYSERR_INVALHANDLE;
    if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER) || !h->pbSrc || !h->pbDst)
        return MMSYSERR_INVALPARAM;
    h->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM s, ACMSTREAMHEADER* h, DWORD)
{
    if (!s)
        return MMSYSERR_INVALHANDLE;
    if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    // Clears the prepared mark alone; a done mark from an earlier conversion stays set.
    h->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM s, ACMSTREAMHEADER* h, DWORD flags)
{
    if (!s)
        return MMSYSERR_INVALHANDLE;
    if (!h || h->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    if (!(h->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    h->cbSrcLengthUsed = 0;
    h->cbDstLengthUsed = 0;
    const bool last = (flags & ACM_STREAMCONVERTF_END) != 0;
    const DWORD frame = static_cast<DWORD>(FrameBytes(*s));
    MMRESULT result = MMSYSERR_NOERROR;

    if (s->kind == HACMSTREAM__::Copy) {
        // Limited by the smaller buffer and cut to whole frames, so a sample is not split between
        // calls. The memmove lets the two buffers overlap.
        DWORD n = std::min(h->cbSrcLength, h->cbDstLength) / frame * frame;
        std::memmove(h->pbDst, h->pbSrc, n);
        h->cbSrcLengthUsed = n;
        h->cbDstLengthUsed = n;
    } else if (s->kind == HACMSTREAM__::Decode) {
        const ADPCMWAVEFORMAT& f = s->adpcm;
        const DWORD block = f.wfx.nBlockAlign;
        const DWORD ch = f.wfx.nChannels;
        DWORD src = 0, dst = 0;
        while (true) {
            DWORD left = h->cbSrcLength - src;
            DWORD bytes = std::min(left, block);
            // A partial block is left for a later call unless the caller marks the end, and a tail
            // shorter than the header is left unused even then. At the end, a 107-byte mono tail
            // gives (107 - 7) * 2 + 2 = 202 frames.
            if (bytes == 0 || (bytes < block && !last) || bytes < 7 * ch)
                break;
            // A short final block holds fewer samples.
            DWORD frames = bytes == block ? f.wSamplesPerBlock
                                          : std::min<DWORD>(f.wSamplesPerBlock, (bytes - 7 * ch) * 2 / ch + 2);
            // A block that does not fit is not consumed, so the caller can go on from
            // cbSrcLengthUsed with a fresh buffer.
            if (h->cbDstLength - dst < frames * frame)
                break;
            auto* out = reinterpret_cast<std::int16_t*>(h->pbDst + dst);
            std::vector<std::int16_t> aligned;
            bool ok;
            // The caller's buffer is plain bytes and may start at an odd address, where writing
            // 16-bit samples directly is undefined; such output goes through a temporary.
            if (reinterpret_cast<std::uintptr_t>(out) % alignof(std::int16_t) == 0) {
                ok = DecodeBlock(f, h->pbSrc + src, static_cast<int>(bytes), out, static_cast<int>(frames));
            } else {
                aligned.resize(frames * ch);
                ok = DecodeBlock(f, h->pbSrc + src, static_cast<int>(bytes), aligned.data(), static_cast<int>(frames));
                std::memcpy(h->pbDst + dst, aligned.data(), frames * frame);
            }
            // A damaged block is replaced by silence and conversion goes on, so an error result
            // still comes with valid lengths and output.
            if (!ok)
                result = MMSYSERR_ERROR;
            src += bytes;
            dst += frames * frame;
        }
        h->cbSrcLengthUsed = src;
        h->cbDstLengthUsed = dst;
    } else {
        const ADPCMWAVEFORMAT& f = s->adpcm;
        const DWORD block = f.wfx.nBlockAlign;
        const DWORD ch = f.wfx.nChannels;
        const DWORD pcmBlock = f.wSamplesPerBlock * frame;
        std::vector<std::int16_t> pcm(f.wSamplesPerBlock * ch);
        DWORD src = 0, dst = 0;
        while (h->cbDstLength - dst >= block) {
            DWORD left = h->cbSrcLength - src;
            // Takes at most one block of whole frames; a trailing part of a frame is not consumed.
            DWORD bytes = std::min(left / frame * frame, pcmBlock);
            if (bytes == 0 || (bytes < pcmBlock && !last))
                break;
            // The last block is padded with silence.
            std::fill(pcm.begin(), pcm.end(), 0);
            std::memcpy(pcm.data(), h->pbSrc + src, bytes);
            EncodeBlock(f, pcm.data(), h->pbDst + dst);
            // Counts the real input only, without the padding, while the output always grows by a
            // full block.
            src += bytes;
            dst += block;
        }
        h->cbSrcLengthUsed = src;
        h->cbDstLengthUsed = dst;
    }
    // Set even if nothing was converted or a block was damaged, so callers must look at the
    // lengths and the result too.
    h->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return result;
}
