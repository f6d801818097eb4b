/*
 * Plays a wave file through a ring buffer, decoding it piece by piece with the system's audio
 * converter. Open finds the format and the data, checks that a conversion exists and makes the
 * buffer. Play rewinds the file, fills the start of the ring and sets it looping. Process then
 * measures how far the mixer has come, decodes into the freed room, and ends or repeats the sound
 * once its tail was heard. Decode leaves its output size in dwLastDecoded, which must be used
 * before the next Decode.
 */
#include "engine/SoundStream.h"

#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"

#include <platform/files.h>

#include <algorithm>
#include <cstring>

namespace {

// Room kept between the newest data and the play cursor, so that a refill
// never lands on what the mixer is about to read.
constexpr DWORD kGuardBytes = 8192;

} // namespace

CSoundStream::CSoundStream() : params(DefaultSoundParams())
{
    if (CSoundManager* m = CSoundManager::Active())
        m->LinkStream(this);
}

CSoundStream::~CSoundStream()
{
    // Unlinked first, so that the manager holds no pointer to a half-destroyed stream.
    if (CSoundManager* m = CSoundManager::Active())
        m->UnlinkStream(this);
    Close();
    if (p3DBuffer)
        p3DBuffer->Release();
    if (pBuffer)
        pBuffer->Release();
    if (pFile)
        std::fclose(pFile);
    delete[] pSource;
    delete[] pScratch;
}

bool CSoundStream::Load(CConfig& config, const char* section)
{
    SoundDescription d;
    d.Read(config, section);
    b3D = d.b3D;
    bLoopMode = d.bLoopMode;
    // A negative count becomes 0, which for a looping stream means repeating without end.
    iLoopCount = std::max(d.iLoopCount, 0);
    iVolume = d.iVolume;
    params = d.params;
    return Open(d.szFileName, b3D);
}

bool CSoundStream::Open(const char* fileName, bool is3D)
{
    CSoundManager* m = CSoundManager::Active();
    CopySoundName(szFileName, fileName);
    b3D = is3D;
    // A second Open starts afresh.
    Close();
    if (p3DBuffer) {
        p3DBuffer->Release();
        p3DBuffer = nullptr;
    }
    if (pBuffer) {
        pBuffer->Release();
        pBuffer = nullptr;
    }
    if (pFile) {
        std::fclose(pFile);
        pFile = nullptr;
    }
    if (!m || !m->bInitialised)
        return false;

    char path[128];
    std::snprintf(path, sizeof path, "data\\sounds\\%s", szFileName);
    pFile = OpenFile(path, "rb");
    if (!pFile) {
        LogPrintf("! Sound stream not found: %s", path);
        return false;
    }
    std::fseek(pFile, 0, SEEK_END);
    long fileSize = std::ftell(pFile);
    std::fseek(pFile, 0, SEEK_SET);
    BYTE riff[12];
    bool ok = fileSize >= 12 && std::fread(riff, 1, 12, pFile) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
              std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool haveFormat = false, haveData = false;
    std::memset(sourceFormat, 0, sizeof sourceFormat);
    long pos = 12;
    while (ok && pos + 8 <= fileSize && !(haveFormat && haveData)) {
        BYTE chunk[8];
        std::fseek(pFile, pos, SEEK_SET);
        if (std::fread(chunk, 1, 8, pFile) != 8)
            break;
        // Clamped to the file size before the cast: a huge length from a damaged header could turn
        // negative and send pos backwards.
        long size = static_cast<long>(std::min<unsigned long>(ReadLE32(chunk + 4), static_cast<unsigned long>(fileSize)));
        long body = pos + 8;
        long avail = std::min(size, fileSize - body);
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (avail < 16)
                break;
            long take = std::min<long>(avail, sizeof sourceFormat);
            if (std::fread(sourceFormat, 1, static_cast<std::size_t>(take), pFile) != static_cast<std::size_t>(take))
                break;
            auto* f = reinterpret_cast<WAVEFORMATEX*>(sourceFormat);
            if (take < static_cast<long>(sizeof(WAVEFORMATEX)))
                f->cbSize = 0;
            // Only the adaptive-PCM block carries more than the 18 bytes.
            if (f->wFormatTag != WAVE_FORMAT_ADPCM)
                std::memset(sourceFormat + sizeof(WAVEFORMATEX), 0, sizeof sourceFormat - sizeof(WAVEFORMATEX));
            haveFormat = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            lDataOffset = body;
            dwDataSize = static_cast<DWORD>(avail);
            haveData = true;
        }
        // Chunks start on even offsets, so an odd size has a pad byte: a 16-byte chunk at 12 leads
        // to 36, a 17-byte one to 38.
        pos = body + size + (size & 1);
    }
    if (!ok || !haveFormat || !haveData) {
        LogPrintf("! Not a RIFF WAVE file with fmt and data chunks: %s", szFileName);
        std::fclose(pFile);
        pFile = nullptr;
        return false;
    }

    if (!pSource)
        pSource = new BYTE[kSourceBytes];
    if (!pScratch)
        pScratch = new BYTE[kRingBytes];
    std::memset(destFormat, 0, sizeof destFormat);
    auto* src = reinterpret_cast<const WAVEFORMATEX*>(sourceFormat);
    auto* dst = reinterpret_cast<WAVEFORMATEX*>(destFormat);
    // The suggested format must also open as a real conversion. This trial stream is closed again,
    // as Play opens its own.
    HACMSTREAM probe = nullptr;
    if (acmFormatSuggest(nullptr, src, dst, sizeof destFormat, 0) != MMSYSERR_NOERROR ||
        acmStreamOpen(&probe, nullptr, src, dst, nullptr, 0, 0, 0) != MMSYSERR_NOERROR) {
        LogPrintf("! Unsupported stream format (tag %d, %d channels, %d Hz): %s", src->wFormatTag, src->nChannels,
                  static_cast<int>(src->nSamplesPerSec), szFileName);
        std::fclose(pFile);
        pFile = nullptr;
        return false;
    }
    acmStreamClose(probe, 0);

    WAVEFORMATEX ring = *dst;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = kRingBytes / ring.nBlockAlign * ring.nBlockAlign;
    desc.lpwfxFormat = &ring;
    // DirectSound doesn't allow pan control together with 3D control, so each kind has its own
    // flags. Both ask for the exact play position, by which Process counts.
    if (b3D) {
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_STATIC;
        desc.guid3DAlgorithm = m->AlgorithmGuid();
    } else {
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    }
    if (FAILED(m->pDirectSound->CreateSoundBuffer(&desc, &pBuffer, nullptr))) {
        LogPrintf("! Can't create a stream buffer for %s", szFileName);
        pBuffer = nullptr;
        return false;
    }
    if (b3D && FAILED(pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3DBuffer))))
        p3DBuffer = nullptr;
    ApplySettings();
    return true;
}

// One decoded sample frame in bytes; 1 while no format is set, so callers can divide by it.
DWORD CSoundStream::FrameBytes() const
{
    DWORD align = reinterpret_cast<const WAVEFORMATEX*>(destFormat)->nBlockAlign;
    return align ? align : 1;
}

void CSoundStream::ApplySettings()
{
    bCurLoop = bLoopMode;
    iCurCount = iLoopCount;
    iCurVolume = ClampVolume(iVolume);
    if (!pBuffer)
        return;
    pBuffer->SetVolume(iCurVolume);
    // Deferred: heard only once the listener's deferred settings are committed.
    if (p3DBuffer)
        p3DBuffer->SetAllParameters(&params, DS3D_DEFERRED);
    if (dwStatus & DSBSTATUS_LOOPING)
        pBuffer->Play(0, 0, DSBPLAY_LOOPING);
}

void CSoundStream::FetchStatus()
{
    dwStatus = 0;
    if (pBuffer)
        pBuffer->GetStatus(&dwStatus);
}

// Decodes the next piece of the file into dst. False means that no more will follow, not that
// nothing came: the last piece returns false too, with its size in dwLastDecoded, so callers write
// first and test the result later.
bool CSoundStream::Decode(BYTE* dst, DWORD dstSize)
{
    dwLastDecoded = 0;
    if (!hStream || !pFile)
        return false;
    DWORD amount = 0;
    acmStreamSize(hStream, dstSize, &amount, ACM_STREAMSIZEF_DESTINATION);
    const auto* src = reinterpret_cast<const WAVEFORMATEX*>(sourceFormat);
    DWORD block = src->nBlockAlign ? src->nBlockAlign : 1;
    // Whole source blocks only, within pSource: with 2048-byte blocks the limit is 21 x 2048 =
    // 43008 bytes, not 44100.
    amount = std::min(amount, kSourceBytes / block * block);
    bool last = false;
    // With 100000 data bytes and 44100 per read, the third call would pass the end, so it takes
    // the remaining 11800 and is the last.
    if (dwConsumed + amount >= dwDataSize) {
        amount = dwDataSize - dwConsumed;
        last = true;
    }
    std::size_t got = amount ? std::fread(pSource, 1, amount, pFile) : 0;
    if (got < amount)
        last = true;
    if (got == 0)
        return false;
    std::memset(&header, 0, sizeof header);
    header.cbStruct = sizeof header;
    header.pbSrc = pSource;
    header.cbSrcLength = static_cast<DWORD>(got);
    header.pbDst = dst;
    header.cbDstLength = dstSize;
    acmStreamPrepareHeader(hStream, &header, 0);
    if (acmStreamConvert(hStream, &header, last ? ACM_STREAMCONVERTF_END : 0) != MMSYSERR_NOERROR)
        LogPrintf("! Damaged audio in stream %s", szFileName);
    acmStreamUnprepareHeader(hStream, &header, 0);
    // Whole blocks were read, so the file position and the count agree.
    dwConsumed += static_cast<DWORD>(got);
    dwLastDecoded = header.cbDstLengthUsed / FrameBytes() * FrameBytes();
    if (dwLastDecoded == 0)
        last = true; // nothing convertible is left: never wait for it
    return !last;
}

// Lock splits a range that crosses the ring's end: 44100 bytes at 154350 in a ring of 176400 give
// 22050 there and 22050 at the start.
void CSoundStream::Write(DWORD offset, const BYTE* data, DWORD size)
{
    if (!pBuffer || size == 0)
        return;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = pBuffer->Lock(offset, size, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr))
        EngineError(hr);
    std::memcpy(p1, data, n1);
    if (p2)
        std::memcpy(p2, data + n1, n2);
    pBuffer->Unlock(p1, n1, p2, n2);
}

// Overwrites pScratch, so decoded data in it must already have gone to the ring.
void CSoundStream::WriteSilence(DWORD offset, DWORD size)
{
    if (size == 0 || !pScratch)
        return;
    bool eight = reinterpret_cast<const WAVEFORMATEX*>(destFormat)->wBitsPerSample == 8;
    std::memset(pScratch, eight ? 0x80 : 0, size);
    Write(offset, pScratch, size);
}

// Starts from the beginning of the data. A stream already playing goes on with its old loop and
// count; omitted arguments take the configured values.
void CSoundStream::Play(std::optional<bool> loop, std::optional<int> count)
{
    CSoundManager* m = CSoundManager::Active();
    if (!m || !m->bSoundsEnabled || !pBuffer || !pFile)
        return;
    FetchStatus();
    if (dwStatus & DSBSTATUS_PLAYING)
        return;
    // A restart is no longer paused: a paused ring would never be refilled.
    bPaused = false;
    Close();
    dwConsumed = 0;
    bMoreData = true;
    auto* src = reinterpret_cast<WAVEFORMATEX*>(sourceFormat);
    auto* dst = reinterpret_cast<WAVEFORMATEX*>(destFormat);
    if (acmStreamOpen(&hStream, nullptr, src, dst, nullptr, 0, 0, 0) != MMSYSERR_NOERROR) {
        hStream = nullptr;
        return;
    }
    std::fseek(pFile, lDataOffset, SEEK_SET);
    DWORD ring = kRingBytes / FrameBytes() * FrameBytes();
    // Leave the guard free so the first refill has room to land.
    bMoreData = Decode(pScratch, ring - kGuardBytes);
    // One Decode reads at most kSourceBytes, so this may fill just part of the ring; Process adds
    // the rest over later calls.
    Write(0, pScratch, dwLastDecoded);
    dwWriteCursor = dwLastDecoded;
    qwWritten = dwLastDecoded;
    qwPlayed = 0;
    dwLastPlay = 0;
    bTailPadded = false;
    // The whole sound fitted into the first fill: the rest of the ring is silenced now and Process
    // has only to wait for the end.
    if (!bMoreData) {
        WriteSilence(dwWriteCursor % ring, ring - dwLastDecoded);
        bTailPadded = true;
    }
    iCurCount = std::max(count.value_or(iLoopCount), 0);
    bCurLoop = loop.value_or(bLoopMode);
    pBuffer->SetCurrentPosition(0);
    pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    FetchStatus();
}

void CSoundStream::Process()
{
    if (!pBuffer || !pFile)
        return;
    FetchStatus();
    if (bPaused)
        return;
    if (dwStatus & DSBSTATUS_BUFFERLOST)
        Restore();
    if (!(dwStatus & DSBSTATUS_PLAYING))
        return;
    const DWORD ring = kRingBytes / FrameBytes() * FrameBytes();
    DWORD play = 0;
    pBuffer->GetCurrentPosition(&play, nullptr);
    // The advance since the last call, also across the ring's end: from 170000 to 5000 in 176400
    // it is 11400. A full turn between two calls can't be seen, so they must come closer together
    // than one ring lasts.
    qwPlayed += (play + ring - dwLastPlay) % ring;
    dwLastPlay = play;
    unsigned long long buffered = qwWritten > qwPlayed ? qwWritten - qwPlayed : 0;
    DWORD free = static_cast<DWORD>(ring - std::min<unsigned long long>(buffered, ring));

    // In a ring of 176400, 132300 waiting bytes leave 44100 free, which is too little; once 8192
    // more are played, the 52292 needed are there.
    if (bMoreData && free >= kRefillBytes + kGuardBytes) {
        bMoreData = Decode(pScratch, kRefillBytes);
        Write(dwWriteCursor, pScratch, dwLastDecoded);
        dwWriteCursor = (dwWriteCursor + dwLastDecoded) % ring;
        qwWritten += dwLastDecoded;
        free -= dwLastDecoded;
    }
    if (!bMoreData) {
        if (!bTailPadded) {
            // Silence behind the tail, so the ring never replays old audio.
            WriteSilence(dwWriteCursor, free > kGuardBytes ? free - kGuardBytes : 0);
            bTailPadded = true;
        }
        // Running totals are compared, because ring positions alone can't tell one round from the
        // next.
        if (qwPlayed >= qwWritten) {
            bool again = bCurLoop;
            int count = iCurCount;
            Stop();
            // Count 0 repeats without end. Otherwise it is the number of plays in all: 3 leads to
            // restarts with 2 and 1, then the stream stays stopped.
            if (again && count == 0) {
                Play(true, 0);
            } else if (again) {
                --count;
                if (count > 0)
                    Play(true, count);
                else
                    bCurLoop = false;
            }
        }
    }
    dwWriteCursor %= ring;
}

void CSoundStream::Close()
{
    if (hStream) {
        acmStreamClose(hStream, 0);
        hStream = nullptr;
    }
}

void CSoundStream::Stop()
{
    Close();
    if (pBuffer) {
        pBuffer->Stop();
        pBuffer->SetCurrentPosition(0);
    }
    bPaused = false;
    // Cleared by hand, so IsPlaying gives false at once without asking the buffer.
    dwStatus = 0;
}

void CSoundStream::Pause(bool flag)
{
    PauseBuffer(pBuffer, bPaused, flag, DSBPLAY_LOOPING); // the ring always loops
    FetchStatus();
}

void CSoundStream::Restore()
{
    if (pBuffer)
        pBuffer->Restore();
}
