/*
 * Draws the chat panel, edits the typed line and exchanges chat lines with the peer through the
 * global session. Received text goes from the message handler into a five-row buffer and opens the
 * panel, which captures the input. A sent line takes the same way back through the session's
 * queue, so both sides' lines are shown by one path. While the window holds the input it edits its
 * own line first and then hands keys and mouse events to the application's input face. Panel
 * geometry and text positions both derive from the measured line height, so the font must exist
 * before the device callback runs.
 */
#include "game/ChatWindow.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "game/Application.h"
#include "game/GameMessage.h"
#include "game/HotSeat.h"
#include "game/KeyCharacters.h"
#include "game/NetworkSession.h"

#include <platform/dinput.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kLineColor = 0xFFFFFF;
constexpr COLORREF kInputColor = 0x00FFFF; // yellow: GDI colours are 0xBBGGRR

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

HFONT CreateChatFont()
{
    LOGFONTA font{};
    font.lfHeight = 16;
    font.lfItalic = TRUE;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");
    return CreateFontIndirectA(&font);
}

void DrawLine(HDC dc, int x, int y, const char* text)
{
    if (text[0])
        TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

} // namespace

CChatWindow::CChatWindow()
{
    hFont = CreateChatFont();
    // Called by hand for a device that already exists; later devices come through CreateList. It
    // measures with hFont, so the font is created first.
    OnDeviceCreate();
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.RenderList.Add(this, Monitor::kPriorityChatRender);
    if (pGlobalSession)
        pGlobalSession->listeners.Add(this, Monitor::kPriorityDefault);
}

CChatWindow::~CChatWindow()
{
    Device.CreateList.Remove(this);
    Device.RenderList.Remove(this);
    if (pGlobalSession)
        pGlobalSession->listeners.Remove(this);
    if (hFont)
        DeleteObject(hFont);
    hFont = nullptr;
    // Gives the input back, so that no capture outlives the window.
    Close();
}

void CChatWindow::OnDeviceCreate()
{
    // Without a back buffer there is nothing to measure with: the panel
    // waits for the next device.
    if (!pBackBuffer)
        return;
    HDC dc = nullptr;
    Check(pBackBuffer->GetDC(&dc));
    // The old font goes back before the DC is released: GDI does not delete a font that is still
    // selected into a DC.
    HGDIOBJ old = SelectObject(dc, hFont);
    SIZE size{};
    GetTextExtentPoint32A(dc, "()", 2, &size);
    iLineHeight = static_cast<int>(size.cy);
    SelectObject(dc, old);
    Check(pBackBuffer->ReleaseDC(dc));

    const int w = Device.iWidth;
    const float top = static_cast<float>(kTop);
    const float left = static_cast<float>(w / 4), right = static_cast<float>(w - w / 4);
    // With a line height of 16 the panel runs from 105 to 105 + 7 * 16 = 217. The five lines start
    // at 105 to 169 and the input line at 105 + 88 = 193, so it ends inside the panel.
    const float bottom = top + 7.0f * static_cast<float>(iLineHeight);
    // Strip order: bottom left, top left, bottom right, top right. On a screen 800 wide the panel
    // spans x 200 to 600 and the text starts at 210.
    const float corners[4][4] = {
        {left, bottom, 0.0f, 0.9f}, {left, top, 0.0f, 0.0f}, {right, bottom, 1.0f, 0.9f}, {right, top, 1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        Panel[i] = {corners[i][0], corners[i][1], kPanelDepth, 1.0f, kPanelColor, kPanelColor, corners[i][2],
                    corners[i][3]};
    iTop = kTop;
    iLeft = w / 4 + kMargin;
}

void CChatWindow::OnRender()
{
    if (!bVisible)
        return;
    if (pD3DDevice) {
        TextureManager.Bind(-1);
        Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFontVertexFormat, Panel, 4, 0));
    }
    if (!pBackBuffer)
        return;
    HDC dc = nullptr;
    // GDI paints straight into the back buffer, so the panel is drawn first and the text lands on
    // top of it.
    Check(pBackBuffer->GetDC(&dc));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, hFont);
    SetTextColor(dc, kLineColor);
    for (int i = 0; i < kLines; ++i)
        DrawLine(dc, iLeft, iTop + iLineHeight * i, szLines[i]);
    SetTextColor(dc, kInputColor);
    // One byte more than a line: 255 typed characters, the underscore cursor and the terminator
    // still fit.
    char input[kLineSize + 1];
    std::snprintf(input, sizeof input, "%s_", szInput);
    DrawLine(dc, iLeft, iTop + static_cast<int>(static_cast<float>(iLineHeight) * 5.5f), input);
    SelectObject(dc, old);
    Check(pBackBuffer->ReleaseDC(dc));
}

// The first five lines fill the rows from the top: the third goes to row 2. From the sixth on, the
// rows move up by one and the new text takes row 4. Text beyond 255 characters is cut.
void CChatWindow::AddLine(const char* text)
{
    if (iLineCount < kLines) {
        ++iLineCount;
    } else {
        for (int i = 1; i < kLines; ++i)
            std::memcpy(szLines[i - 1], szLines[i], kLineSize);
    }
    std::snprintf(szLines[iLineCount - 1], kLineSize, "%s", text);
}

void CChatWindow::OnNetMessage(int code, int a, int)
{
    if (code != MSG_CHAT)
        return;
    // The text is the message's own copy; a chat message without one (a
    // peer's bare words) shows nothing.
    const char* text = GameMessageText(a);
    if (!text)
        return;
    AddLine(text);
    Open();
}

void CChatWindow::Open()
{
    // Open runs for each arriving line, so an input already captured is not captured twice.
    if (!IsCaptured())
        iCapture();
    bVisible = true;
}

void CChatWindow::Close()
{
    szInput[0] = '\0';
    if (IsCaptured())
        iRelease();
    bVisible = false;
}

void CChatWindow::Send()
{
    CNetworkSession* session = pGlobalSession;
    // Without a connection the typed text stays in the input line for a later try.
    if (!session || !session->bConnected)
        return;
    // In a local game there is no one to chat with: nothing is sent, but the input line is still
    // emptied.
    if (session->iConnectionKind != dpLOCAL) {
        char line[kLineSize];
        // A name and an input line both at their limits are cut at 255.
        if (std::snprintf(line, sizeof line, "%s>%s", session->szLocalName, szInput) < 0)
            line[0] = '\0';
        session->SendMessage(new GameMessage(MSG_CHAT, line));
        // Our own line comes back through the queue like a received one.
        session->QueueNetMessage(new GameMessage(MSG_CHAT, line));
    }
    szInput[0] = '\0';
}

void CChatWindow::OnKeyPress(int key)
{
    if (key == DIK_ESCAPE) {
        Close();
        // Escape stops here and does not reach the application; F12 closes the window too but is
        // passed on.
        return;
    }
    const std::size_t n = std::strlen(szInput);
    switch (key) {
    case DIK_BACK:
        if (n > 0)
            szInput[n - 1] = '\0';
        break;
    case DIK_RETURN:
    case DIK_NUMPADENTER:
        Send();
        break;
    case DIK_LSHIFT:
        iShift |= kLeftShift;
        break;
    case DIK_RSHIFT:
        iShift |= kRightShift;
        break;
    case DIK_F12:
        Close();
        break;
    default:
        // Either shift key gives the shifted character. The length test keeps both writes inside
        // szInput.
        if (const char c = KeyCharacter(key, iShift != 0); c && n < kLineSize - 1) {
            szInput[n] = c;
            szInput[n + 1] = '\0';
        }
        break;
    }
    // The 45th character is cut again right after it was typed.
    if (std::strlen(szInput) > static_cast<std::size_t>(kInputLimit))
        szInput[kInputLimit] = '\0';
    // Last: the application may end this window (a new game from the console).
    if (pAppInputFace)
        pAppInputFace->OnKeyPress(key);
}

void CChatWindow::OnKeyRelease(int key)
{
    // Each shift key has its own bit, so with both held (0x30), releasing the left one leaves 0x10
    // and the shift stays on.
    if (key == DIK_LSHIFT)
        iShift &= ~kLeftShift;
    else if (key == DIK_RSHIFT)
        iShift &= ~kRightShift;
    if (pAppInputFace)
        pAppInputFace->OnKeyRelease(key);
}

// Held keys do not repeat in the input line, nor reach the application.
void CChatWindow::OnKeyRepeat(int) {}

void CChatWindow::OnMousePress(int button, int x, int y)
{
    if (pAppInputFace)
        pAppInputFace->OnMousePress(button, x, y);
}

void CChatWindow::OnMouseRelease(int button, int x, int y)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseRelease(button, x, y);
}

void CChatWindow::OnMouseHold(int button)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseHold(button);
}

void CChatWindow::OnMouseMove(int x, int y)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseMove(x, y);
}

void CChatWindow::OnMouseStop(int axis, int value)
{
    if (pAppInputFace)
        pAppInputFace->OnMouseStop(axis, value);
}

void ReplaceChatWindow()
{
    if (!pApplication)
        return;
    delete pApplication->pChat;
    // Cleared before the new window is built, so pChat does not point at the deleted one while the
    // constructor runs.
    pApplication->pChat = nullptr;
    pApplication->pChat = new CChatWindow;
}

void DeleteChatWindow()
{
    if (!pApplication)
        return;
    CChatWindow* chat = pApplication->pChat;
    // Detached before the delete, so code that runs during the destructor finds no chat window.
    pApplication->pChat = nullptr;
    delete chat;
}
