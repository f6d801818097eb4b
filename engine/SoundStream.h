// CSoundStream: a longer sound (a tune, an ambience) decoded from its file
// into a one-second ring buffer that always loops and is refilled a quarter
// second at a time. Registered with the sound manager's stream registry,
// which calls Process once per frame.
#pragma once

#include "engine/Registrator.h"

#include <platform/acm.h>
#include <platform/dsound.h>

#include <cstdio>
#include <optional>

class CConfig;

class CSoundStream : public CStreamListener {
public:
    static constexpr DWORD kRingBytes = 176400;
    static constexpr DWORD kSourceBytes = 44100;
    static constexpr DWORD kRefillBytes = 44100;

    bool b3D = false;
    bool bLoopMode = false;
    int iLoopCount = 0;
    int iVolume = 0;
    char szFileName[64] = {};
    DWORD dwStatus = 0;
    bool bPaused = false;
    bool bCurLoop = false;
    int iCurCount = 0;
    int iCurVolume = 0;
    IDirectSoundBuffer* pBuffer = nullptr;
    IDirectSound3DBuffer* p3DBuffer = nullptr;
    DS3DBUFFER params{};
    HACMSTREAM hStream = nullptr;
    ACMSTREAMHEADER header{};
    BYTE destFormat[50] = {};
    BYTE sourceFormat[50] = {};
    DWORD dwWriteCursor = 0;
    bool bMoreData = false;
    DWORD dwDataSize = 0;
    DWORD dwConsumed = 0;
    BYTE* pSource = nullptr;
    long lDataOffset = 0;
    std::FILE* pFile = nullptr;
    BYTE* pScratch = nullptr;
    DWORD dwLastDecoded = 0;

    // Ring bookkeeping: bytes written and played since Play, so that a full
    // ring is told from an empty one and the tail is heard to its end.
    unsigned long long qwWritten = 0;
    unsigned long long qwPlayed = 0;
    DWORD dwLastPlay = 0;
    bool bTailPadded = false;

    CSoundStream();
    ~CSoundStream() override;
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    bool Load(CConfig& config, const char* section);
    bool Open(const char* fileName, bool is3D);
    void ApplySettings();
    void Play(std::optional<bool> loop = std::nullopt, std::optional<int> count = std::nullopt);
    void Stop();
    void Pause(bool flag);
    void Restore();
    void Process() override;

    bool IsPlaying() const { return (dwStatus & DSBSTATUS_PLAYING) != 0; }

private:
    bool Decode(BYTE* dst, DWORD dstSize);
    void Write(DWORD offset, const BYTE* data, DWORD size);
    void WriteSilence(DWORD offset, DWORD size);
    void Close();
    void FetchStatus();
    DWORD FrameBytes() const;
};
