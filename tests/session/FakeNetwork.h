// An in-process stand-in for the network library's Ex class, registered as a
// class object so that sessions create it through CoCreateInstance. It
// records what the session asks of it and answers with set results.
#pragma once

#include "skivnetwork/SkivNetwork.h"

#include <platform/com.h>

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// The payload is held by value, so a frame can still be inspected after the sender's buffer has
// been reused or freed.
struct SentFrame {
    UINT idGroup;
    UINT idFrom;
    UINT cmd;
    std::vector<std::uint8_t> data;
    LONG guaranteed;
};

// Kept apart from the network objects, so results set beforehand reach an object created later and
// the records outlive it. The objects field follows live instances up and down, while the other
// counters only rise.
struct FakeNetworkState {
    HRESULT openResult = S_OK;
    HRESULT joinResult = S_OK;
    UINT assignedId = 0x4D2;
    int objects = 0;
    int opens = 0;
    int joins = 0;
    int closes = 0;
    int created = 0;
    // This marker tells a session that has not called SetAddress from one that passed null or an
    // empty text, since both of those leave an empty string.
    std::string address = "<unset>";
    PlayerRecord lastPlayer{};
    GroupInfo lastGroup{};
    GUID lastApp{};
    GUID lastSession{};
    std::vector<SentFrame> sent;
};

class FakeNetwork final : public ComRefCounted<ISkivLANNetworkEx> {
public:
    // The state is held by reference and is touched again in the destructor, so it must outlive
    // the object.
    explicit FakeNetwork(FakeNetworkState& s) : state(s) { ++state.objects; }
    ~FakeNetwork() override { --state.objects; }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ISkivLANNetworkEx) {
            *object = static_cast<ISkivLANNetworkEx*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Send(UINT, UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    HRESULT SendToGroup(UINT idGroup, UINT idFrom, UINT cmd, BYTE* data, int size, LONG guaranteed) override
    {
        // Copies size bytes before returning. The size must not be negative and data must cover
        // it; null with size 0 records an empty payload.
        state.sent.push_back({idGroup, idFrom, cmd, std::vector<std::uint8_t>(data, data + size), guaranteed});
        return S_OK;
    }
    HRESULT SendToAll(UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    HRESULT Receive(UINT, UINT, UINT*, BYTE*, int*) override { return S_OK; }
    HRESULT Open(IUnknown*, GUID* app, int, PlayerRecord* player, GroupInfo* group, HWND) override
    {
        ++state.opens;
        state.lastApp = *app;
        // Recorded before the id is assigned, so lastPlayer keeps the id the caller passed in.
        state.lastPlayer = *player;
        state.lastGroup = *group;
        // Only S_OK itself hands out an id. Setting openResult to S_FALSE, for example, leaves the
        // caller's record unchanged although S_FALSE is a success code.
        if (state.openResult == S_OK)
            player->id = state.assignedId;
        return state.openResult;
    }
    HRESULT Close(int, int) override
    {
        ++state.closes;
        return S_OK;
    }
    HRESULT SetAddress(const char* address) override
    {
        state.address = address ? address : "";
        return S_OK;
    }
    HRESULT SetVoiceChatHandler(VoiceChatHandler) override { return S_OK; }
    HRESULT SendToServer(UINT, UINT, BYTE*, int, LONG) override { return E_NOTIMPL; }
    HRESULT EnumSessions(GUID* app, SessionNode**) override
    {
        state.lastApp = *app;
        return S_OK;
    }
    HRESULT RefreshSessions(GUID* app, SessionNode**) override
    {
        state.lastApp = *app;
        return S_OK;
    }
    HRESULT Join(GUID* session, PlayerRecord* player, GroupInfo* group, HWND) override
    {
        ++state.joins;
        state.lastSession = *session;
        state.lastPlayer = *player;
        state.lastGroup = *group;
        if (state.joinResult == S_OK)
            player->id = state.assignedId;
        return state.joinResult;
    }

    FakeNetworkState& state;
};

class FakeNetworkFactory final : public IClassFactory {
public:
    // Shared by all objects this factory creates, so counts and sent frames add up across them.
    FakeNetworkState state;
    DWORD cookie = 0;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the owner decides the factory's lifetime: Release never deletes
    // it, so it must be revoked before it is destroyed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override
    {
        ++state.created;
        auto* n = new FakeNetwork(state);
        HRESULT hr = n->QueryInterface(iid, object);
        // Drops the creation reference. After a successful QueryInterface the caller's reference
        // remains; after a refused one this destroys the object.
        n->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    void Register() { CoRegisterClassObject(CLSID_SkivLANNetworkEx, this, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie); }
    void Revoke()
    {
        // A zero cookie means nothing is registered, so Revoke may be called without Register or
        // twice in a row.
        if (cookie)
            CoRevokeClassObject(cookie);
        cookie = 0;
    }
};

} // namespace testsupport
