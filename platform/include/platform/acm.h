// Compressed wave conversion, block by block: PCM to the same PCM (a copy),
// adaptive PCM (tag 2, the 50-byte format block) to 16-bit PCM and back.
// Every other pair of formats is refused with ACMERR_NOTPOSSIBLE.
#pragma once

#include <platform/api.h>
#include <platform/types.h>
#include <platform/wave.h>

using HACMDRIVER = struct HACMDRIVER__*;
using HACMSTREAM = struct HACMSTREAM__*;

constexpr MMRESULT ACMERR_BASE = 512;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = ACMERR_BASE + 0;
constexpr MMRESULT ACMERR_BUSY = ACMERR_BASE + 1;
constexpr MMRESULT ACMERR_UNPREPARED = ACMERR_BASE + 2;

constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;

constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;

constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
// The last piece of the stream: a short final block is converted too.
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;

constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    std::uintptr_t dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    std::uintptr_t dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    std::uintptr_t dwDstUser;
    DWORD dwReservedDriver[10];
};

// Fills dst with the format src converts to: 16-bit PCM for adaptive PCM and
// PCM; with ACM_FORMATSUGGESTF_WFORMATTAG and dst's tag 2, the adaptive-PCM
// block for a 16-bit PCM source (dst needs 50 bytes then).
PLATFORM_API MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD dstSize,
                                       DWORD flags);
PLATFORM_API MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* src,
                                    const WAVEFORMATEX* dst, void* filter, std::uintptr_t callback,
                                    std::uintptr_t instance, DWORD flags);
PLATFORM_API MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
// Whole blocks: for a destination size, the source bytes whose conversion fits
// into it; for a source size, the destination bytes its conversion needs.
PLATFORM_API MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
PLATFORM_API MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
PLATFORM_API MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Converts whole blocks only (cbSrcLengthUsed tells how many bytes). A damaged
// block (unknown predictor) comes out as silence and the call gives
// MMSYSERR_ERROR, with the lengths still filled in.
PLATFORM_API MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
