// Sound buffers as voices of the software mixer.
#include "Mixer.h"

#include <platform/com.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace audio {

namespace {

// Implements the DirectSound interfaces on top of a process-wide software mixer. DirectSoundCreate
// opens the mixer and returns a device; the device creates secondary buffers, which own one mixer
// voice apiece, and hands out a single shared primary buffer that carries the output format,
// master volume and 3D listener. Setters check their arguments first, then take the mixer's lock
// and write straight into the voice or the mixer. 3D changes go live at once or collect in a
// pending copy until CommitDeferredSettings. Device and primary point at each other without
// holding references, so whichever dies first clears the other's pointer.
constexpr HRESULT kNoAggregation = MakeHResult(0x80040110);

using Guard = std::lock_guard<std::mutex>;

// Accepts mono or stereo PCM at 8 or 16 bits whose block size agrees with the other fields: 16-bit
// stereo must say 2 * 16 / 8 = 4. A format that passes has a block size of at least 1, which the
// later divisions by nBlockAlign rely on. The average byte rate and cbSize are not looked at, so
// code that stores a format recomputes them.
bool ValidPcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// A value-initialized GUID counts as known, so a 3D buffer may be created without naming an
// algorithm.
bool KnownAlgorithm(const GUID& g)
{
    return g == GUID{} || g == DS3DALG_NO_VIRTUALIZATION || g == DS3DALG_HRTF_LIGHT || g == DS3DALG_HRTF_FULL;
}

HRESULT CopyFormat(const WAVEFORMATEX& f, WAVEFORMATEX* out, DWORD size, DWORD* written)
{
    // With no destination this is a size query: the caller learns how many bytes to allocate and
    // calls again.
    if (!out) {
        if (!written)
            return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    // A short destination receives only the leading bytes and the call still succeeds; the written
    // count tells the caller how much arrived.
    DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(out, &f, n);
    if (written)
        *written = n;
    return DS_OK;
}

// One change to a 3D block, now or at the next commit.
template <typename Fn>
void Change3D(Voice& v, DWORD apply, Fn&& fn)
{
    if (apply == DS3D_DEFERRED) {
        // The first deferred change starts from a full copy of the live block, so that fields
        // nobody defers keep their current values when the block is committed. Later deferred
        // changes add to the same copy. Callers hold the mixer lock.
        if (!v.hasPending)
            v.pending = v.params;
        fn(v.pending);
        v.hasPending = true;
    } else {
        fn(v.params);
        // The pending copy is a whole block, so it must follow immediate changes too. If a
        // position is deferred while the minimum distance is 1, and the distance is then set to 5
        // at once, the copy would otherwise still hold 1 and the commit would undo the 5.
        if (v.hasPending)
            fn(v.pending);
    }
}

// Same scheme as Change3D, but for the one listener kept in the mixer: a deferred change snapshots
// the listener on first use, and an immediate change is applied to both the live and the pending
// copy. The caller must hold the mixer lock.
template <typename Fn>
void ChangeListener(Mixer& m, DWORD apply, Fn&& fn)
{
    if (apply == DS3D_DEFERRED) {
        if (!m.listenerPending)
            m.pendingListener = m.listener;
        fn(m.pendingListener);
        m.listenerPending = true;
    } else {
        fn(m.listener);
        if (m.listenerPending)
            fn(m.pendingListener);
    }
}

// A secondary buffer: the COM face of one Voice, which it owns from construction to destruction.
// The sample bytes are held through a shared pointer, so a duplicated buffer has its own voice but
// plays the same memory.
class Buffer final : public ComRefCounted<IDirectSoundBuffer, IDirectSound3DBuffer> {
public:
    // The voice must be completely filled in before it gets here, because from this point on the
    // mixer can find it in its list.
    explicit Buffer(Voice* v) : voice(v)
    {
        Guard g(Mixer::Get().lock);
        Mixer::Get().voices.push_back(voice);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The two interfaces are separate base classes at different addresses, so the cast has to
        // happen before the pointer is stored as void. The 3D interface is refused unless the
        // buffer was created with DSBCAPS_CTRL3D.
        if (iid == IID_IDirectSoundBuffer)
            *out = static_cast<IDirectSoundBuffer*>(this);
        else if (iid == IID_IDirectSound3DBuffer && (voice->flags & DSBCAPS_CTRL3D))
            *out = static_cast<IDirectSound3DBuffer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (!caps || caps->dwSize < sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        // Whatever placement was requested at creation, the answer is software, since the voice is
        // mixed there.
        caps->dwFlags = (voice->flags & ~(DSBCAPS_LOCDEFER | DSBCAPS_LOCHARDWARE)) | DSBCAPS_LOCSOFTWARE;
        caps->dwBufferBytes = voice->bytes;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        Guard g(Mixer::Get().lock);
        DWORD align = voice->format.nBlockAlign;
        // The voice counts its position in frames while the interface speaks bytes: frame 1000 of
        // 16-bit stereo is byte 4000.
        DWORD p = static_cast<DWORD>(voice->position) * align;
        if (play)
            *play = p;
        // Example for 16-bit mono at 22050 Hz: 220 frames of 2 bytes put the write cursor 440
        // bytes ahead, so play byte 800 in a 1000-byte buffer gives (800 + 440) % 1000 = 240. In a
        // stopped buffer both cursors coincide.
        if (write) {
            // Ten milliseconds ahead: the part that may already be mixed.
            DWORD ahead = voice->playing ? std::max<DWORD>(voice->frequency / 100, 1) * align : 0;
            // Wrapping uses whole frames rather than the byte size, so an incomplete frame at the
            // end cannot shift the cursor off a frame boundary.
            DWORD span = voice->frames * align;
            *write = span ? (p + ahead) % span : 0;
        }
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormat(voice->format, format, size, written);
    }

    HRESULT GetVolume(LONG* volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        // A control is readable only if its flag was given at creation; pan and frequency follow
        // the same rule.
        if (!(voice->flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        *volume = voice->volume;
        return DS_OK;
    }

    HRESULT GetPan(LONG* pan) override
    {
        if (!pan)
            return DSERR_INVALIDPARAM;
        if (!(voice->flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        *pan = voice->pan;
        return DS_OK;
    }

    HRESULT GetFrequency(DWORD* frequency) override
    {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        if (!(voice->flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        *frequency = voice->frequency;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        *status = 0;
        // Looping is reported only together with playing, so a stopped buffer gives 0 even if its
        // last Play asked for a loop.
        if (voice->playing)
            *status = DSBSTATUS_PLAYING | (voice->looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    // Hands out pointers straight into the voice's data, in two parts when the region runs past
    // the end. What the caller writes is therefore also heard through duplicates that share the
    // data.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override
    {
        if (!part1 || !bytes1)
            return DSERR_INVALIDPARAM;
        DWORD size = voice->bytes;
        // The write cursor replaces the caller's offset. GetCurrentPosition takes the mixer lock
        // itself and the mutex is not recursive, so this call must not be made with a Guard
        // already held.
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            DWORD play = 0;
            GetCurrentPosition(&play, &offset);
        }
        // This changes the length only: the region still begins at the offset and wraps round to
        // cover the whole buffer.
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        if (bytes == 0 || bytes > size || offset >= size)
            return DSERR_INVALIDPARAM;
        std::uint8_t* base = voice->data->data();
        // Locking 300 bytes at offset 800 of a 1000-byte buffer gives 200 bytes there and the
        // remaining 100 at the start.
        DWORD first = std::min(bytes, size - offset);
        *part1 = base + offset;
        *bytes1 = first;
        DWORD rest = bytes - first;
        // A wrapped region needs somewhere to report its second part; without it the call fails
        // instead of quietly locking less.
        if (rest > 0 && (!part2 || !bytes2))
            return DSERR_INVALIDPARAM;
        if (part2)
            *part2 = rest ? base : nullptr;
        if (bytes2)
            *bytes2 = rest;
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override
    {
        if (reserved != 0)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        // The position is left alone, so Play after Stop resumes where the voice stood, and Play
        // on a running buffer merely updates the loop setting.
        voice->looping = (flags & DSBPLAY_LOOPING) != 0;
        voice->playing = voice->frames > 0;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override
    {
        if (position >= voice->bytes)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        // Rounds down to a whole frame: byte 10 with 4-byte frames becomes frame 2.
        DWORD frame = position / voice->format.nBlockAlign;
        // A byte offset can be inside the buffer yet past the last whole frame. With 1003 bytes
        // and 4-byte frames there are 250 frames, so byte 1001 gives frame 250, which is out of
        // range and goes back to 0.
        voice->position = frame < voice->frames ? frame : 0;
        return DS_OK;
    }

    // The format of a secondary buffer is fixed at creation, because its frame count is derived
    // from it.
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

    HRESULT SetVolume(LONG volume) override
    {
        if (!(voice->flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        voice->volume = volume;
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override
    {
        if (!(voice->flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        voice->pan = pan;
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override
    {
        if (!(voice->flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // The special value is resolved before the range check, which would reject it, and
        // GetFrequency later returns the real rate.
        if (frequency == DSBFREQUENCY_ORIGINAL)
            frequency = voice->format.nSamplesPerSec;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        voice->frequency = frequency;
        return DS_OK;
    }

    HRESULT Stop() override
    {
        Guard g(Mixer::Get().lock);
        voice->playing = false;
        return DS_OK;
    }

    // Lock gave out the real memory, so there is nothing to copy back and this only checks that
    // the parts lie within the buffer. The second part may be null, as Lock returns it when the
    // region did not wrap.
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override
    {
        std::uint8_t* base = voice->data->data();
        auto inside = [&](void* p, DWORD n) {
            auto* b = static_cast<std::uint8_t*>(p);
            return b >= base && b + n <= base + voice->bytes;
        };
        if (!part1 || !inside(part1, bytes1) || (part2 && !inside(part2, bytes2)))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    // The samples live in ordinary process memory that is not lost, so there is nothing to
    // restore.
    HRESULT Restore() override { return DS_OK; }

    // 3D buffer
    HRESULT GetAllParameters(DS3DBUFFER* params) override
    {
        if (!params || params->dwSize < sizeof(DS3DBUFFER))
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        *params = voice->params;
        return DS_OK;
    }

    HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override
    {
        if (!params || params->dwSize < sizeof(DS3DBUFFER) || params->flMinDistance <= 0 ||
            params->flMaxDistance <= 0 || params->dwMode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        // Replaces the whole block. Applied immediately it also overwrites the pending copy, so it
        // discards earlier deferred changes of this buffer.
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b = *params; });
        return DS_OK;
    }

    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.vPosition = {x, y, z}; });
        return DS_OK;
    }

    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.vVelocity = {x, y, z}; });
        return DS_OK;
    }

    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override
    {
        // The angles are unsigned degrees, so only the upper end needs checking; 360 is a full
        // sphere.
        if (inside > 360 || outside > 360)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) {
            b.dwInsideConeAngle = inside;
            b.dwOutsideConeAngle = outside;
        });
        return DS_OK;
    }

    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override
    {
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.vConeOrientation = {x, y, z}; });
        return DS_OK;
    }

    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override
    {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.lConeOutsideVolume = volume; });
        return DS_OK;
    }

    HRESULT SetMinDistance(float distance, DWORD apply) override
    {
        if (distance <= 0)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.flMinDistance = distance; });
        return DS_OK;
    }

    HRESULT SetMaxDistance(float distance, DWORD apply) override
    {
        if (distance <= 0)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.flMaxDistance = distance; });
        return DS_OK;
    }

    HRESULT SetMode(DWORD mode, DWORD apply) override
    {
        // The modes are consecutive values starting at 0 with DS3DMODE_DISABLE last, so one
        // comparison covers the range.
        if (mode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        Change3D(*voice, apply, [&](DS3DBUFFER& b) { b.dwMode = mode; });
        return DS_OK;
    }

    // Owned, and public so that DuplicateSoundBuffer can read the source voice.
    Voice* voice;

private:
    ~Buffer()
    {
        {
            // The voice leaves the mixer's list under the lock before it is deleted; in the other
            // order the list would briefly hold a dangling pointer. The sample data goes with it
            // only if no duplicate still shares it.
            Guard g(Mixer::Get().lock);
            auto& vs = Mixer::Get().voices;
            vs.erase(std::remove(vs.begin(), vs.end(), voice), vs.end());
        }
        delete voice;
    }
};

class Device;

// The primary buffer: the output format, the effects volume and the listener.
class Primary final : public IDirectSoundBuffer, public IDirectSound3DListener {
public:
    Primary(Device* owner, DWORD flags) : device(owner), flags(flags)
    {
        // The format reported until SetFormat is called: 2 channels of 16 bits make 4-byte frames,
        // or 176400 bytes a second.
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 44100 * 4;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The listener is reachable only if the primary was created with DSBCAPS_CTRL3D.
        if (iid == IID_IDirectSoundBuffer)
            *out = static_cast<IDirectSoundBuffer*>(this);
        else if (iid == IID_IDirectSound3DListener && (flags & DSBCAPS_CTRL3D))
            *out = static_cast<IDirectSound3DListener*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Counted here and not through ComRefCounted, because the last release must also tell the
    // device; the body follows Device, whose members it needs.
    ULONG Release() override;

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (!caps || caps->dwSize < sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        caps->dwFlags = flags | DSBCAPS_LOCSOFTWARE;
        // There is no sample memory behind the primary, so the size is nominal: a tenth of a
        // second, 17640 bytes in the starting format.
        caps->dwBufferBytes = format.nAvgBytesPerSec / 10;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* out, DWORD size, DWORD* written) override
    {
        return CopyFormat(format, out, size, written);
    }
    HRESULT GetVolume(LONG* volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        Guard g(Mixer::Get().lock);
        *volume = Mixer::Get().primaryVolume;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override
    {
        // The primary's pan reads as centre and SetPan refuses to change it.
        if (pan)
            *pan = 0;
        return (flags & DSBCAPS_CTRLPAN) ? DS_OK : DSERR_CONTROLUNAVAIL;
    }
    HRESULT GetFrequency(DWORD* frequency) override
    {
        if (frequency)
            *frequency = format.nSamplesPerSec;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    // Callers get no direct access to the mixed output, whatever cooperative level they have set.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override
    {
        // The primary can only run as a loop. Its playing flag is kept for GetStatus and does not
        // start or stop any voice.
        if (reserved != 0 || !(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* f) override;
    HRESULT SetVolume(LONG volume) override
    {
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        // The volume is stored in the mixer, not in this object, so releasing the primary does not
        // reset it.
        Mixer::Get().primaryVolume = volume;
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override
    {
        playing = false;
        return DS_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

    // Listener
    HRESULT GetAllParameters(DS3DLISTENER* params) override
    {
        if (!params || params->dwSize < sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        Guard g(Mixer::Get().lock);
        *params = Mixer::Get().listener;
        return DS_OK;
    }
    HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override
    {
        if (!params || params->dwSize < sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        // Like its counterpart on a buffer, an immediate call replaces the pending listener as
        // well and drops what was deferred before.
        ChangeListener(m, apply, [&](DS3DLISTENER& l) { l = *params; });
        return DS_OK;
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        ChangeListener(m, apply, [&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; });
        return DS_OK;
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        ChangeListener(m, apply, [&](DS3DLISTENER& l) { l.vVelocity = {x, y, z}; });
        return DS_OK;
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override
    {
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        ChangeListener(m, apply, [&](DS3DLISTENER& l) {
            l.vOrientFront = {fx, fy, fz};
            l.vOrientTop = {tx, ty, tz};
        });
        return DS_OK;
    }
    HRESULT SetDistanceFactor(float factor, DWORD apply) override
    {
        if (factor <= 0)
            return DSERR_INVALIDPARAM;
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        ChangeListener(m, apply, [&](DS3DLISTENER& l) { l.flDistanceFactor = factor; });
        return DS_OK;
    }
    HRESULT SetRolloffFactor(float factor, DWORD apply) override
    {
        // Zero is allowed here, unlike for the distance factor, which must be positive.
        if (factor < 0 || factor > 10)
            return DSERR_INVALIDPARAM;
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        ChangeListener(m, apply, [&](DS3DLISTENER& l) { l.flRolloffFactor = factor; });
        return DS_OK;
    }
    HRESULT SetDopplerFactor(float factor, DWORD apply) override
    {
        if (factor < 0 || factor > 10)
            return DSERR_INVALIDPARAM;
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        ChangeListener(m, apply, [&](DS3DLISTENER& l) { l.flDopplerFactor = factor; });
        return DS_OK;
    }
    HRESULT CommitDeferredSettings() override
    {
        Mixer& m = Mixer::Get();
        Guard g(m.lock);
        // Ends the deferral begun by ChangeListener and Change3D. CommitLocked runs with the lock
        // already held, so the postponed changes take effect together.
        m.CommitLocked();
        return DS_OK;
    }

    WAVEFORMATEX format{};
    // Not a counted reference. The device sets it to null when it goes away first, so it must be
    // tested before use.
    Device* device;

private:
    ~Primary() = default;
    DWORD flags;
    bool playing = false;
    // Starts at 1, which is the reference CreateSoundBuffer passes to its caller.
    std::atomic<ULONG> refs{1};
};

// The factory for buffers. It remembers the primary without holding a reference to it, and its
// destruction closes the mixer that DirectSoundCreate opened.
class Device final : public ComRefCounted<IDirectSound> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IDirectSound))
            return E_NOINTERFACE;
        *out = static_cast<IDirectSound*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return kNoAggregation;
        if (!desc || desc->dwSize < sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary takes neither size nor format from the description; the format is changed
            // later through SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat ||
                (desc->dwFlags & (DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY)))
                return DSERR_INVALIDPARAM;
            // There is one primary per device. Later requests get another reference to it, and
            // their flags have no effect on the existing object.
            if (primary) {
                primary->AddRef();
            } else {
                primary = new Primary(this, desc->dwFlags);
            }
            *out = primary;
            return DS_OK;
        }
        const WAVEFORMATEX* f = desc->lpwfxFormat;
        DWORD flags = desc->dwFlags;
        // A missing format is a bad parameter, while one that is present but unsupported is a bad
        // format.
        if (!f || !ValidPcm(*f))
            return f ? DSERR_BADFORMAT : DSERR_INVALIDPARAM;
        // Requiring at least one block guarantees that the voice has one whole frame or more.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < f->nBlockAlign)
            return DSERR_INVALIDPARAM;
        // A 3D buffer must be mono and cannot have pan control, since its place between the
        // speakers comes from its position.
        if (flags & DSBCAPS_CTRL3D) {
            if (f->nChannels != 1 || (flags & DSBCAPS_CTRLPAN) || !KnownAlgorithm(desc->guid3DAlgorithm))
                return DSERR_INVALIDPARAM;
        } else if (!(desc->guid3DAlgorithm == GUID{})) {
            // Naming an algorithm makes sense only for a 3D buffer.
            return DSERR_INVALIDPARAM;
        }

        auto* v = new Voice;
        v->format = *f;
        // Only the base structure was copied, so no extra format bytes may be announced.
        v->format.cbSize = 0;
        v->format.nAvgBytesPerSec = f->nSamplesPerSec * f->nBlockAlign;
        v->flags = flags;
        v->bytes = desc->dwBufferBytes;
        // Integer division drops an incomplete last frame: 1003 bytes of 4-byte frames make 250.
        v->frames = desc->dwBufferBytes / f->nBlockAlign;
        v->frequency = f->nSamplesPerSec;
        v->algorithm = desc->guid3DAlgorithm;
        v->params = Default3DBuffer();
        // The buffer starts out silent. 8-bit PCM is unsigned with its midpoint at 0x80, while
        // 16-bit PCM is signed and silent at 0.
        v->data = std::make_shared<std::vector<std::uint8_t>>(desc->dwBufferBytes,
                                                              f->wBitsPerSample == 8 ? 0x80 : 0);
        *out = new Buffer(v);
        return DS_OK;
    }

    HRESULT GetCaps(DSCAPS* caps) override
    {
        if (!caps || caps->dwSize < sizeof(DSCAPS))
            return DSERR_INVALIDPARAM;
        // The clearing below would wipe the caller's size field, so it is saved and put back.
        DWORD size = caps->dwSize;
        std::memset(caps, 0, sizeof(DSCAPS));
        caps->dwSize = size;
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!original)
            return DSERR_INVALIDPARAM;
        // The primary has no voice and is not a Buffer, so it must be turned away before the cast
        // below, which does no checking of its own.
        if (original == static_cast<IDirectSoundBuffer*>(primary))
            return DSERR_INVALIDCALL;
        auto* from = static_cast<Buffer*>(original);
        auto* v = new Voice;
        {
            // The settings are copied under the lock so that they belong to one moment. Position,
            // play state and pending 3D changes are not carried over; the new voice keeps its
            // initial values for those.
            Guard g(Mixer::Get().lock);
            const Voice& o = *from->voice;
            // Shares the samples instead of copying them, so a write through either buffer changes
            // both.
            v->data = o.data;
            v->format = o.format;
            v->flags = o.flags;
            v->bytes = o.bytes;
            v->frames = o.frames;
            v->volume = o.volume;
            v->pan = o.pan;
            v->frequency = o.frequency;
            v->algorithm = o.algorithm;
            v->params = o.params;
        }
        *out = new Buffer(v);
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override
    {
        // The levels are ordered numbers, so a range check suffices. The level's one use here is
        // to decide whether the primary's SetFormat is permitted.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        this->level = level;
        return DS_OK;
    }

    // Called by the primary's last Release, so that the next request creates a new one instead of
    // returning a dead pointer.
    void PrimaryGone() { primary = nullptr; }
    // Starts below DSSCL_NORMAL, so SetFormat on the primary is refused until a level has been
    // set.
    DWORD level = 0;

private:
    ~Device()
    {
        // The caller may still hold the primary. Cutting the link makes its SetFormat fail and its
        // Release skip the device.
        if (primary)
            primary->device = nullptr;
        Mixer::Get().Close();
    }

    friend class Primary;
    Primary* primary = nullptr;
};

ULONG Primary::Release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG n = --refs;
    if (n == 0) {
        if (device)
            device->PrimaryGone();
        delete this;
    }
    return n;
}

HRESULT Primary::SetFormat(const WAVEFORMATEX* f)
{
    // A primary that has outlived its device is treated like one with too low a level.
    if (!device || device->level < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    if (!f || !ValidPcm(*f))
        return DSERR_BADFORMAT;
    // The mixer keeps the device's rate and resamples every voice to it; the
    // format is what the buffer reports.
    format = *f;
    // ValidPcm checks neither of these two fields, so they are set here instead of being taken
    // from the caller.
    format.cbSize = 0;
    format.nAvgBytesPerSec = f->nSamplesPerSec * f->nBlockAlign;
    return DS_OK;
}

} // namespace

} // namespace audio

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return audio::kNoAggregation;
    // Only the default device exists, chosen by a null pointer or a zeroed GUID.
    if (device && !(*device == GUID{}))
        return DSERR_NODRIVER;
    // Opened before the device is created, so a failure leaves nothing to undo; the matching Close
    // is in the device's destructor.
    if (!audio::Mixer::Get().Open())
        return DSERR_NODRIVER;
    *out = new audio::Device;
    return DS_OK;
}
