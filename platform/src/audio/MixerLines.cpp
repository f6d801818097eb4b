// Mixer 0: the speakers destination and its CD, wave and synthesizer sources,
// each with one volume control that is a gain of our own output.
#include <platform/audio.h>
#include <platform/mci.h>

#include <cmath>
#include <cstring>

// Gives HMIXER something to point at. Handles are compared by address and the member is never
// read.
struct HMIXER__ {
    int unused;
};

namespace {

HMIXER__ g_mixer;

struct Line {
    DWORD componentType;
    AudioLine line;
    const char* shortName;
    const char* name;
};

// The index in this table serves as both line ID and control ID. The destination must stay at 0
// with the sources after it, since Fill and the source query convert between index and source
// number by one.
constexpr Line kLines[] = {
    {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, AUDIO_LINE_SPEAKERS, "Volume", "Volume Control"},
    {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, AUDIO_LINE_CD, "CD", "CD Audio"},
    {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, AUDIO_LINE_WAVE, "Wave", "Wave"},
    {MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, AUDIO_LINE_SYNTH, "Synth", "Synthesizer"},
};
constexpr DWORD kLineCount = sizeof(kLines) / sizeof(kLines[0]);

// Null passes as well as the open handle, because these calls also take a device number in its
// place and the only mixer is number 0.
bool ValidHandle(HMIXEROBJ h)
{
    return reinterpret_cast<HMIXER>(h) == &g_mixer || h == nullptr;
}

// strncpy leaves a name that fills the buffer unterminated, hence the explicit zero. size must be
// at least 1.
void Copy(char* dst, std::size_t size, const char* src)
{
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

// Writes the description of kLines[index]; the caller has checked the index. The wave line, index
// 2, is reported as source 1 of destination 0.
void Fill(MIXERLINEA* out, DWORD index)
{
    const Line& l = kLines[index];
    out->dwDestination = 0;
    out->dwSource = index == 0 ? 0 : index - 1;
    out->dwLineID = index;
    out->fdwLine = 1; // active
    out->dwComponentType = l.componentType;
    out->cChannels = 1;
    // Only the destination has lines feeding into it, here the three sources.
    out->cConnections = index == 0 ? kLineCount - 1 : 0;
    out->cControls = 1;
    Copy(out->szShortName, sizeof out->szShortName, l.shortName);
    Copy(out->szName, sizeof out->szName, l.name);
}

// The one volume control of a line, as both directions of details pass it.
MMRESULT CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* d)
{
    if (!ValidHandle(mixer))
        return MMSYSERR_INVALHANDLE;
    // cbDetails is the size of one value, not of the whole array. One or two channels are
    // accepted, and paDetails must have room for that many values.
    if (!d || d->cbStruct < sizeof(MIXERCONTROLDETAILS) || !d->paDetails ||
        d->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || d->cChannels == 0 || d->cChannels > 2)
        return MMSYSERR_INVALPARAM;
    if (d->dwControlID >= kLineCount)
        return MIXERR_INVALCONTROL;
    return MMSYSERR_NOERROR;
}

} // namespace

UINT mixerGetNumDevs()
{
    return 1;
}

// Opening hands out the same handle each time and counts nothing, so closing has nothing to undo.
MMRESULT mixerOpen(HMIXER* mixer, UINT id, std::uintptr_t, std::uintptr_t, DWORD)
{
    if (!mixer)
        return MMSYSERR_INVALPARAM;
    if (id != 0) {
        *mixer = nullptr;
        return MMSYSERR_BADDEVICEID;
    }
    *mixer = &g_mixer;
    return MMSYSERR_NOERROR;
}

// Unlike the query calls, this refuses null.
MMRESULT mixerClose(HMIXER mixer)
{
    return mixer == &g_mixer ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags)
{
    if (!ValidHandle(mixer))
        return MMSYSERR_INVALHANDLE;
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    // The low four bits choose the kind of query; the higher ones are ignored.
    switch (flags & 0x0F) {
    case MIXER_GETLINEINFOF_DESTINATION:
        if (line->dwDestination != 0)
            return MMSYSERR_INVALPARAM;
        Fill(line, 0);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE:
        // Valid sources are 0 to 2, which map to table entries 1 to 3.
        if (line->dwDestination != 0 || line->dwSource >= kLineCount - 1)
            return MMSYSERR_INVALPARAM;
        Fill(line, line->dwSource + 1);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_LINEID:
        if (line->dwLineID >= kLineCount)
            return MIXERR_INVALLINE;
        Fill(line, line->dwLineID);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        // Component types are unique in the table, so the first match is the only one.
        for (DWORD i = 0; i < kLineCount; ++i) {
            if (kLines[i].componentType == line->dwComponentType) {
                Fill(line, i);
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALLINE;
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* c, DWORD flags)
{
    if (!ValidHandle(mixer))
        return MMSYSERR_INVALHANDLE;
    if (!c || c->cbStruct < sizeof(MIXERLINECONTROLSA) || !c->pamxctrl || c->cbmxctrl < sizeof(MIXERCONTROLA))
        return MMSYSERR_INVALPARAM;
    DWORD line;
    // A control can be asked for by its line and type or by its own ID. Both lead to the same
    // table index, because each line has exactly one control.
    if ((flags & 0x0F) == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
        if (c->dwLineID >= kLineCount)
            return MIXERR_INVALLINE;
        if (c->dwControl != MIXERCONTROL_CONTROLTYPE_VOLUME)
            return MIXERR_INVALCONTROL;
        line = c->dwLineID;
    } else if ((flags & 0x0F) == MIXER_GETLINECONTROLSF_ONEBYID) {
        if (c->dwControl >= kLineCount)
            return MIXERR_INVALCONTROL;
        line = c->dwControl;
    } else {
        return MMSYSERR_INVALFLAG;
    }
    MIXERCONTROLA* out = c->pamxctrl;
    // Clears the fields that are not set below, so the caller sees no leftovers in them.
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof *out;
    out->dwControlID = line;
    out->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    Copy(out->szShortName, sizeof out->szShortName, kLines[line].shortName);
    Copy(out->szName, sizeof out->szName, kLines[line].name);
    out->dwMinimum = 0;
    out->dwMaximum = 65535;
    // The range 0 to 65535 holds 65536 distinct values.
    out->cSteps = 65536;
    c->cControls = 1;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* d, DWORD flags)
{
    if (MMRESULT r = CheckDetails(mixer, d); r != MMSYSERR_NOERROR)
        return r;
    float g = AudioLineGain(kLines[d->dwControlID].line);
    // A gain of 0.5 gives 32767.5, which rounds to 32768. Rounding also cancels the float error of
    // the division in mixerSetControlDetails, so a value that was set reads back the same.
    auto value = static_cast<DWORD>(std::lround(g * 65535.0f));
    auto* out = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails);
    // The line has a single gain, so a caller asking for two channels gets the same value in both.
    for (DWORD i = 0; i < d->cChannels; ++i)
        out[i].dwValue = value;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* d, DWORD flags)
{
    if (MMRESULT r = CheckDetails(mixer, d); r != MMSYSERR_NOERROR)
        return r;
    auto* in = static_cast<const MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails);
    // Only the first channel's value is used, and anything above 65535 counts as full volume.
    DWORD v = in[0].dwValue > 65535 ? 65535 : in[0].dwValue;
    AudioSetLineGain(kLines[d->dwControlID].line, static_cast<float>(v) / 65535.0f);
    return MMSYSERR_NOERROR;
}
