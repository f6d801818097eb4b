// The library's side of the contract: frames posted from another thread as
// the registered window message reach the session on the game's thread, in
// the order they were posted, and every block is freed by the receiver.
#include "FakeNetwork.h"
#include "TestSupport.h"

#include "game/NetworkSession.h"

#include <platform/com.h>
#include <platform/system.h>
#include <platform/window.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The window procedure is a plain function and gets no session passed in, so it finds the session
// here. Null outside the session's lifetime.
CNetworkSession* g_session = nullptr;

// Hands the registered message to the session, with the command in wParam and the block's handle
// in lParam. The test for a nonzero uNetMessage keeps message 0 from being taken for a frame
// before the number is registered.
LRESULT GameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_session && CNetworkSession::uNetMessage && message == CNetworkSession::uNetMessage)
        return g_session->OnNetworkMessage(static_cast<UINT>(wParam), reinterpret_cast<HGLOBAL>(lParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Keeps the first value of the Fire messages in order of arrival and ignores other codes.
class Collector : public CNetListener {
public:
    std::vector<int> a;
    void OnNetMessage(int code, int first, int) override
    {
        if (code == MSG_FIRE)
            a.push_back(first);
    }
};

class PostingTest : public testsupport::SessionTest {};

TEST_F(PostingTest, FramesPostedFromAnotherThreadArriveInOrder)
{
    WindowForceHeadless(true);
    WNDCLASS wc{};
    wc.lpfnWndProc = &GameWindowProc;
    wc.lpszClassName = "session posting test";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, wc.lpszClassName, "game", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    CoInitialize(nullptr);
    // Has to be registered before the session is built, because the session's constructor already
    // looks for the network class.
    testsupport::FakeNetworkFactory network;
    network.Register();
    {
        CNetworkSession session;
        g_session = &session;
        CNetworkSession::hMainWindow = hwnd;
        Collector collector;
        session.listeners.Add(&collector, Monitor::kPriorityDefault);
        ASSERT_TRUE(session.SelectProtocol(0));
        char name[] = "Admiral";
        ASSERT_TRUE(session.Create(name));
        ASSERT_NE(CNetworkSession::uNetMessage, 0u);

        constexpr int kFrames = 200;
        std::vector<HGLOBAL> blocks;
        std::thread library([&] {
            // Registering the same name again yields the same number, so the thread needs nothing
            // from the session to address it.
            UINT id = RegisterWindowMessage(kNetWindowMessageName);
            for (int i = 0; i < kFrames; ++i) {
                // The first value carries the running number by which the order is checked at the
                // end.
                GameMessage fire(MSG_FIRE, i, 0);
                std::vector<std::uint8_t> wire = EncodeGameMessage(fire);
                NetMessage frame(MSG_FIRE, msgToGroup, 2, 1, wire.data(), static_cast<std::uint32_t>(wire.size()));
                HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, frame.TotalSize());
                frame.Serialise(static_cast<std::uint8_t*>(GlobalLock(block)));
                GlobalUnlock(block);
                blocks.push_back(block);
                // Ownership of the block goes with the message. After this the thread must not
                // touch the memory; the handle is kept just to ask later whether it was freed.
                PostMessage(hwnd, id, MSG_FIRE, reinterpret_cast<LPARAM>(block));
            }
        });
        // Waiting here puts all 200 messages in the queue before the loop below, which stops at
        // the first moment the queue is empty. It also makes it safe to read blocks on this
        // thread.
        library.join();

        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        // Dispatching the window messages only queued the frames in the session; the listeners are
        // called from here.
        session.OnFrame();

        ASSERT_EQ(collector.a.size(), static_cast<std::size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(collector.a[static_cast<std::size_t>(i)], i);
        // GlobalSize gives 0 for a handle that is no longer allocated.
        for (HGLOBAL block : blocks)
            EXPECT_EQ(GlobalSize(block), 0u) << "every block was freed";
        // The collector is destroyed before the session, being declared after it, so it must leave
        // the list first.
        session.listeners.Remove(&collector);
        g_session = nullptr;
        CNetworkSession::hMainWindow = nullptr;
    }
    // The inner block has ended, so the session let go of its network object before the class is
    // withdrawn and COM is closed.
    network.Revoke();
    CoUninitialize();
    DestroyWindow(hwnd);
}

} // namespace
