/*
 * Applies the dialogs' commands to the settings record and tells the caller, through return
 * values, what to open, redraw or close. The main menu edits the record directly, while the
 * options, play and network setups work on a copy that OK writes over it. State between calls
 * lives in objects the caller passes in. In the network setup UpdateNetwork has to run after a
 * command and before NetworkOk, since it turns the choices into the role and connection kind that
 * NetworkOk reads.
 */
#include "prandel/logic/MenuLogic.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace prandel {

namespace {

// Keeps at most N - 1 characters and zeroes all the rest, so no remains of a longer earlier text
// stay in the record. Null gives an empty text; the "" only keeps a null pointer out of memcpy.
// Source and target must not overlap.
template <std::size_t N>
void CopyBounded(char (&to)[N], const char* from)
{
    std::size_t n = 0;
    if (from)
        while (n + 1 < N && from[n])
            ++n;
    std::memcpy(to, from ? from : "", n);
    std::memset(to + n, 0, N - n);
}

constexpr int kRing[] = {id::kPlay, id::kNetwork, id::kAbout, id::kOptions, id::kReturn, id::kExit};
constexpr int kRingSize = sizeof kRing / sizeof kRing[0];

} // namespace

int BackgroundIndex(int width, int episode, int& w, int& h)
{
    int index;
    switch (width) {
    case 640: index = 0, w = 640, h = 480; break;
    case 800: index = 1, w = 800, h = 600; break;
    case 1024: index = 2, w = 1024, h = 768; break;
    default: return -1;
    }
    // Episodes 0 and 1 share the first three pictures, later ones use the next three: width 800
    // with episode 2 gives 1 + 3 = 4.
    return index + (episode >= 2 ? 3 : 0);
}

bool CopyMessageText(char (&out)[1024], const char* text)
{
    if (!text || !*text)
        return false;
    CopyBounded(out, text);
    return true;
}

int NextInRing(int control, bool forward)
{
    // Going back adds kRingSize - 1 instead of subtracting 1, so the index never turns negative:
    // from Play, (0 + 5) % 6 = 5, which is Exit.
    for (int i = 0; i < kRingSize; ++i)
        if (kRing[i] == control)
            return kRing[(i + (forward ? 1 : kRingSize - 1)) % kRingSize];
    return kRing[0];
}

MenuStep MainMenuCommand(MenuParams& record, MenuParams& saved, int command)
{
    switch (command) {
    case id::kPlay:
        // Saved before the first change, so AfterMenuPlay can put back the record as it was before
        // Play.
        saved = record;
        record.returnToGame = 0;
        record.startLocalGame = 1;
        record.networkRole = 2;
        record.connectionKind = kKindLocal;
        record.session = GUID{};
        return MenuStep::OpenPlay;
    case id::kNetwork:
        record.startLocalGame = 0;
        record.returnToGame = 0;
        return MenuStep::OpenNetwork;
    case id::kAbout:
        return MenuStep::OpenAbout;
    case id::kOptions:
        return MenuStep::OpenOptions;
    case id::kReturn:
    // Cancel acts as Return and goes back to the game; only Exit sets quitRequest.
    case id::kCancel:
        record.returnToGame = 1;
        return MenuStep::End1;
    case id::kExit:
        record.quitRequest = 1;
        return MenuStep::End0;
    default:
        return MenuStep::Stay;
    }
}

MenuStep AfterMenuPlay(MenuParams& record, const MenuParams& saved, int result)
{
    if (result == 1)
        return MenuStep::End1;
    // The whole record is put back first; the two fields below must follow, or the saved values
    // would overwrite them.
    record = saved;
    record.startLocalGame = 0;
    record.returnToGame = 1;
    return MenuStep::Stay;
}

MenuStep AfterMenuNetwork(MenuParams& record, int result)
{
    if (result == 1)
        return MenuStep::End1;
    // No record is restored here, unlike after Play; this undoes the 0 that MainMenuCommand set
    // when Network was chosen.
    record.returnToGame = 1;
    return MenuStep::Stay;
}

void AfterMenuOptions(MenuParams& record)
{
    record.returnToGame = 1;
}

bool OptionChosen(const MenuParams& copy, int control)
{
    switch (control) {
    case id::k640: return copy.screenWidth == 640;
    case id::k800: return copy.screenWidth == 800;
    case id::k1024: return copy.screenWidth == 1024;
    case id::k11: return copy.soundRate == 0;
    case id::k22: return copy.soundRate == 1;
    case id::k44: return copy.soundRate == 2;
    case id::kLow: return copy.reflections == 0;
    case id::kHigh: return copy.reflections == 1;
    case id::kFunShoot: return copy.funShoot != 0;
    case id::kFullScreen: return (copy.deviceFlags & 1) != 0;
    default: return false;
    }
}

int EffectsBarWidth(const MenuParams& copy)
{
    // The value comes from the settings file: NaN and out-of-range values
    // must not make a huge or undefined width.
    float v = copy.effectsVolume;
    // Written as a negated comparison because every comparison with NaN is false, so NaN ends up
    // here too.
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        v = 1.0f;
    return static_cast<int>(200.0f * v);
}

int MusicBarWidth(const MenuParams& copy)
{
    return copy.musicVolume != 0.0f ? 200 : 0;
}

float StepVolume(float volume, bool up)
{
    // The float constant is widened, not retyped as a double, so one step down from 0.05f gives
    // exactly 0. Going up, 0.98 becomes 1.03 and is cut to 1.
    const double step = static_cast<double>(0.05f);
    float v = static_cast<float>(static_cast<double>(volume) + (up ? step : -step));
    if (up && v > 1.0f)
        v = 1.0f;
    if (!up && v <= 0.0f)
        v = 0.0f;
    return v;
}

// Changes go to the copy and the record is written only on OK. The returned flags tell the caller
// what to redraw; an unknown command returns them all clear.
OptionsChange OptionsCommand(MenuParams& record, MenuParams& copy, int command, MusicPort* music)
{
    OptionsChange change;
    // With an empty playlist or no title the copy keeps its old title and change.title stays
    // false, so nothing is redrawn for it.
    auto takeTitle = [&] {
        if (!music || music->Count() <= 0)
            return;
        const char* title = music->CurrentTitle();
        if (!title)
            return;
        CopyBounded(copy.musicTitle, title);
        change.title = true;
    };
    switch (command) {
    case id::kLow:
    case id::kHigh:
        copy.reflections = command == id::kHigh ? 1 : 0;
        copy.videoChanged = 1;
        change.marks = true;
        break;
    case id::k640:
    case id::k800:
    case id::k1024: {
        const int width = command == id::k640 ? 640 : command == id::k800 ? 800 : 1024;
        // Compared before the new width is stored: choosing the current width again does not raise
        // videoChanged.
        if (copy.screenWidth != width)
            copy.videoChanged = 1;
        copy.screenWidth = width;
        change.marks = true;
        break;
    }
    case id::k11:
    case id::k22:
    case id::k44:
        // Relies on the three ids being consecutive: k11 gives 0, k22 gives 1 and k44 gives 2, the
        // codes OptionChosen tests.
        copy.soundRate = command - id::k11;
        copy.soundChanged = 1;
        change.marks = true;
        break;
    case id::kFunShoot:
        copy.funShoot = copy.funShoot ? 0 : 1;
        change.marks = true;
        break;
    case id::kFullScreen:
        copy.videoChanged = 1;
        // Flips bit 0 alone and leaves the other device flags as they are.
        copy.deviceFlags ^= 1u;
        change.marks = true;
        break;
    case id::kSoundDown:
    case id::kSoundUp:
        copy.soundChanged = 1;
        copy.effectsVolume = StepVolume(copy.effectsVolume, command == id::kSoundUp);
        change.bars = true;
        break;
    case id::kPrevMusic:
        if (music && music->Available()) {
            music->Previous();
            takeTitle();
        }
        break;
    case id::kNextMusic:
        copy.soundChanged = 1;
        if (music && music->Available()) {
            music->Next();
            takeTitle();
        }
        break;
    case id::kMusicOff:
        copy.soundChanged = 1;
        // The player is optional: without one the volume and the bar below still change.
        if (music && music->Available()) {
            music->SetEnabled(false);
            music->Stop();
        }
        copy.musicVolume = 0.0f;
        change.bars = true;
        break;
    case id::kMusicOn:
        copy.soundChanged = 1;
        if (music && music->Available()) {
            music->SetEnabled(true);
            music->Play();
        }
        copy.musicVolume = 1.0f;
        change.bars = true;
        break;
    case id::kOk:
        // The skinned box keeps its mark in its user data: its standard check
        // state is never set.
        copy.fullScreenBox = 0;
        record = copy;
        change.step = OptionsStep::End1;
        break;
    // The record stays untouched, but calls already made to the music player are not taken back.
    case id::kCancel:
        change.step = OptionsStep::End0;
        break;
    default:
        break;
    }
    return change;
}

PlayState OpenPlay(const MenuParams& copy)
{
    PlayState state;
    // Without a local game only a human player can be chosen, whatever bHuman holds. From the main
    // menu's Play startLocalGame is 1, so bHuman decides.
    if (copy.startLocalGame == 0) {
        state.human = true;
        state.computerHidden = true;
    } else {
        state.human = copy.bHuman != 0;
    }
    return state;
}

bool PlayChosen(const MenuParams& copy, const PlayState& state, int control)
{
    switch (control) {
    case id::kHuman: return state.human;
    case id::kComputer: return !state.human;
    case id::kAutoset: return copy.autoPlacement != 0;
    default:
        // Ids 5 to 8 stand for episodes 0 to 3, so control 7 is marked when episode is 2.
        if (control >= id::kEpisode0 && control < id::kEpisode0 + 4)
            return copy.episode == control - id::kEpisode0;
        return false;
    }
}

void PlayCommand(MenuParams& copy, PlayState& state, int command)
{
    if (command == id::kHuman)
        state.human = true;
    else if (command == id::kComputer)
        state.human = false;
    else if (command >= id::kEpisode0 && command < id::kEpisode0 + 4)
        copy.episode = command - id::kEpisode0;
    else if (command == id::kAutoset)
        copy.autoPlacement = copy.autoPlacement ? 0 : 1;
}

bool PlayOk(MenuParams& record, MenuParams& copy, const PlayState& state, int role)
{
    copy.bHuman = state.human ? 1 : 0;
    copy.networkRole = role;
    // Clears any earlier session. SessionChosen writes to the record, so it has to come after this
    // call or its choice would be lost.
    copy.session = GUID{};
    record = copy;
    return record.connectionKind == kKindLan && role == 0;
}

void PlayCancel(MenuParams& record)
{
    record.startLocalGame = 1;
    // With this kind there is no main menu to fall back to, so cancelling also asks to quit.
    if (record.connectionKind == kKindDirect)
        record.quitRequest = 1;
}

void SessionListCancelled(MenuParams& record)
{
    record.startLocalGame = 1;
}

std::string PlayerNameFrom(const char* computerName)
{
    std::string name;
    if (computerName)
        for (std::size_t i = 0; computerName[i] && i < 255; ++i) {
            // tolower is undefined for negative values other than EOF, hence the unsigned char.
            // "DESKTOP" becomes "Desktop"; a null name gives an empty one.
            const auto c = static_cast<unsigned char>(computerName[i]);
            name += static_cast<char>(i == 0 ? c : std::tolower(c));
        }
    return name;
}

NetworkState OpenNetwork(MenuParams& working, const char* computerName)
{
    working.connectionKind = kKindLan;
    // The fresh state's -1 markers make the first UpdateNetwork report a change even though no
    // choice has been made.
    NetworkState state;
    CopyBounded(working.playerName, PlayerNameFrom(computerName).c_str());
    return state;
}

NetworkUpdate UpdateNetwork(NetworkState& state, MenuParams& working)
{
    NetworkUpdate update;
    // Set before the early return, so it is valid even when changed is false.
    update.addressShown = state.internet && state.join;
    if (state.lastInternet == int(state.internet) && state.lastJoin == int(state.join))
        return update;
    state.lastInternet = state.internet;
    state.lastJoin = state.join;
    update.changed = true;
    working.connectionKind = state.internet ? kKindInternet : kKindLan;
    // The role is derived only here; NetworkCommand changes join and leaves role as it was until
    // the next update.
    state.role = state.join ? 0 : 1;
    return update;
}

void NetworkCommand(NetworkState& state, int command)
{
    if (command == id::kLocal)
        state.internet = false;
    else if (command == id::kInternet)
        state.internet = true;
    else if (command == id::kJoin)
        state.join = true;
    else if (command == id::kHost)
        state.join = false;
}

bool NetworkChosen(const NetworkState& state, int control)
{
    switch (control) {
    case id::kLocal: return !state.internet;
    case id::kInternet: return state.internet;
    case id::kJoin: return state.join;
    case id::kHost: return !state.join;
    default: return false;
    }
}

NetworkOkStep NetworkOk(MenuParams& record, MenuParams& working, const NetworkState& state, const char* name,
                        const char* address)
{
    // An empty edit keeps the name already in the working copy, which OpenNetwork took from the
    // computer's name.
    if (name && *name)
        CopyBounded(working.playerName, name);
    // Only joining over the Internet needs an address. If it is missing, the return comes before
    // the record is written, so the dialog can stay open and try again. Other choices clear the
    // address so that an old one is not carried along.
    if (state.role == 0 && working.connectionKind == kKindInternet) {
        if (!address || !*address)
            return NetworkOkStep::NeedAddress;
        CopyBounded(working.serverAddress, address);
    } else {
        CopyBounded(working.serverAddress, "");
    }
    record = working;
    return NetworkOkStep::OpenPlay;
}

const char* MissingAddressText(const char* loaded)
{
    return loaded && *loaded ? loaded : "Enter server address please";
}

int PickSessionLine(int count, int selection)
{
    if (count <= 0)
        return -1;
    return selection >= 0 && selection < count ? selection : 0;
}

void SessionChosen(MenuParams& record, const GUID& session)
{
    record.connectionKind = kKindLan;
    record.session = session;
}

} // namespace prandel
