// The command-string dispatcher and the "cdaudio" device. There is no drive:
// the device opens, reports "not ready" and refuses to play.
#include "MciDevice.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace audio {

namespace {

// Verbs, type names and aliases all pass through here before they are compared or stored, so "PLAY
// Bgm" finds the alias "bgm". The cast to unsigned char is needed because std::tolower is
// undefined for negative char values.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Words separated by blanks; double quotes keep a file name with blanks whole.
std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> words;
    const char* p = text;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        std::string w;
        // For example, open "My Song.mp3" alias bgm gives four words, the second being My Song.mp3
        // without its quotes. A missing closing quote takes the rest of the text, and an empty
        // pair gives an empty word.
        if (*p == '"') {
            ++p;
            while (*p && *p != '"')
                w += *p++;
            if (*p == '"')
                ++p;
        } else {
            while (*p && !std::isspace(static_cast<unsigned char>(*p)))
                w += *p++;
        }
        words.push_back(w);
    }
    return words;
}

// Holds no state, so each reply depends only on the verb and words. "status cdaudio media present"
// arrives as the verb "status" with the words "media" and "present", and yields "false" with
// result 0.
class CdAudio final : public MciDevice {
public:
    MCIERROR Command(const std::string& verb, const std::vector<std::string>& words, std::string& answer) override
    {
        if (verb == "status") {
            if (!words.empty() && words[0] == "mode") {
                answer = "not ready";
                return 0;
            }
            if (words.size() >= 2 && words[0] == "media" && words[1] == "present") {
                answer = "false";
                return 0;
            }
            if (!words.empty() && words[0] == "ready") {
                answer = "false";
                return 0;
            }
            return MCIERR_DEVICE_NOT_READY;
        }
        // Closing has to report success, because the dispatcher removes a device only when its
        // "close" returns 0.
        if (verb == "set" || verb == "close")
            return 0;
        if (verb == "play" || verb == "stop" || verb == "pause" || verb == "resume" || verb == "seek")
            return MCIERR_DEVICE_NOT_READY;
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
};

// One lock guards both maps. Keys are lower case in both, and the open map owns its devices, so
// erasing an entry destroys the device.
struct Registry {
    std::mutex lock;
    std::map<std::string, MciFactory> types;
    std::map<std::string, std::unique_ptr<MciDevice>> open; // by alias
    Registry()
    {
        types["cdaudio"] = [](const std::string&) { return std::make_unique<CdAudio>(); };
    }
};

// The static is built on the first call, so other source files can register types from their own
// static initializers in whatever order those run. The lock is not taken here; callers take it
// before touching the maps.
Registry& Devices()
{
    static Registry r;
    return r;
}

std::string Extension(const std::string& name)
{
    auto dot = name.find_last_of('.');
    auto slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "v1.2/track" has no extension, while
    // "music/Track.MP3" gives "mp3".
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
        return {};
    return Lower(name.substr(dot + 1));
}

// The caller must already hold r.lock, which is not recursive. Nothing is stored unless the
// factory delivers a device, so a failed open leaves the registry as it was.
MCIERROR Open(Registry& r, const std::vector<std::string>& w)
{
    if (w.size() < 2)
        return MCIERR_MISSING_PARAMETER;
    std::string element = w[1];
    std::string type, alias;
    // Unknown words, and a keyword with no value after it, are skipped without an error. If a
    // keyword is repeated, the last value wins.
    for (std::size_t i = 2; i < w.size(); ++i) {
        std::string k = Lower(w[i]);
        if (k == "type" && i + 1 < w.size())
            type = Lower(w[++i]);
        else if (k == "alias" && i + 1 < w.size())
            alias = Lower(w[++i]);
    }
    std::string lowerElement = Lower(element);
    // An explicit type comes first, then an element that is itself a type name such as "cdaudio",
    // then the file extension.
    if (type.empty())
        type = r.types.count(lowerElement) ? lowerElement : Extension(element);
    auto factory = r.types.find(type);
    if (factory == r.types.end())
        return MCIERR_INVALID_DEVICE_NAME;
    if (alias.empty())
        alias = lowerElement;
    if (r.open.count(alias))
        return 0; // shareable: the device stays open once
    // The factory gets the element in its original case, since file names can be case-sensitive;
    // only the alias and type were lowered.
    auto device = factory->second(element);
    if (!device)
        return MCIERR_FILE_NOT_FOUND;
    r.open[alias] = std::move(device);
    return 0;
}

} // namespace

// Registering a type again replaces its factory; devices already open are not touched.
void MciRegisterType(const std::string& type, MciFactory factory)
{
    Registry& r = Devices();
    std::lock_guard<std::mutex> g(r.lock);
    r.types[Lower(type)] = std::move(factory);
}

} // namespace audio

MCIERROR mciSendStringA(const char* command, char* answer, UINT answerSize, HWND)
{
    using namespace audio;
    if (answer && answerSize > 0)
        answer[0] = 0;
    if (!command)
        return MCIERR_MISSING_COMMAND_STRING;
    std::vector<std::string> w = Split(command);
    if (w.empty())
        return MCIERR_MISSING_COMMAND_STRING;
    std::string verb = Lower(w[0]);
    Registry& r = Devices();
    // Held until return, so it also covers the device's Command. A device must not send a command
    // string from there, or it would deadlock, and a long command keeps other threads' commands
    // waiting.
    std::lock_guard<std::mutex> g(r.lock);
    std::string reply;
    MCIERROR err;
    if (verb == "open") {
        err = Open(r, w);
    } else if (w.size() < 2) {
        err = MCIERR_MISSING_PARAMETER;
    } else {
        std::string name = Lower(w[1]);
        if (verb == "close" && name == "all") {
            // Destroys every open device without sending it a "close", so devices must release
            // their resources in their destructors.
            r.open.clear();
            return 0;
        }
        auto it = r.open.find(name);
        if (it == r.open.end()) {
            // A simple device answers without being opened first.
            auto factory = r.types.find(name);
            if (factory == r.types.end())
                return MCIERR_INVALID_DEVICE_NAME;
            auto device = factory->second(name);
            if (!device)
                return MCIERR_INVALID_DEVICE_NAME;
            it = r.open.emplace(name, std::move(device)).first;
        }
        std::vector<std::string> rest;
        for (std::size_t i = 2; i < w.size(); ++i)
            rest.push_back(Lower(w[i]));
        err = it->second->Command(verb, rest, reply);
        // The device sees "close" first and is destroyed only if it agrees; on an error it stays
        // open under its alias.
        if (verb == "close" && err == 0)
            r.open.erase(it);
    }
    if (answer && answerSize > 0) {
        // A reply that is too long is cut without an error: with answerSize 4, "false" comes back
        // as "fal".
        std::size_t n = std::min<std::size_t>(reply.size(), answerSize - 1);
        std::memcpy(answer, reply.data(), n);
        answer[n] = 0;
    }
    return err;
}

// An unlisted code still returns TRUE, with a general text; FALSE means only that there is no
// buffer to write to. Long texts are cut to fit, so size 11 turns "The device is not ready." into
// "The device".
BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT size)
{
    if (!text || size == 0)
        return FALSE;
    const char* msg;
    switch (error) {
    case 0: msg = "The specified command was carried out."; break;
    case MCIERR_INVALID_DEVICE_NAME: msg = "The specified device is not open or is not recognized."; break;
    case MCIERR_UNRECOGNIZED_COMMAND: msg = "The specified command is not recognized."; break;
    case MCIERR_DEVICE_NOT_READY: msg = "The device is not ready."; break;
    case MCIERR_FILE_NOT_FOUND: msg = "The specified file cannot be found."; break;
    case MCIERR_MISSING_PARAMETER: msg = "The specified command requires a parameter."; break;
    case MCIERR_MISSING_COMMAND_STRING: msg = "No command was specified."; break;
    default: msg = "Unknown error."; break;
    }
    std::size_t n = std::min<std::size_t>(std::strlen(msg), size - 1);
    std::memcpy(text, msg, n);
    text[n] = 0;
    return TRUE;
}
