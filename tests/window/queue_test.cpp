// The message queue, registered messages, the close path and message boxes,
// on windows without a display.
#include <platform/window.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Global because a window procedure is a plain function and cannot reach the fixture. Record
// appends to it, SetUp empties it, and the tests read it to learn what reached the window and in
// which order.
std::vector<Seen> g_seen;
bool g_passToDefault = true;

// Notes the message before passing it on. The default procedure can send further messages from
// inside this call, and they must be listed after the one that caused them.
LRESULT Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back({message, wParam, lParam});
    if (g_passToDefault)
        return DefWindowProc(hwnd, message, wParam, lParam);
    return 0;
}

class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the window is created, so that the tests run without a display.
        WindowForceHeadless(true);
        WNDCLASS wc{};
        wc.lpfnWndProc = &Record;
        wc.lpszClassName = "queue test";
        // The result is not checked, since each test registers the same class name again.
        RegisterClass(&wc);
        // Emptied before the window is created, not after, because the first test looks for the
        // WM_CREATE sent during creation.
        g_seen.clear();
        g_passToDefault = true;
        // The class was registered in lower case, so this also relies on class names being matched
        // without regard to case.
        hwnd = CreateWindowEx(0, "Queue Test", "queue", 0, 10, 20, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override
    {
        // Some tests have already destroyed the window, so the result is not checked here.
        DestroyWindow(hwnd);
        MSG msg;
        // Messages left over would otherwise be met by the next test, which expects to find only
        // its own.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    bool Has(UINT message) const
    {
        for (const Seen& s : g_seen)
            if (s.message == message)
                return true;
        return false;
    }
    HWND hwnd = nullptr;
};

TEST_F(Queue, CreateSendsCreateAndNeedsAClass)
{
    EXPECT_TRUE(Has(WM_CREATE));
    EXPECT_EQ(CreateWindowEx(0, "no such class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    RECT r;
    ASSERT_TRUE(GetClientRect(hwnd, &r));
    // The size asked for is the client size, with nothing taken off for a frame.
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    // The window stands at 10, 20, so the screen point 15, 27 is 5, 7 inside it.
    POINT p{15, 27};
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 7);
}

TEST_F(Queue, PostsFromAnotherThreadArriveInOrder)
{
    constexpr int kCount = 2000;
    const UINT id = RegisterWindowMessage("queue test: posted");
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(PostMessage(hwnd, id, static_cast<WPARAM>(i), -i));
    });
    std::vector<WPARAM> order;
    MSG msg;
    // GetMessage waits for the poster, so this also shows that a post wakes it.
    while (static_cast<int>(order.size()) < kCount && GetMessage(&msg, nullptr, 0, 0)) {
        // Messages with another id are dispatched too but not counted, so they cannot upset the
        // order check.
        DispatchMessage(&msg);
        if (msg.message == id)
            order.push_back(msg.wParam);
    }
    // Joined before the first assertion that can leave the test, since destroying a thread that is
    // still joinable ends the program.
    poster.join();
    ASSERT_EQ(order.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(order[i], static_cast<WPARAM>(i));
    // The loop above checked what the queue returned; this checks what reached the window
    // procedure. The message at position 3 must carry -3, so a lost, repeated or swapped message
    // fails here.
    int reached = 0;
    for (const Seen& s : g_seen) {
        if (s.message == id) {
            ASSERT_EQ(s.lParam, -static_cast<LPARAM>(reached));
            ++reached;
        }
    }
    EXPECT_EQ(reached, kCount);
}

TEST_F(Queue, PeekRemovesOnlyWhenAskedAndFilters)
{
    PostMessage(hwnd, WM_USER + 1, 1, 0);
    PostMessage(hwnd, WM_USER + 2, 2, 0);
    MSG msg;
    // This look leaves both messages queued. The filtered call then takes the second from behind
    // the first, the next call takes the first, and the last one finds the queue empty.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    EXPECT_EQ(msg.hwnd, hwnd);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // Nothing was dispatched on the way.
    EXPECT_FALSE(Has(WM_USER + 1));
}

TEST_F(Queue, QuitComesAfterPendingMessagesWithItsExitCode)
{
    PostMessage(hwnd, WM_USER, 0, 0);
    // Minus 2002 shows that a negative exit code survives the trip through the unsigned wParam.
    PostQuitMessage(-2002);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    // Looking without removing must leave the quit message in place for the GetMessage below.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // GetMessage returns false for WM_QUIT but still fills msg, which is how a message loop ends
    // and learns its exit code. It also uses the message up, so the last peek finds nothing.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(msg.wParam), -2002);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, PostsToADestroyedWindowFailAndQueuedOnesAreDropped)
{
    // Queued before the window goes. Destroying the window has to take this message out, or the
    // final peek would return it with a dead handle.
    PostMessage(hwnd, WM_USER, 0, 0);
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(Has(WM_DESTROY));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, CloseCommandThroughTheDefaultProcedureDestroysTheWindow)
{
    PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    std::vector<UINT> order;
    for (const Seen& s : g_seen)
        if (s.message == WM_SYSCOMMAND || s.message == WM_CLOSE || s.message == WM_DESTROY)
            order.push_back(s.message);
    // A single dispatch causes all three. The default procedure answers the system command with
    // WM_CLOSE and answers that by destroying the window, so no further pumping is needed.
    EXPECT_EQ(order, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Queue, ShowingActivatesTheApplicationOnce)
{
    // The window was created without WS_VISIBLE, so this is the first time it is shown. The second
    // call changes nothing and must not report another activation.
    ShowWindow(hwnd, SW_SHOW);
    ShowWindow(hwnd, SW_SHOW);
    int activations = 0;
    for (const Seen& s : g_seen)
        if (s.message == WM_ACTIVATEAPP && s.wParam == TRUE)
            ++activations;
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    ASSERT_FALSE(g_seen.empty());
    // Losing the activation must be the last thing the window hears when it is minimized.
    EXPECT_EQ(g_seen.back().message, WM_ACTIVATEAPP);
    EXPECT_EQ(g_seen.back().wParam, static_cast<WPARAM>(FALSE));
}

TEST(RegisteredMessages, OneIdPerNameIgnoringCase)
{
    UINT a = RegisterWindowMessage("Velloran test message");
    UINT b = RegisterWindowMessage("velloran TEST message");
    UINT c = RegisterWindowMessage("another test message");
    // 0xC000 to 0xFFFF is the range Windows keeps for registered messages, clear of WM_USER and
    // the system's own ids.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Zero means failure and lies outside that range, so callers can tell it from an id.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

std::vector<std::string> g_boxes;

void RecordBox(const char* caption, const char* text)
{
    g_boxes.push_back(std::string(caption) + "|" + text);
}

TEST(MessageBoxes, AutomatedRunsOnlyLogAndGiveTheDefaultAnswer)
{
    // The answers below hold only for an automated run, so the test stops here if the environment
    // is not set up for one.
    ASSERT_STREQ(std::getenv("KELVOR_AUTOMATED"), "1");
    MessageBoxHook previous = SetMessageBoxHook(&RecordBox);
    // The default button decides the answer: the third of Yes, No, Cancel gives IDCANCEL. The last
    // case asks for a third button where there are only two, and falls back to the first, IDYES.
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},       {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}, {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
    };
    g_boxes.clear();
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox(nullptr, "text", "Engine error", c.type), c.answer) << c.type;
    std::string err = testing::internal::GetCapturedStderr();
    // The hook is global, so the previous one is put back before the checks.
    SetMessageBoxHook(previous);
    EXPECT_EQ(g_boxes.size(), std::size(cases));
    EXPECT_EQ(g_boxes.front(), "Engine error|text");
    EXPECT_NE(err.find("Engine error"), std::string::npos);
    EXPECT_NE(err.find("text"), std::string::npos);
}

} // namespace
