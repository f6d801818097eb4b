// The buffered keyboard and mouse. The window layer hands every key and mouse
// change to the acquired devices as it reads SDL's events; a device keeps at
// most its buffer size of records and says so when more were lost.
#include <platform/dinput.h>

#include "../window/KeyMap.h"
#include "../window/WindowInternal.h"

#include <platform/com.h>
#include <platform/system.h>

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <vector>

// Turns key and mouse changes from the window layer into queued records that callers read back by
// polling. Each device enters itself in g_devices when built, and the On... functions pass every
// change to the whole list, leaving each device to ignore what is not its kind or comes while it
// is not acquired. A caller must set the data format before Acquire, and the buffer size too if it
// wants records. GetDeviceData pumps the window's events first, so the records it hands out
// include changes that arrive during the call. Losing the activation takes a foreground device
// away until Acquire is called again.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2, 16, 7, nullptr};

namespace {

class Device;
// Plain pointers that own nothing: the constructor adds the device and the destructor removes it,
// so the callbacks don't reach a dead one.
std::vector<Device*> g_devices;

void OnKey(BYTE dik, bool down, DWORD time);
void OnMouseMove(int dx, int dy, DWORD time);
void OnMouseButton(int button, bool down, DWORD time);
void OnActivation(bool active);

const WindowInputObserver kObserver = {&OnKey, &OnMouseMove, &OnMouseButton, &OnActivation};

class Device final : public ComRefCounted<IDirectInputDevice7A> {
public:
    // Every new device installs the same observer again; the destructor of the last one left
    // removes it.
    explicit Device(bool keyboard) : keyboard_(keyboard)
    {
        g_devices.push_back(this);
        WindowSetInputObserver(&kObserver);
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        if (acquired_)
            return DIERR_ACQUIRED;
        // Compares addresses, not contents, so a caller's own copy of the format is refused.
        if (format != (keyboard_ ? &c_dfDIKeyboard : &c_dfDIMouse))
            return DIERR_INVALIDPARAM;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override
    {
        bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
        bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        // Exactly one of each pair; an exclusive keyboard in the background is refused too.
        if (exclusive == shared || foreground == background || (keyboard_ && exclusive && background))
            return DIERR_INVALIDPARAM;
        // The window matters just for the foreground level, and the handle is checked but not
        // kept.
        if (foreground && !IsWindow(hwnd))
            return DIERR_INVALIDPARAM;
        foreground_ = foreground;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event) override
    {
        if (acquired_)
            return DIERR_ACQUIRED;
        event_ = event;
        return DI_OK;
    }

    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override
    {
        // The sizes are checked before the cast below, which reads dwData beyond the plain header.
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
            header->dwHow != DIPH_DEVICE)
            return DIERR_INVALIDPARAM;
        DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (property == DIPROP_BUFFERSIZE) {
            if (acquired_)
                return DIERR_ACQUIRED;
            // A request for 5000 is cut to 1024, and GetProperty then reports 1024. With 0, the
            // starting value, no record fits.
            bufferSize_ = std::min<DWORD>(value, 1024);
            return DI_OK;
        }
        // A keyboard has no axes, so for it this property falls through to DIERR_INVALIDPARAM.
        if (property == DIPROP_AXISMODE && !keyboard_) {
            if (acquired_)
                return DIERR_ACQUIRED;
            if (value != DIPROPAXISMODE_ABS && value != DIPROPAXISMODE_REL)
                return DIERR_INVALIDPARAM;
            absolute_ = value == DIPROPAXISMODE_ABS;
            return DI_OK;
        }
        return DIERR_INVALIDPARAM;
    }

    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override
    {
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE)
            return DIERR_INVALIDPARAM;
        DWORD& value = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
        if (property == DIPROP_BUFFERSIZE)
            value = bufferSize_;
        else if (property == DIPROP_AXISMODE && !keyboard_)
            value = absolute_ ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL;
        else
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        if (!formatSet_)
            return DIERR_INVALIDPARAM;
        if (foreground_ && !WindowAppActive())
            return DIERR_OTHERAPPHASPRIO;
        // A second Acquire returns before the reset below, so records already waiting are kept.
        if (acquired_)
            return DI_NOEFFECT;
        acquired_ = true;
        lost_ = false;
        // Old records go before ReleaseWhatWasHeld runs, since that call queues new ones which
        // clearing later would throw away.
        records_.clear();
        overflow_ = false;
        ReleaseWhatWasHeld();
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!acquired_)
            return DI_NOEFFECT;
        // held_ is kept, so that the next Acquire can tell which keys went up in between.
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* data, DWORD* inOut, DWORD flags) override
    {
        if (recordSize != sizeof(DIDEVICEOBJECTDATA) || !inOut)
            return DIERR_INVALIDPARAM;
        // Pumping can call back into Key, MouseMove or Activation, so acquired_ is tested
        // afterwards.
        WindowPumpEvents();
        if (!acquired_) {
            *inOut = 0;
            // The loss is reported once; further reads give DIERR_NOTACQUIRED until Acquire
            // succeeds.
            if (lost_) {
                lost_ = false;
                return DIERR_INPUTLOST;
            }
            return DIERR_NOTACQUIRED;
        }
        // Room for 16 with 5 records waiting gives 5. With null data nothing is copied, but the
        // count is returned and the records are still removed unless the caller peeks.
        DWORD count = std::min<DWORD>(*inOut, static_cast<DWORD>(records_.size()));
        if (data)
            std::copy_n(records_.begin(), count, data);
        if (!(flags & DIGDD_PEEK))
            records_.erase(records_.begin(), records_.begin() + count);
        *inOut = count;
        // Taken before the flag is cleared, so a plain read reports an overflow once, while a peek
        // leaves it for the next read.
        bool overflowed = overflow_;
        if (!(flags & DIGDD_PEEK))
            overflow_ = false;
        return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
    }

    // --- fed by the window layer
    void Key(BYTE dik, bool down, DWORD time)
    {
        if (!keyboard_ || !acquired_)
            return;
        // Key repeats stop here, as the state has not changed. The release of a key pressed while
        // the device was away stops here too, since its press was not noted.
        if (held_[dik] == down)
            return;
        held_[dik] = down;
        Add(dik, down ? 0x80 : 0, time);
    }

    void MouseMove(int dx, int dy, DWORD time)
    {
        if (keyboard_ || !acquired_)
            return;
        // In absolute mode an axis reports where it is, else how far it moved.
        x_ += dx;
        y_ += dy;
        // An axis that did not move gets no record. With x_ at 10, a move of (3, 0) queues one
        // record: 13 in absolute mode, 3 in relative. Negative values wrap in the DWORD and come
        // back when cast to a signed type.
        if (dx)
            Add(DIMOFS_X, static_cast<DWORD>(absolute_ ? x_ : dx), time);
        if (dy)
            Add(DIMOFS_Y, static_cast<DWORD>(absolute_ ? y_ : dy), time);
    }

    void MouseButton(int button, bool down, DWORD time)
    {
        if (keyboard_ || !acquired_ || button < 0 || button > 2)
            return;
        if (held_[button] == down)
            return;
        held_[button] = down;
        Add(DIMOFS_BUTTON0 + static_cast<DWORD>(button), down ? 0x80 : 0, time);
    }

    // Getting the activation back does not acquire the device again; the caller has to.
    void Activation(bool active)
    {
        // A foreground device is taken away with the activation.
        if (!active && foreground_ && acquired_) {
            acquired_ = false;
            lost_ = true;
        }
    }

private:
    // Private, so a device can't be deleted from outside and ends through its reference count.
    ~Device() override
    {
        std::erase(g_devices, this);
        if (g_devices.empty())
            WindowSetInputObserver(nullptr);
    }

    void Add(DWORD offset, DWORD value, DWORD time)
    {
        // When full, the newest change is dropped and the oldest are kept. A dropped change uses
        // no sequence number.
        if (records_.size() >= bufferSize_) {
            overflow_ = true;
            return;
        }
        records_.push_back({offset, value, time, ++sequence_});
    }

    // The releases of keys and buttons that went up while the device was away.
    void ReleaseWhatWasHeld()
    {
        const Uint8* keys = nullptr;
        int count = 0;
        if (keyboard_)
            keys = SDL_GetKeyboardState(&count);
        Uint32 buttons = keyboard_ ? 0 : SDL_GetMouseState(nullptr, nullptr);
        for (int code = 0; code < 256; ++code) {
            if (!held_[code])
                continue;
            // SDL numbers the buttons left 1, middle 2, right 3, while codes here run left, right,
            // middle: code 1 asks for SDL button 3 and code 2 for button 2.
            bool stillDown = keyboard_ ? StillDown(keys, count, static_cast<BYTE>(code))
                                       : code <= 2 && (buttons & SDL_BUTTON(code == 0 ? 1 : code == 1 ? 3 : 2));
            if (stillDown)
                continue;
            held_[code] = false;
            DWORD offset = keyboard_ ? static_cast<DWORD>(code) : DIMOFS_BUTTON0 + static_cast<DWORD>(code);
            // The real moment of release went by unseen, so the record carries the current time.
            Add(offset, 0, timeGetTime());
        }
    }

    static bool StillDown(const Uint8* keys, int count, BYTE dik);

    bool keyboard_;
    bool formatSet_ = false;
    bool foreground_ = false;
    bool acquired_ = false;
    bool lost_ = false;
    bool absolute_ = false;
    // Running sums of the moves seen while acquired, kept in both axis modes and not reset by
    // Acquire.
    int x_ = 0;
    int y_ = 0;
    bool overflow_ = false;
    HANDLE event_ = nullptr;
    DWORD bufferSize_ = 0;
    DWORD sequence_ = 0;
    // Indexed by key code for a keyboard and by button 0 to 2 for a mouse.
    bool held_[256]{};
    std::deque<DIDEVICEOBJECTDATA> records_;
};

class DirectInput final : public ComRefCounted<IDirectInput7A> {
public:
    HRESULT CreateDeviceEx(REFGUID device, REFIID iid, void** out, void* outer) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DIERR_NOINTERFACE;
        if (!(iid == IID_IDirectInputDevice7A))
            return DIERR_NOINTERFACE;
        if (device == GUID_SysKeyboard)
            *out = static_cast<IDirectInputDevice7A*>(new Device(true));
        else if (device == GUID_SysMouse)
            *out = static_cast<IDirectInputDevice7A*>(new Device(false));
        else
            return DIERR_DEVICENOTREG;
        return DI_OK;
    }

};

// The key map goes from scancode to dik, so the pressed scancodes are searched for one that maps
// to this key.
bool Device::StillDown(const Uint8* keys, int count, BYTE dik)
{
    for (int scancode = 0; scancode < count; ++scancode)
        if (keys[scancode] && KeyFromScancode(scancode).dik == dik)
            return true;
    return false;
}

// Neither this function nor the three below add or remove devices, so g_devices stays unchanged
// while they loop.
void OnKey(BYTE dik, bool down, DWORD time)
{
    for (Device* d : g_devices)
        d->Key(dik, down, time);
}

void OnMouseMove(int dx, int dy, DWORD time)
{
    for (Device* d : g_devices)
        d->MouseMove(dx, dy, time);
}

void OnMouseButton(int button, bool down, DWORD time)
{
    for (Device* d : g_devices)
        d->MouseButton(button, down, time);
}

void OnActivation(bool active)
{
    for (Device* d : g_devices)
        d->Activation(active);
}

} // namespace

HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    // Versions from 0x0300 up to DIRECTINPUT_VERSION, both included, are accepted.
    if (version < 0x0300)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (outer || !(iid == IID_IDirectInput7A))
        return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput7A*>(new DirectInput);
    return DI_OK;
}
