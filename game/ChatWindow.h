// CChatWindow: the chat line beside a game. A translucent panel in the upper
// middle of the screen shows the last five chat lines and the line being
// typed. It takes every chat message the global session dispatches, opens
// when one arrives or when the player asks, holds the keyboard while open and
// sends the typed line on Enter. Keys and clicks go on to the application, so
// the game stays playable. Owned by the application (pChat); the session
// layer replaces it when a game is hosted or joined and deletes it on
// disconnection.
#pragma once

#include "engine/EngineFont.h"
#include "engine/InputListener.h"
#include "engine/Registrator.h"

#include <platform/gdi.h>

class CChatWindow : public CRenderListener,
                    public CNetListener,
                    public CDeviceCreateListener,
                    public CInputListener {
public:
    static constexpr int kLines = 5;
    static constexpr int kLineSize = 256;
    static constexpr int kInputLimit = 44;
    static constexpr int kTop = 105;
    static constexpr int kMargin = 10;
    static constexpr DWORD kPanelColor = 0x50000000;
    static constexpr float kPanelDepth = 0.95f;
    static constexpr int kLeftShift = 0x20;
    static constexpr int kRightShift = 0x10;

    CChatWindow();
    ~CChatWindow() override;
    CChatWindow(const CChatWindow&) = delete;
    CChatWindow& operator=(const CChatWindow&) = delete;

    void OnRender() override;
    // Only chat messages count; a holds the handle of the message's text.
    void OnNetMessage(int code, int a, int b) override;
    // The panel for the current screen size.
    void OnDeviceCreate() override;

    void OnMousePress(int button, int x, int y) override;
    void OnMouseRelease(int button, int x, int y) override;
    void OnMouseHold(int button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseStop(int axis, int value) override;
    void OnKeyPress(int key) override;
    void OnKeyRelease(int key) override;
    void OnKeyRepeat(int key) override;

    // Shows the panel and takes the keyboard.
    void Open();
    // Empties the input line, gives the keyboard back and hides the panel.
    void Close();
    // Sends the input line to the peer and shows it here at the next dispatch.
    void Send();
    // A line at the bottom of the five, scrolling the oldest out.
    void AddLine(const char* text);

    bool bVisible = false;
    int iShift = 0;
    char szInput[kLineSize] = {};
    char szLines[kLines][kLineSize] = {};
    int iLineCount = 0;
    SFontVertex Panel[4] = {};
    int iLeft = 0, iTop = 0, iLineHeight = 0;
    HFONT hFont = nullptr;
};

// The session layer's part: a new chat window for the application when a
// game is hosted or joined, none after a disconnection. Nothing happens
// without an application.
void ReplaceChatWindow();
void DeleteChatWindow();
