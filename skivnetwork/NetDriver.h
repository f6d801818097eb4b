// For programs that drive the network library without the game (tools,
// tests, benchmarks): the library loaded from the game folder, its objects
// made through its class factory, and a window (headless if need be) whose
// queue gathers the frames the library posts. Main thread only.
#pragma once

#include "skivnetwork/SkivNetwork.h"

#include <platform/system.h>
#include <platform/window.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CNetDriver {
public:
    // folder: where libskivnetwork.so lies; empty: $KELVOR_BIN, else the
    // program's folder, else the game folder beside it (build/tests -> build/bin).
    explicit CNetDriver(std::string where = {})
    {
        std::vector<std::string> candidates;
        if (!where.empty())
            candidates.push_back(where);
        if (const char* bin = std::getenv("KELVOR_BIN"))
            candidates.push_back(bin);
        char path[4096];
        DWORD n = GetModuleFileName(nullptr, path, sizeof path);
        std::string program(path, n < sizeof path ? n : 0);
        program = program.substr(0, program.rfind('/'));
        candidates.push_back(program);
        candidates.push_back(program + "/../bin");
        for (const std::string& c : candidates) {
            module = LoadLibraryA((c + "/libskivnetwork.so").c_str());
            if (module) {
                folder = c;
                break;
            }
        }
        if (module)
            getClassObject = reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
        WindowForceHeadless(true);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "NetDriverWindow";
        RegisterClass(&wc);
        window = CreateWindow("NetDriverWindow", "net", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        message = RegisterWindowMessage(kNetWindowMessageName);
        // A waiting GetMessage must notice its time-out: a tick every 20 ms.
        ticker = std::thread([this] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (waitingNow)
                    PostMessage(window, kTick, 0, 0);
            }
        });
    }

    ~CNetDriver()
    {
        stop = true;
        ticker.join();
        if (window)
            DestroyWindow(window);
    }

    bool Loaded() const { return getClassObject != nullptr; }

    template <class I>
    I* Create(REFCLSID clsid, REFIID iid)
    {
        if (!getClassObject)
            return nullptr;
        IClassFactory* factory = nullptr;
        if (FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
            return nullptr;
        void* object = nullptr;
        factory->CreateInstance(nullptr, iid, &object);
        factory->Release();
        return static_cast<I*>(object);
    }

    // A further window of the same class, for a second object's frames.
    HWND NewWindow()
    {
        return CreateWindow("NetDriverWindow", "net", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }

    // The next frame the library posted to target (the first window when
    // null), waiting up to ms; null on time-out. Frames for other windows are
    // kept for their turn; other messages are dispatched as usual.
    std::unique_ptr<NetMessage> Next(DWORD ms, HWND target = nullptr)
    {
        if (!target)
            target = window;
        auto& mine = waiting[target];
        if (!mine.empty()) {
            auto frame = std::move(mine.front());
            mine.pop_front();
            return frame;
        }
        DWORD start = GetTickCount();
        waitingNow = true;
        std::unique_ptr<NetMessage> found;
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            if (msg.message == message && message) {
                auto frame = Take(reinterpret_cast<HGLOBAL>(msg.lParam));
                if (msg.hwnd == target) {
                    found = std::move(frame);
                    break;
                }
                if (frame)
                    waiting[msg.hwnd].push_back(std::move(frame));
            } else if (msg.message != kTick) {
                DispatchMessage(&msg);
            }
            if (GetTickCount() - start >= ms)
                break;
        }
        waitingNow = false;
        return found;
    }

    // The next frame with this cmd for target, skipping others (log texts...).
    std::unique_ptr<NetMessage> NextCmd(std::uint32_t cmd, DWORD ms, HWND target = nullptr)
    {
        DWORD start = GetTickCount();
        for (;;) {
            DWORD used = GetTickCount() - start;
            if (used >= ms)
                return nullptr;
            auto frame = Next(ms - used, target);
            if (frame && frame->cmd == cmd)
                return frame;
        }
    }

    // Reads and frees one posted block, as the game does.
    static std::unique_ptr<NetMessage> Take(HGLOBAL block)
    {
        std::unique_ptr<NetMessage> frame;
        if (auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block))) {
            NetFrameError error;
            frame = std::make_unique<NetMessage>(bytes, GlobalSize(block), &error);
            if (error != NetFrameError::None)
                frame.reset();
            GlobalUnlock(block);
        }
        GlobalFree(block);
        return frame;
    }

    static constexpr UINT kTick = 0x0400 + 77;
    std::map<HWND, std::deque<std::unique_ptr<NetMessage>>> waiting;
    std::atomic<bool> stop{false};
    std::atomic<bool> waitingNow{false};  // ticks only while a Next waits
    std::thread ticker;
    std::string folder;  // where the library was found
    HMODULE module = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    HWND window = nullptr;
    UINT message = 0;
};
