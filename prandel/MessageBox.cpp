// The skinned message box: one text and an OK button.
#include "engine/BitmapImage.h"
#include "prandel/Library.h"
#include "prandel/logic/MenuLogic.h"

#include <platform/system.h>

#include <memory>

namespace prandel {

namespace {

// Shows Lib().message with an OK button, so the caller must fill that text before opening the box.
// Each dialog keeps its own Box in DWLP_USER, which lets boxes nest. WM_INITDIALOG is handled in a
// first switch because it creates the Box; the second switch needs one. This colour fills both the
// text's background and the brush behind it.
constexpr COLORREF kTextColour = 0xC9DAD6;

struct Box {
    HCURSOR entryCursor = nullptr;
    std::unique_ptr<CBitmapImage> face, ok;
    HBRUSH brush = nullptr;
};

} // namespace

INT_PTR MessageBoxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Library& lib = Lib();
    switch (message) {
    case WM_INITDIALOG: {
        // A message box may open over another (the session list's start can fail).
        Box* box = new Box;
        box->entryCursor = GetCursor();
        FrameDialog(dialog, new CBitmapImage("menudata\\main\\error-alpha.jpg"));
        box->face = std::make_unique<CBitmapImage>("menudata\\main\\error.jpg");
        box->ok = std::make_unique<CBitmapImage>("menudata\\main\\ok.jpg");
        SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(box));
        try {
            HWND ok = GetDlgItem(dialog, id::kOk);
            MoveWindow(ok, 244, 242, 98, 40, FALSE);
            Skin(ok);
        } catch (...) {
            OutputDebugString("Exception\n");
        }
        HWND text = GetDlgItem(dialog, id::kMessageText);
        MoveWindow(text, 82, 114, 424, 90, FALSE);
        SetWindowText(text, lib.message);
        box->brush = CreateSolidBrush(kTextColour);
        SetFocus(GetDlgItem(dialog, id::kOk));
        // Keeps the focus just set on OK.
        return FALSE;
    }
    default:
        break;
    }
    Box* box = reinterpret_cast<Box*>(GetWindowLongPtr(dialog, DWLP_USER));
    // Messages sent before the Box is stored or after WM_DESTROY end here.
    if (!box)
        return FALSE;
    switch (message) {
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), kTextColour);
        // The colour messages return their brush directly, not through DWLP_MSGRESULT. The Box
        // keeps ownership, so the brush must last as long as the dialog.
        return reinterpret_cast<INT_PTR>(box->brush);
    case WM_COMMAND:
        // Whatever the command, the box closes with 0.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_DRAWITEM:
        DrawStrip(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), box->ok.get(), 3);
        return TRUE;
    case WM_SETCURSOR:
        lib.normalCursor = LoadCursor(nullptr, IDC_ARROW);
        SetCursor(lib.normalCursor);
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DESTROY:
        SetCursor(box->entryCursor);
        if (box->brush)
            DeleteObject(box->brush);
        // Cleared before the delete, so that later messages find null and not a freed Box.
        SetWindowLongPtr(dialog, DWLP_USER, 0);
        delete box;
        return TRUE;
    default:
        return CommonMessage(dialog, message, box->face.get());
    }
}

} // namespace prandel
