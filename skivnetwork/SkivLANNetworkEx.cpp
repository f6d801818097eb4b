// SkivLANNetworkEx: DirectPlay sessions with LAN browsing and join by session
// identifier; the class the game creates.
#include "skivnetwork/SkivLANNetworkEx.h"

CSkivLANNetworkEx::CSkivLANNetworkEx() : CSkivComObject(IID_ISkivLANNetworkEx, "CSkivLANNetworkEx", 30000) {}

CSkivLANNetworkEx::~CSkivLANNetworkEx()
{
    // Released while open: the dispatch thread ends before the object comes apart.
    StopDispatch(closeWaitMs);
}

HRESULT CSkivLANNetworkEx::EnumSessions(GUID* pAppGUID, SessionNode** list)
{
    return EnumSessionList(pAppGUID, list);
}

HRESULT CSkivLANNetworkEx::RefreshSessions(GUID* pAppGUID, SessionNode** list)
{
    return RefreshSessionList(pAppGUID, list);
}

HRESULT CSkivLANNetworkEx::Join(GUID* pguidSession, PlayerRecord* pPlayerInfo, GroupInfo* pGameInfo, HWND hParentWnd)
{
    return JoinSession(pguidSession, pPlayerInfo, pGameInfo, hParentWnd);
}
