// The chat window inside the application: the key table, the input line,
// the five lines, sending in a game on one machine and in a network game
// (through a stand-in network library), the keys it keeps and passes on, and
// who makes and ends it.
#include "tests/app/AppFixture.h"
#include "tests/session/FakeNetwork.h"

#include "game/ChatWindow.h"
#include "game/Console.h"
#include "game/GameMessage.h"
#include "game/HudManager.h"
#include "game/HudText.h"
#include "game/KeyCharacters.h"
#include "game/ScreenPicture.h"

#include <platform/com.h>
#include <platform/dinput.h>
#include <platform/system.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class Chat : public apptest::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CoInitialize(nullptr);
        network.Register();
        Start(true, false);
        bComputerQuiet = false;
    }
    void TearDown() override
    {
        AppTest::TearDown();
        network.Revoke();
        CoUninitialize();
        bComputerQuiet = true;
    }
    void Later(int ms) { clock.Later(ms); }
    apptest::ManualClock clock;

    // Hosts a network game through the stand-in library.
    CChatWindow* HostNetworkGame()
    {
        char name[] = "Admiral";
        menuParams.connectionKind = 0;
        EXPECT_TRUE(pGlobalSession->SelectProtocol(0));
        EXPECT_TRUE(pGlobalSession->Create(name));
        std::strcpy(pGlobalSession->szLocalName, "nelson");
        return app->pChat;
    }
    void Type(CChatWindow& chat, std::initializer_list<int> keys)
    {
        for (int k : keys)
            chat.OnKeyPress(k);
    }
    // A received chat line, dispatched as the session hands it on.
    void Receive(CChatWindow& chat, const char* text)
    {
        GameMessage m(MSG_CHAT, text);
        chat.OnNetMessage(m.code, m.a, m.b);
    }
    // A frame from the library holding a game message.
    HGLOBAL Frame(const GameMessage& m)
    {
        std::vector<std::uint8_t> wire = EncodeGameMessage(m);
        NetMessage frame(static_cast<std::uint32_t>(m.code), msgToGroup, 77, 1, wire.data(),
                         static_cast<std::uint32_t>(wire.size()));
        HGLOBAL h = GlobalAlloc(GHND, frame.TotalSize());
        frame.Serialise(static_cast<std::uint8_t*>(GlobalLock(h)));
        GlobalUnlock(h);
        return h;
    }
    int SentChats() const { return CountLogged("SERVER [SEND]:  Chat") + CountLogged("CLIENT [SEND]:  Chat"); }
    CInputListener* Top() const { return app->pInputManager->Top(); }

    testsupport::FakeNetworkFactory network;
};

TEST(ChatKeys, TheKeyTableWithAndWithoutShift)
{
    const struct {
        int key;
        char normal, shifted;
    } cases[] = {
        {DIK_1, '1', '!'},       {DIK_4, '4', '$'},      {DIK_5, '5', '5'},         {DIK_6, '6', '6'},
        {DIK_7, '7', '&'},       {DIK_0, '0', ')'},      {DIK_MINUS, '-', '_'},     {DIK_EQUALS, '=', '+'},
        {DIK_Q, 'q', 'Q'},       {DIK_P, 'p', 'P'},      {DIK_A, 'a', 'A'},         {DIK_L, 'l', 'L'},
        {DIK_SEMICOLON, ';', ':'}, {DIK_APOSTROPHE, '\'', '"'}, {DIK_GRAVE, '`', '~'}, {DIK_BACKSLASH, '\\', '|'},
        {DIK_Z, 'z', 'Z'},       {DIK_M, 'm', 'M'},      {DIK_COMMA, ',', '<'},     {DIK_PERIOD, '.', '>'},
        {DIK_SLASH, '/', '?'},   {DIK_MULTIPLY, '*', '*'}, {DIK_SPACE, ' ', ' '},   {DIK_NUMPAD7, '7', '7'},
        {DIK_NUMPAD5, '5', '5'}, {DIK_NUMPAD3, '3', '3'}, {DIK_NUMPAD0, '0', '0'},
        // Keys that type nothing: the keypad's - + ., brackets, Tab, Backspace, Enter, shifts.
        {DIK_SUBTRACT, 0, 0},    {DIK_ADD, 0, 0},        {0x53, 0, 0},              {DIK_LBRACKET, 0, 0},
        {DIK_RBRACKET, 0, 0},    {DIK_TAB, 0, 0},        {DIK_BACK, 0, 0},          {DIK_RETURN, 0, 0},
        {DIK_LSHIFT, 0, 0},      {DIK_RSHIFT, 0, 0},     {DIK_F1, 0, 0},            {0xC8, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCharacter(c.key, false), c.normal) << c.key;
        EXPECT_EQ(KeyCharacter(c.key, true), c.shifted) << c.key;
    }
    // The console shares the table but types only the main block's digits,
    // letters and the blank.
    EXPECT_EQ(ConsoleCharacter(DIK_5), '5');
    EXPECT_EQ(ConsoleCharacter(DIK_K), 'k');
    EXPECT_EQ(ConsoleCharacter(DIK_SPACE), ' ');
    EXPECT_EQ(ConsoleCharacter(DIK_MINUS), 0);
    EXPECT_EQ(ConsoleCharacter(DIK_SEMICOLON), 0);
    EXPECT_EQ(ConsoleCharacter(DIK_NUMPAD7), 0);
    EXPECT_EQ(ConsoleCharacter(DIK_MULTIPLY), 0);
}

TEST_F(Chat, ShiftCapsAndBackspaceShapeTheInputLine)
{
    CChatWindow* chat = HostNetworkGame();
    ASSERT_NE(chat, nullptr);
    chat->Open();
    chat->OnKeyPress(DIK_LSHIFT);
    chat->OnKeyPress(DIK_H);
    chat->OnKeyRelease(DIK_LSHIFT);
    chat->OnKeyPress(DIK_I);
    EXPECT_STREQ(chat->szInput, "Hi");
    // Either shift counts; releasing one keeps the other.
    Type(*chat, {DIK_RSHIFT, DIK_LSHIFT, DIK_1});
    chat->OnKeyRelease(DIK_LSHIFT);
    chat->OnKeyPress(DIK_SLASH);
    chat->OnKeyRelease(DIK_RSHIFT);
    chat->OnKeyPress(DIK_SLASH);
    EXPECT_STREQ(chat->szInput, "Hi!?/");
    EXPECT_EQ(chat->iShift, 0);

    Type(*chat, {DIK_BACK, DIK_BACK, DIK_BACK, DIK_BACK, DIK_BACK});
    EXPECT_STREQ(chat->szInput, "");
    chat->OnKeyPress(DIK_BACK); // nothing to take
    EXPECT_STREQ(chat->szInput, "");

    for (int i = 0; i < 50; ++i)
        chat->OnKeyPress(i % 2 ? DIK_X : DIK_O);
    EXPECT_EQ(std::strlen(chat->szInput), static_cast<std::size_t>(CChatWindow::kInputLimit));
    EXPECT_EQ(chat->szInput[43], 'x');
    chat->OnKeyPress(DIK_O); // a 45th character goes again at once
    EXPECT_EQ(std::strlen(chat->szInput), 44u);
    EXPECT_EQ(chat->szInput[43], 'x');
}

TEST_F(Chat, FiveLinesScrollAndAReceivedLineOpensTheChat)
{
    CChatWindow* chat = HostNetworkGame();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->bVisible);
    EXPECT_NE(Top(), chat);
    // A chat message without its text (a peer's bare words) shows nothing.
    GameMessage bare(MSG_CHAT);
    chat->OnNetMessage(MSG_CHAT, bare.a, 0);
    EXPECT_EQ(chat->iLineCount, 0);
    EXPECT_FALSE(chat->bVisible);
    // Other codes are not the chat's, even with a text.
    GameMessage name(MSG_NAME, "someone");
    chat->OnNetMessage(MSG_NAME, name.a, 0);
    EXPECT_EQ(chat->iLineCount, 0);

    Receive(*chat, "line 1");
    EXPECT_TRUE(chat->bVisible);
    EXPECT_EQ(Top(), chat);
    for (int i = 2; i <= 6; ++i)
        Receive(*chat, ("line " + std::to_string(i)).c_str());
    EXPECT_EQ(chat->iLineCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(chat->szLines[i]), "line " + std::to_string(i + 2));
    Receive(*chat, std::string(300, 'w').c_str());
    EXPECT_EQ(std::strlen(chat->szLines[4]), 255u);
    EXPECT_STREQ(chat->szLines[3], "line 6");

    // The lines survive closing and opening again; the input line does not.
    chat->OnKeyPress(DIK_A);
    chat->Close();
    EXPECT_NE(Top(), chat);
    chat->Open();
    EXPECT_STREQ(chat->szInput, "");
    EXPECT_STREQ(chat->szLines[3], "line 6");
}

TEST_F(Chat, SendInANetworkGameGoesToThePeerAndComesBackHere)
{
    CChatWindow* chat = HostNetworkGame();
    ASSERT_NE(chat, nullptr);
    chat->Open();
    network.state.sent.clear();
    Type(*chat, {DIK_LSHIFT, DIK_H, DIK_E, DIK_Y});
    chat->OnKeyRelease(DIK_LSHIFT);
    chat->OnKeyPress(DIK_RETURN);
    EXPECT_STREQ(chat->szInput, "");

    ASSERT_EQ(network.state.sent.size(), 1u);
    const testsupport::SentFrame& sent = network.state.sent[0];
    EXPECT_EQ(sent.cmd, static_cast<UINT>(MSG_CHAT));
    std::unique_ptr<GameMessage> out(DecodeGameMessage(sent.data.data(), sent.data.size()));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->text, nullptr);
    EXPECT_STREQ(out->text, "nelson>HEY");
    EXPECT_EQ(SentChats(), 1);

    // Shown here only at the next dispatch, like a received line.
    EXPECT_EQ(chat->iLineCount, 0);
    pGlobalSession->DispatchNetMessages();
    EXPECT_EQ(chat->iLineCount, 1);
    EXPECT_STREQ(chat->szLines[0], "nelson>HEY");

    // The peer's answer through the library's posted frame.
    GameMessage reply(MSG_CHAT, "hood>ahoy");
    EXPECT_EQ(pGlobalSession->OnNetworkMessage(MSG_CHAT, Frame(reply)), 0);
    pGlobalSession->DispatchNetMessages();
    EXPECT_EQ(chat->iLineCount, 2);
    EXPECT_STREQ(chat->szLines[1], "hood>ahoy");
    // Enter on the keypad sends too.
    Type(*chat, {DIK_O, DIK_K, DIK_NUMPADENTER});
    EXPECT_EQ(network.state.sent.size(), 2u);
}

TEST_F(Chat, SendOnOneMachineSendsNothingAndUnconnectedKeepsTheLine)
{
    ASSERT_TRUE(StartComputerGame(*pGlobalSession, false));
    CChatWindow* chat = app->pChat;
    ASSERT_NE(chat, nullptr);
    chat->Open();
    Type(*chat, {DIK_H, DIK_I, DIK_RETURN});
    EXPECT_STREQ(chat->szInput, "");
    Frames(3);
    EXPECT_EQ(chat->iLineCount, 0);
    EXPECT_EQ(SentChats(), 0);
    EXPECT_EQ(CountLogged("CLIENT [RECEIVE]:  Chat"), 0);

    // Not connected: nothing at all, the typed line stays.
    StopComputerGame();
    pGlobalSession->bConnected = false;
    chat = new CChatWindow;
    app->pChat = chat;
    chat->Open();
    Type(*chat, {DIK_H, DIK_I, DIK_RETURN});
    EXPECT_STREQ(chat->szInput, "hi");
}

TEST_F(Chat, EscapeAndF12CloseTheChatAndOtherInputGoesOn)
{
    CChatWindow* chat = HostNetworkGame();
    ASSERT_NE(chat, nullptr);
    chat->Open();
    chat->OnKeyPress(DIK_A);
    chat->OnKeyPress(DIK_ESCAPE);
    EXPECT_FALSE(chat->bVisible);
    EXPECT_NE(Top(), chat);
    EXPECT_STREQ(chat->szInput, "");
    EXPECT_FALSE(app->bMenuPending); // the application never saw it

    chat->Open();
    Quits();
    chat->OnKeyPress(DIK_F12);
    EXPECT_FALSE(chat->bVisible);
    EXPECT_EQ(Quits(), 1); // then the application quits

    // Typed keys also reach the application's bindings.
    chat->Open();
    const bool hidden = app->bCornerHidden;
    chat->OnKeyPress(DIK_Q);
    EXPECT_EQ(app->bCornerHidden, !hidden);
    EXPECT_STREQ(chat->szInput, "q");
    // The Enter key of the application opens it again (it is open: no second push).
    const int depth = app->pInputManager->Depth();
    chat->OnKeyPress(DIK_RETURN);
    EXPECT_TRUE(chat->bVisible);
    EXPECT_EQ(app->pInputManager->Depth(), depth);
    // The mouse goes on unchanged.
    Later(1000);
    chat->OnMousePress(0, 300, 300);
    EXPECT_TRUE(app->bLeftHeld);
    chat->OnMouseRelease(0, 300, 300);
    EXPECT_FALSE(app->bLeftHeld);
}

TEST_F(Chat, TheEnterKeyAndTheChatButtonOpenIt)
{
    // No chat before a game: Enter opens nothing.
    app->OnKeyPress(DIK_RETURN);
    EXPECT_EQ(app->pChat, nullptr);

    CChatWindow* chat = HostNetworkGame();
    ASSERT_NE(chat, nullptr);
    app->OnKeyPress(DIK_RETURN);
    EXPECT_TRUE(chat->bVisible);
    EXPECT_EQ(Top(), chat);
    chat->Close();

    // The chat button: the lower control on the left edge.
    const CornerVertex* hit = app->corners.quads[CCornerControls::kCount + ccChat];
    const int x = static_cast<int>((hit[0].x + hit[4].x) / 2), y = static_cast<int>((hit[0].y + hit[4].y) / 2);
    Later(1000);
    app->OnMousePress(0, x, y);
    app->OnMouseRelease(0, x, y);
    EXPECT_TRUE(chat->bVisible);
    chat->Close();
    // In a game on one machine the button does nothing.
    menuParams.connectionKind = dpLOCAL;
    Later(1000);
    app->OnMousePress(0, x, y);
    EXPECT_FALSE(chat->bVisible);
}

TEST_F(Chat, HostingAndJoiningReplaceItAndDisconnectingEndsIt)
{
    CChatWindow* chat = HostNetworkGame();
    ASSERT_NE(chat, nullptr);
    Receive(*chat, "old line");
    chat->Close();
    CInputListener* below = Top();
    chat->Open();
    // A message that disconnects, handled in the middle of a dispatch.
    pGlobalSession->QueueNetMessage(new GameMessage(MSG_DISCONNECT));
    pGlobalSession->QueueNetMessage(new GameMessage(MSG_CHAT, "late"));
    pGlobalSession->DispatchNetMessages();
    EXPECT_EQ(app->pChat, nullptr);
    EXPECT_EQ(Top(), below);
    EXPECT_FALSE(pGlobalSession->bConnected);

    // Joining by address makes a fresh, closed one.
    ASSERT_TRUE(pGlobalSession->SelectProtocol(0));
    ASSERT_TRUE(pGlobalSession->Join("Admiral", GUID{}, "127.0.0.1"));
    ASSERT_NE(app->pChat, nullptr);
    EXPECT_EQ(app->pChat->iLineCount, 0);
    EXPECT_FALSE(app->pChat->bVisible);
    pGlobalSession->Disconnect();
    EXPECT_EQ(app->pChat, nullptr);

    // Without an application nothing is made.
    ASSERT_TRUE(StartComputerGame(*pGlobalSession, false));
    ASSERT_NE(app->pChat, nullptr);
    app->pChat->Open();
    // F1 in the chat goes on to the application: the help picture covers the chat.
    app->pChat->OnKeyPress(DIK_F1);
    ASSERT_NE(app->pHelpPicture, nullptr);
    EXPECT_EQ(Top(), static_cast<CInputListener*>(app->pHelpPicture));
    const int depth = app->pInputManager->Depth();
    app->pChat->Close(); // taken from under the picture, which stays on top
    EXPECT_EQ(Top(), static_cast<CInputListener*>(app->pHelpPicture));
    EXPECT_EQ(app->pInputManager->Depth(), depth - 1);
    app->pChat->Open();
    delete app; // shutdown with the chat open
    app = nullptr;
    EXPECT_EQ(pApplication, nullptr);
    StopComputerGame();
    char name[] = "Admiral";
    ASSERT_TRUE(pGlobalSession->SelectProtocol(dpLOCAL));
    ASSERT_TRUE(pGlobalSession->ApplyProtocol());
    EXPECT_TRUE(pGlobalSession->Create(name));
}

} // namespace

namespace {

// Hosting waits for a joiner; leaving forgets the opponent's readiness and name.
TEST_F(Chat, HostingWaitsForAJoinerAndLeavingForgetsTheOpponent)
{
    HostNetworkGame();
    EXPECT_EQ(app->iState, gsWaitNet);
    app->bOpponentReady = true;
    pGlobalSession->ShowPeerName("Drake");
    pGlobalSession->Disconnect();
    EXPECT_FALSE(app->bOpponentReady);
    EXPECT_STREQ(szOpponentName, "Computer");
    EXPECT_STREQ(pHud->menu_party_name->szText, "Computer");
}

} // namespace
