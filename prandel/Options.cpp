// The options dialog: video, sound and music settings on a copy of the
// record; the music buttons act on the game's player at once.
#include "engine/BitmapImage.h"
#include "prandel/GameImports.h"
#include "prandel/Library.h"
#include "prandel/logic/MenuLogic.h"

#include <cstring>
#include <memory>

namespace prandel {

namespace {

// Lets the player edit a copy of the game's record and passes each click to OptionsCommand, which
// reports what has to be refreshed and whether to close. Open fills the copy first, then Marks and
// Bars derive the controls' look from it, and they run again when a command changes it. GameMusic
// gives the menu logic access to the game's player through the MusicPort interface. This table
// supplies both the pictures to load and the strip count for drawing.
constexpr PictureControl kControls[] = {
    {id::kOk, "menudata\\options\\ok.jpg", 3, true},
    {id::kCancel, "menudata\\options\\cancel.jpg", 3, true},
    {id::kSoundDown, "menudata\\options\\sndleft.jpg", 3, true},
    {id::kSoundUp, "menudata\\options\\sndright.jpg", 3, true},
    {id::kMusicOff, "menudata\\options\\musleft.jpg", 3, true},
    {id::kMusicOn, "menudata\\options\\musright.jpg", 3, true},
    {id::kPrevMusic, "menudata\\options\\choosleft.jpg", 3, true},
    {id::kNextMusic, "menudata\\options\\choosright.jpg", 3, true},
    {id::kSoundBar, "menudata\\options\\sndvol.jpg", 3, false},
    {id::kMusicBar, "menudata\\options\\musicvol.jpg", 3, false},
    {id::kFullScreen, "menudata\\options\\fullscreen.jpg", 2, false},
    {id::kFunShoot, "menudata\\options\\fullscreen.jpg", 2, false},
    {id::kLow, "menudata\\options\\low.jpg", 3, true},
    {id::kHigh, "menudata\\options\\high.jpg", 3, true},
    {id::k640, "menudata\\options\\640.jpg", 3, true},
    {id::k800, "menudata\\options\\800.jpg", 3, true},
    {id::k1024, "menudata\\options\\1024.jpg", 3, true},
    {id::k11, "menudata\\options\\11.jpg", 3, true},
    {id::k22, "menudata\\options\\22.jpg", 3, true},
    {id::k44, "menudata\\options\\44.jpg", 3, true},
};
constexpr int kCount = sizeof kControls / sizeof kControls[0];

// Controls whose chosen mark follows the copy.
constexpr int kMarked[] = {id::k640, id::k800, id::k1024, id::k11, id::k22, id::k44,
                           id::kLow, id::kHigh, id::kFunShoot, id::kFullScreen};

// The player as the game exports it.
class GameMusic final : public MusicPort {
public:
    // Music() is asked afresh in each method and never stored, so a missing player is noticed at
    // every call.
    bool Available() const override { return Music() != nullptr; }
    int Count() const override { return Music() ? Music()->playlist.count : 0; }
    const char* CurrentTitle() const override
    {
        CMCIMusic* m = Music();
        // An empty playlist or an index outside 0 to count - 1 gives nullptr, so data is never
        // read out of range.
        if (!m || m->playlist.count <= 0 || m->currentIndex < 0 || m->currentIndex >= m->playlist.count)
            return nullptr;
        return m->playlist.data[m->currentIndex].title;
    }
    void Previous() override { Call(Imports().StartPrevSound); }
    void Next() override { Call(Imports().StartNextSound); }
    void Stop() override
    {
        if (Music() && Imports().StopMusic)
            Imports().StopMusic(Music());
    }
    void Play() override { Call(Imports().PlayMusic); }
    void SetEnabled(bool on) override
    {
        if (Music())
            Music()->enabled = on ? 1 : 0;
    }

private:
    // Does nothing when either the player or the game's function is missing, so the buttons stay
    // harmless without music.
    static void Call(void (*member)(CMCIMusic*))
    {
        if (Music() && member)
            member(Music());
    }
};

struct Options {
    MenuParams copy{};
    ControlPictures<kCount> pictures;
    HFONT titleFont = nullptr;
    GameMusic music;
};
// Null before WM_INITDIALOG and after WM_DESTROY.
Options* g_options = nullptr;

// Recomputes all the marks from the copy. Choosing one resolution thus also clears the mark of the
// one before, with no need to remember it.
void Marks(HWND dialog)
{
    for (int control : kMarked)
        SetChosen(GetDlgItem(dialog, control), OptionChosen(g_options->copy, control));
}

void Bars(HWND dialog)
{
    // The volume is shown by the width of the control itself: position and height stay fixed and
    // only the width follows the copy.
    MoveWindow(GetDlgItem(dialog, id::kSoundBar), 297, 332, EffectsBarWidth(g_options->copy), 30, TRUE);
    MoveWindow(GetDlgItem(dialog, id::kMusicBar), 297, 371, MusicBarWidth(g_options->copy), 30, TRUE);
}

void Open(HWND dialog)
{
    g_options = new Options;
    Options& o = *g_options;
    FrameDialog(dialog, new CBitmapImage("menudata\\options\\alpha.bmp"));
    o.pictures.face = std::make_unique<CBitmapImage>("menudata\\options\\normal.jpg");
    o.pictures.Load(dialog, kControls);
    // Must come before Marks and Bars, which would otherwise show the zeroed copy.
    o.copy = *Lib().record;
    Marks(dialog);
    Bars(dialog);
    // A negative height asks for 13 pixel characters; a positive one would include the internal
    // leading and give smaller letters.
    o.titleFont = CreateFontA(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "Arial");
    // The control only borrows the font, so the dialog keeps the handle and deletes it in
    // WM_DESTROY.
    SendMessage(GetDlgItem(dialog, id::kMusicTitle), WM_SETFONT, reinterpret_cast<WPARAM>(o.titleFont), FALSE);
    SetFocus(GetDlgItem(dialog, id::kOk));
}

void Draw(const DRAWITEMSTRUCT& item)
{
    Options& o = *g_options;
    if (item.CtlID == static_cast<UINT>(id::kMusicTitle)) {
        // The piece of the face under the title is painted first, because the transparent text
        // would otherwise pile up on the previous title.
        if (o.pictures.face)
            o.pictures.face->DrawRect(item.hDC, 0, 0, 205, 25, 300, 415, SRCCOPY);
        HGDIOBJ old = SelectObject(item.hDC, o.titleFont);
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, RGB(0, 0, 0));
        TextOutA(item.hDC, 10, 2, o.copy.musicTitle,
                 static_cast<int>(strnlen(o.copy.musicTitle, sizeof o.copy.musicTitle)));
        // The DC belongs to the system, so it gets its own font back; a font still selected into a
        // DC cannot be deleted.
        SelectObject(item.hDC, old);
        return;
    }
    o.pictures.Draw(item, kControls);
}

} // namespace

INT_PTR OptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        Open(dialog);
        return FALSE;
    case WM_DRAWITEM:
        Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED || !g_options)
            return TRUE;
        // OptionsCommand gets the live record besides the copy, and the player for the music
        // buttons. The flags it returns keep each click from repainting more than it changed.
        const OptionsChange change =
            OptionsCommand(*Lib().record, g_options->copy, LOWORD(wParam), &g_options->music);
        if (change.marks)
            Marks(dialog);
        if (change.bars)
            Bars(dialog);
        if (change.title)
            InvalidateRect(GetDlgItem(dialog, id::kMusicTitle), nullptr, FALSE);
        // The dialog's result is 1 or 0 after the step; any other step leaves it open.
        if (change.step == OptionsStep::End1)
            EndDialog(dialog, 1);
        else if (change.step == OptionsStep::End0)
            EndDialog(dialog, 0);
        return TRUE;
    }
    case WM_DESTROY:
        if (g_options && g_options->titleFont)
            DeleteObject(g_options->titleFont);
        delete g_options;
        g_options = nullptr;
        return TRUE;
    default:
        // Messages can arrive before the options exist, so the face may be null here.
        return CommonMessage(dialog, message, g_options ? g_options->pictures.face.get() : nullptr);
    }
}

} // namespace prandel
