// Monitor::CRegistrator: a fixed list of up to 256 listeners with priorities,
// processed highest first. This is how the subsystems meet at run time: objects
// add themselves in their constructors and remove themselves in their destructors.
#pragma once

#include "engine/Log.h"

class CFrameListener {
public:
    virtual ~CFrameListener() = default;
    virtual void OnFrame() = 0;
};

class CRenderListener {
public:
    virtual ~CRenderListener() = default;
    virtual void OnRender() = 0;
};

class CRender2DListener {
public:
    virtual ~CRender2DListener() = default;
    virtual void OnRender2D() = 0;
};

class CDeviceCreateListener {
public:
    virtual ~CDeviceCreateListener() = default;
    virtual void OnDeviceCreate() = 0;
};

class CDeviceDestroyListener {
public:
    virtual ~CDeviceDestroyListener() = default;
    virtual void OnDeviceDestroy() = 0;
};

class CStreamListener {
public:
    virtual ~CStreamListener() = default;
    virtual void Process() = 0;
};

class CNetListener {
public:
    virtual ~CNetListener() = default;
    virtual void OnNetMessage(int code, int a, int b) = 0;
};

namespace Monitor {

// Priority words of the program's lists (higher runs first).
constexpr int kPriorityHigh = 0x33333333;
constexpr int kPriorityDefault = 0x22222222;
constexpr int kPriorityLow = 0x11111111;
constexpr int kPriorityAppRender = 0x33333338;
constexpr int kPriorityChatRender = 0x111110AD;
// A first entry with this priority makes Process call that listener alone.
constexpr int kPriorityExclusive = 0x7FFFFFFF;

// How each face is called; specialised for the faces below.
template <typename Face>
struct FaceCall;

template <> struct FaceCall<CFrameListener> {
    static void Call(CFrameListener* l) { l->OnFrame(); }
};
template <> struct FaceCall<CRenderListener> {
    static void Call(CRenderListener* l) { l->OnRender(); }
};
template <> struct FaceCall<CRender2DListener> {
    static void Call(CRender2DListener* l) { l->OnRender2D(); }
};
template <> struct FaceCall<CDeviceCreateListener> {
    static void Call(CDeviceCreateListener* l) { l->OnDeviceCreate(); }
};
template <> struct FaceCall<CDeviceDestroyListener> {
    static void Call(CDeviceDestroyListener* l) { l->OnDeviceDestroy(); }
};
template <> struct FaceCall<CStreamListener> {
    static void Call(CStreamListener* l) { l->Process(); }
};

template <typename Face>
class CRegistrator {
public:
    static constexpr int kCapacity = 256;

    struct Entry {
        Face* listener;
        int priority;
    };

    Entry entries[kCapacity] = {};
    int count = 0;
    bool trace = false;

    // A listener already present only gets its new priority. A full table
    // refuses the newcomer (no list of the program comes near the limit).
    void Add(Face* listener, int priority)
    {
        bool present = false;
        for (int i = 0; i < count; ++i) {
            if (entries[i].listener == listener) {
                entries[i].priority = priority;
                present = true;
            }
        }
        if (!present) {
            if (count >= kCapacity)
                return;
            entries[count++] = {listener, priority};
        }
        SortAndCompact();
        if (!present && trace)
            LogAddress("* Monitor::CRegistrator::Add: ", listener);
    }

    void Remove(Face* listener)
    {
        for (int i = 0; i < count; ++i)
            if (entries[i].listener == listener)
                entries[i].priority = -1;
        SortAndCompact();
        if (trace)
            LogAddress("* Monitor::CRegistrator::Remove: ", listener);
    }

    bool Contains(const Face* listener) const
    {
        for (int i = 0; i < count; ++i)
            if (entries[i].listener == listener)
                return true;
        return false;
    }

    // Calls fn(listener) for each entry; the count is read afresh at every
    // step, so listeners may add or remove entries from inside.
    template <typename Fn>
    void ProcessWith(Fn&& fn)
    {
        if (count > 0 && entries[0].priority == kPriorityExclusive) {
            fn(entries[0].listener);
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (trace)
                LogAddress("* Monitor::CRegistrator::Process: ", entries[i].listener);
            fn(entries[i].listener);
        }
    }

    void Process()
    {
        ProcessWith([](Face* l) { FaceCall<Face>::Call(l); });
    }

private:
    // Stable insertion sort, highest priority first: listeners of equal
    // priority keep the order in which they were added.
    void SortAndCompact()
    {
        for (int i = 1; i < count; ++i) {
            Entry e = entries[i];
            int j = i - 1;
            while (j >= 0 && entries[j].priority < e.priority) {
                entries[j + 1] = entries[j];
                --j;
            }
            entries[j + 1] = e;
        }
        while (count > 0 && entries[count - 1].priority < 0)
            --count;
    }
};

} // namespace Monitor
