// Parameter-record commands, spoken to the string dispatcher: each open
// device gets an identifier and an alias of its own.
#include <platform/mcicmd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Guards the alias map and the id counter. It is never held across a call to mciSendStringA, so a
// command that blocks there does not also block id lookups.
std::mutex g_lock;
std::map<MCIDEVICEID, std::string> g_aliases;
MCIDEVICEID g_nextId = 1;

// Copies the alias out under the lock, so the caller can go on using it even if another thread
// erases the entry. On false, alias is left unchanged.
bool AliasOf(MCIDEVICEID id, std::string& alias)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_aliases.find(id);
    if (it == g_aliases.end())
        return false;
    alias = it->second;
    return true;
}

// Names go to the dispatcher in double quotes, so blanks stay in them.
std::string Quoted(const char* text)
{
    std::string s = "\"";
    // Quotes inside the name are dropped, because the dispatcher's word splitter has no escape for
    // them and would end the name early.
    for (const char* p = text; *p; ++p)
        if (*p != '"')
            s += *p;
    return s + "\"";
}

// Pointers in the record are read only when their flag is set; the others may hold garbage. The id
// and its alias are published only after the dispatcher has opened the device.
MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA* p)
{
    if (!p)
        return MCIERR_MISSING_PARAMETER;
    const char* element = (flags & MCI_OPEN_ELEMENT) ? p->lpstrElementName : nullptr;
    const char* type = (flags & MCI_OPEN_TYPE) ? p->lpstrDeviceType : nullptr;
    if (!element && !type)
        return MCIERR_MISSING_PARAMETER;
    MCIDEVICEID id;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The number is used up even if the open fails, so two threads opening at once never share
        // an alias.
        id = g_nextId++;
    }
    const std::string alias = "mcidevice" + std::to_string(id);
    // With the element "a b.mp3", the type "mpegvideo" and id 3 this builds: open "a b.mp3" type
    // "mpegvideo" alias mcidevice3. With a type alone, the type name takes the element's place and
    // the dispatcher recognizes it as a type.
    std::string command = "open " + Quoted(element ? element : type);
    if (type && element)
        command += " type " + Quoted(type);
    command += " alias " + alias;
    MCIERROR err = mciSendStringA(command.c_str(), nullptr, 0, nullptr);
    if (err)
        return err;
    std::lock_guard<std::mutex> g(g_lock);
    g_aliases[id] = alias;
    p->wDeviceID = id;
    return 0;
}

} // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD flags, void* params)
{
    // Handled before the alias lookup, since a device being opened has no id yet.
    if (command == MCI_OPEN)
        return Open(flags, static_cast<MCI_OPEN_PARMSA*>(params));
    std::string alias;
    if (!AliasOf(device, alias))
        return MCIERR_INVALID_DEVICE_ID;
    std::string text;
    switch (command) {
    case MCI_CLOSE: {
        MCIERROR err = mciSendStringA(("close " + alias).c_str(), nullptr, 0, nullptr);
        // The id is forgotten only after a successful close; on failure it stays valid for another
        // try.
        if (!err) {
            std::lock_guard<std::mutex> g(g_lock);
            g_aliases.erase(device);
        }
        return err;
    }
    case MCI_PLAY: {
        text = "play " + alias;
        auto* p = static_cast<MCI_PLAY_PARMS*>(params);
        // The start is read only under its flag: dwFrom 5000 on id 1 gives "play mcidevice1 from
        // 5000".
        if (p && (flags & MCI_FROM))
            text += " from " + std::to_string(p->dwFrom);
        if (flags & MCI_MCIAVI_PLAY_FULLSCREEN)
            text += " fullscreen";
        if (flags & MCI_WAIT)
            text += " wait";
        return mciSendStringA(text.c_str(), nullptr, 0, nullptr);
    }
    case MCI_STOP:
        return mciSendStringA(("stop " + alias).c_str(), nullptr, 0, nullptr);
    case MCI_SEEK:
        return mciSendStringA(("seek " + alias + " to start").c_str(), nullptr, 0, nullptr);
    case MCI_SET: {
        auto* p = static_cast<MCI_SET_PARMS*>(params);
        // With no record or no time format flag there is nothing to change, so this counts as
        // success.
        if (!p || !(flags & MCI_SET_TIME_FORMAT))
            return 0;
        if (p->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
            return MCIERR_UNRECOGNIZED_KEYWORD;
        return mciSendStringA(("set " + alias + " time format milliseconds").c_str(), nullptr, 0, nullptr);
    }
    case MCI_STATUS: {
        auto* p = static_cast<MCI_STATUS_PARMS*>(params);
        if (!p || !(flags & MCI_STATUS_ITEM))
            return MCIERR_MISSING_PARAMETER;
        const char* item = p->dwItem == MCI_STATUS_LENGTH     ? "length"
                           : p->dwItem == MCI_STATUS_POSITION ? "position"
                           : p->dwItem == MCI_STATUS_MODE     ? "mode"
                                                              : nullptr;
        if (!item)
            return MCIERR_UNRECOGNIZED_KEYWORD;
        char answer[128];
        MCIERROR err = mciSendStringA(("status " + alias + " " + item).c_str(), answer, sizeof answer, nullptr);
        if (err)
            return err;
        // Any reply other than "playing" counts as stopped, including the "not ready" of the CD
        // device. Lengths and positions come back as decimal text and are parsed into a number.
        if (p->dwItem == MCI_STATUS_MODE)
            p->dwReturn = std::strcmp(answer, "playing") == 0 ? MCI_MODE_PLAY : MCI_MODE_STOP;
        else
            p->dwReturn = static_cast<std::uintptr_t>(std::strtoull(answer, nullptr, 10));
        return 0;
    }
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
}
