// The COM face both classes share: reference counting, QueryInterface in the
// order of their interface map (own interface, ISupportErrorInfo, IMarshal
// through the aggregated free-threaded marshaler), and the methods of slots 3
// to 11 over the network core.
#pragma once

#include "skivnetwork/NetworkCore.h"

#include <platform/com.h>

// Gives a network class its COM identity and turns interface calls into calls on CNetworkCore. The
// constructor hands the class name and wait time to the core, keeps the IID that QueryInterface
// answers to, and aggregates a free-threaded marshaler with this object as its outer unknown. The
// four send methods meet in SendKind and differ in the kind and target id they pass; Open, Close
// and the two setters return the core's result unchanged.
template <class Interface>
class CSkivComObject : public ComRefCounted<Interface, ISupportErrorInfo>, public CNetworkCore {
public:
    CSkivComObject(const IID& iid, const char* className, DWORD closeWaitMs)
        : CNetworkCore(className, closeWaitMs), InterfaceId(iid)
    {
        // On failure marshaler stays null, and QueryInterface then answers E_NOINTERFACE for
        // IMarshal.
        CoCreateFreeThreadedMarshaler(static_cast<Interface*>(this), &marshaler);
    }

    ~CSkivComObject() override
    {
        // This is the marshaler's inner unknown, counted apart from this object, so releasing it
        // here does not touch the outer count.
        if (marshaler)
            marshaler->Release();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Both interface bases derive from IUnknown, so IUnknown must come from the same cast each
        // time: COM clients compare these pointers to tell whether two references mean one object.
        if (iid == IID_IUnknown || iid == InterfaceId)
            *object = static_cast<Interface*>(this);
        else if (iid == IID_ISupportErrorInfo)
            *object = static_cast<ISupportErrorInfo*>(this);
        else if (iid == IID_IMarshal && marshaler)
            return marshaler->QueryInterface(iid, object);
        else
            return E_NOINTERFACE;
        // Reached only by the two casts above; the marshaler's own QueryInterface has already
        // counted the reference it returned.
        this->AddRef();
        return S_OK;
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == InterfaceId ? S_OK : S_FALSE; }

    HRESULT Send(UINT idTo, UINT idFrom, UINT cmd, BYTE* pData, int nDataSize, LONG bGuaranteed) override
    {
        return SendKind(msgToPlayer, idTo, idFrom, cmd, pData, nDataSize, bGuaranteed);
    }

    HRESULT SendToGroup(UINT idGroup, UINT idFrom, UINT cmd, BYTE* data, int nDataSize, LONG bGuaranteed) override
    {
        return SendKind(msgToGroup, idGroup, idFrom, cmd, data, nDataSize, bGuaranteed);
    }

    HRESULT SendToAll(UINT idFrom, UINT cmd, BYTE* data, int nDataSize, LONG bGuaranteed) override
    {
        // The kind alone selects the receivers here, so the target id is passed as 0.
        return SendKind(msgToAll, 0, idFrom, cmd, data, nDataSize, bGuaranteed);
    }

    HRESULT SendToServer(UINT idFrom, UINT cmd, BYTE* pData, int nDataSize, LONG bGuaranteed) override
    {
        return SendKind(msgToServer, 0, idFrom, cmd, pData, nDataSize, bGuaranteed);
    }

    // Frames reach the caller only as posted window messages.
    HRESULT Receive(UINT, UINT, UINT*, BYTE*, int*) override { return S_OK; }

    HRESULT Open(IUnknown* pDirectPlay, GUID* pAppGUID, int protocolType, PlayerRecord* pPlayerInfo,
                 GroupInfo* pGameInfo, HWND hParentWnd) override
    {
        return OpenDirectPlay(pDirectPlay, pAppGUID, protocolType, pPlayerInfo, pGameInfo, hParentWnd);
    }

    HRESULT Close(int idGroup, int idPlayer) override { return CloseDirectPlay(idGroup, idPlayer); }

    HRESULT SetAddress(const char* strAddress) override { return SetAddressText(strAddress); }

    HRESULT SetVoiceChatHandler(VoiceChatHandler handler) override { return SetVoiceHandler(handler); }

private:
    const IID InterfaceId;
    IUnknown* marshaler = nullptr;
};
