// The class behind CLSID_SkivLANNetworkEx.
#pragma once

#include "skivnetwork/ComObject.h"

// Overrides only session browsing and joining; being final, it must get every other interface slot
// from CSkivComObject, or it could not be instantiated.
class CSkivLANNetworkEx final : public CSkivComObject<ISkivLANNetworkEx> {
public:
    CSkivLANNetworkEx();
    ~CSkivLANNetworkEx() override;
    HRESULT EnumSessions(GUID* pAppGUID, SessionNode** list) override;
    HRESULT RefreshSessions(GUID* pAppGUID, SessionNode** list) override;
    HRESULT Join(GUID* pguidSession, PlayerRecord* pPlayerInfo, GroupInfo* pGameInfo, HWND hParentWnd) override;
};
