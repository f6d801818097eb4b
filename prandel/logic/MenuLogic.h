// What the menu's dialogs do to the settings record, apart from drawing: the
// main menu's commands and focus ring, the options, the play and network
// setups and the session-list pick. Pure functions over MenuParams, so the
// dialog procedures stay thin and the rules can be checked without a screen.
#pragma once

#include "game/MenuParams.h"

#include <string>

namespace prandel {

// --- control ids
namespace id {
constexpr int kOk = 1;
constexpr int kCancel = 2;
// main menu
constexpr int kPlay = 6;
constexpr int kNetwork = 3;
constexpr int kAbout = 4;
constexpr int kOptions = 5;
constexpr int kReturn = 1;
constexpr int kExit = 1018;
// About box links
constexpr int kLink1 = 1029;
constexpr int kLink2 = 1030;
// options
constexpr int kSoundDown = 3;
constexpr int kSoundUp = 4;
constexpr int kPrevMusic = 5;
constexpr int kNextMusic = 6;
constexpr int kMusicOff = 7;
constexpr int kMusicOn = 8;
constexpr int kSoundBar = 1000;
constexpr int kMusicTitle = 1001;
constexpr int kMusicBar = 1002;
constexpr int kFullScreen = 1003;
constexpr int kLow = 1004;
constexpr int kHigh = 1005;
constexpr int k640 = 1006;
constexpr int k800 = 1007;
constexpr int k1024 = 1008;
constexpr int k11 = 1009;
constexpr int k22 = 1010;
constexpr int k44 = 1011;
constexpr int kFunShoot = 1040;
// play setup
constexpr int kHuman = 3;
constexpr int kComputer = 4;
constexpr int kEpisode0 = 5; // 5..8
constexpr int kAutoset = 9;
// network setup
constexpr int kLocal = 3;
constexpr int kInternet = 4;
constexpr int kJoin = 5;
constexpr int kHost = 6;
constexpr int kNameEdit = 1014;
constexpr int kAddressEdit = 1015;
// session list
constexpr int kSessionList = 1015;
// message box
constexpr int kMessageText = 1019;
} // namespace id

constexpr int kKindLocal = 4;     // one machine
constexpr int kKindDirect = 5;    // the play setup opens without the main menu
constexpr int kKindLan = 6;       // local network
constexpr int kKindInternet = 7;  // Internet

// --- entry
// The background picture for a screen width and episode: 0..5, or -1 for a
// width the menu has no picture for. Its size goes to w and h.
int BackgroundIndex(int width, int episode, int& w, int& h);

// The message box's text: at most 1023 characters; false (nothing to show)
// for a null or empty text.
bool CopyMessageText(char (&out)[1024], const char* text);

// --- main menu
// The ring Play, Network, About, Options, Return, Exit; an id off the ring
// starts it at Play.
int NextInRing(int control, bool forward);

enum class MenuStep { Stay, End0, End1, OpenPlay, OpenNetwork, OpenAbout, OpenOptions };

// A command of the main menu before any sub-dialog: record changes and what
// follows. Play saves the whole record in `saved` first.
MenuStep MainMenuCommand(MenuParams& record, MenuParams& saved, int command);
// After the play setup (opened from Play) returned `result`.
MenuStep AfterMenuPlay(MenuParams& record, const MenuParams& saved, int result);
MenuStep AfterMenuNetwork(MenuParams& record, int result);
void AfterMenuOptions(MenuParams& record);

// --- options, on the copy
// The music player as the options see it.
class MusicPort {
public:
    virtual ~MusicPort() = default;
    virtual bool Available() const = 0;
    virtual int Count() const = 0;
    virtual const char* CurrentTitle() const = 0; // null when the playlist is empty
    virtual void Previous() = 0;
    virtual void Next() = 0;
    virtual void Stop() = 0;
    virtual void Play() = 0;
    virtual void SetEnabled(bool on) = 0;
};

// Whether a control of the options shows its chosen look for the copy.
bool OptionChosen(const MenuParams& copy, int control);
// The bars' widths, 0..200: the effects volume clamped to 0..1 (NaN as 0),
// the music bar full while music plays.
int EffectsBarWidth(const MenuParams& copy);
int MusicBarWidth(const MenuParams& copy);

enum class OptionsStep { Stay, End0, End1 };
struct OptionsChange {
    OptionsStep step = OptionsStep::Stay;
    bool marks = false;   // chosen marks may have moved
    bool bars = false;    // a bar's width changed
    bool title = false;   // the music title changed
};
// One command on the copy; OK writes the copy over the record.
OptionsChange OptionsCommand(MenuParams& record, MenuParams& copy, int command, MusicPort* music);
// The volume step: 0.05 (single precision) applied in double precision,
// clamped to 0..1.
float StepVolume(float volume, bool up);

// --- play setup
struct PlayState {
    bool human = false;
    bool computerHidden = false;
};
// Takes the copy of the record and marks the choices.
PlayState OpenPlay(const MenuParams& copy);
bool PlayChosen(const MenuParams& copy, const PlayState& state, int control);
void PlayCommand(MenuParams& copy, PlayState& state, int command);
// OK: writes the copy over the record; true when the session list must open
// (a local-network join).
bool PlayOk(MenuParams& record, MenuParams& copy, const PlayState& state, int role);
// Cancel, and a cancelled session list.
void PlayCancel(MenuParams& record);
void SessionListCancelled(MenuParams& record);

// --- network setup
struct NetworkState {
    bool internet = false;
    bool join = false;
    int role = 1; // 1 host, 0 join
    // The choice at the last update; -1 so that the first one always runs.
    int lastInternet = -1;
    int lastJoin = -1;
};
// The player name from the computer's name: at most 255 characters, all after
// the first lower-cased.
std::string PlayerNameFrom(const char* computerName);
NetworkState OpenNetwork(MenuParams& working, const char* computerName);
struct NetworkUpdate {
    bool changed = false;
    bool addressShown = false; // Internet and join: address edit shown and editable
};
NetworkUpdate UpdateNetwork(NetworkState& state, MenuParams& working);
void NetworkCommand(NetworkState& state, int command);
bool NetworkChosen(const NetworkState& state, int control);
enum class NetworkOkStep { NeedAddress, OpenPlay };
// OK: the typed name (kept when not empty) and address go into the working
// copy, which is then written over the record, unless the address is needed.
NetworkOkStep NetworkOk(MenuParams& record, MenuParams& working, const NetworkState& state, const char* name,
                        const char* address);
// The text for a missing address: string 29, or the built-in fallback.
const char* MissingAddressText(const char* loaded);

// --- session list
// The line OK takes: the selection, else the first; -1 with an empty list.
int PickSessionLine(int count, int selection);
void SessionChosen(MenuParams& record, const GUID& session);

} // namespace prandel
