/*
 * Carries a game between two sides over one of two transports: a CLocalEndpoint for dpLOCAL, the
 * network library's COM interface for the other kinds. SelectProtocol stores the kind that the
 * later calls branch on, and for dpLOCAL ApplyProtocol must then build the endpoint before Create
 * or Join. Incoming messages from both transports meet in one queue, which OnFrame dispatches only
 * while bConnected is set. Each message first changes the session's own state and then goes to the
 * listeners, so a listener sees the state after the message. Outgoing messages are encoded once,
 * in the same form for either transport.
 */
#include "game/NetworkSession.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/Application.h"
#include "game/ChatWindow.h"
#include "game/HudManager.h"
#include "game/HudText.h"
#include "game/NetworkRegistration.h"
#include "game/StringTable.h"

#include <platform/window.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

HWND CNetworkSession::hMainWindow = nullptr;
UINT CNetworkSession::uNetMessage = 0;
CNetworkSession::ShowErrorFn CNetworkSession::pfnShowError = nullptr;

namespace {

// The game-start handling runs once between two disconnects of any session.
bool g_gameStartHandled = false;

constexpr HRESULT DPERR_NOSESSIONS = MakeHResult(0x887700DC);

const char kTextOpponent[] = "Opponent";
const char kTextGameServerNotFound[] = "Game Server Not Found";
const char kTextAddressNotFound[] = "Address Not Found";
const char kTextNoIpx[] = "Probably you have not IPX installed on your computer.";
const char kTextCantStartNetwork[] = "Can't start network.";
const char kTextOpponentLeft[] = "Your opponent left game";

// Takes the pointer by reference so that it is null afterwards: the same field can be freed again,
// and later null tests, such as the one in ApplyProtocol, see that the text is gone.
void FreeText(char*& text)
{
    delete[] text;
    text = nullptr;
}

} // namespace

// Asks for the interface before any connection kind is chosen. A failure here is not final,
// because Create, Join and EnumSessions try again while pNetwork is null.
CNetworkSession::CNetworkSession()
{
    ObtainNetworkInterface();
    Device.FrameList.Add(this, Monitor::kPriorityHigh);
    char host[256] = {};
    // The size passed leaves out the last byte, which the initialiser zeroed, so the name ends in
    // a NUL even if it was cut without one.
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    CopyRecordText(szLocalName, sizeof szLocalName, host);
    // Keeps the first character and lower-cases the ASCII letters after it: "GAMEPC" becomes
    // "Gamepc". An empty name starts the loop on its own NUL and ends it at once.
    for (char* p = szLocalName + (szLocalName[0] ? 1 : 0); *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}

CNetworkSession::~CNetworkSession()
{
    Device.FrameList.Remove(this);
    Disconnect();
    // A dpLOCAL session still holds the interface its construction obtained.
    if (pNetwork)
        ReleaseNetwork();
}

void CNetworkSession::ShowError(const char* text) const
{
    if (pfnShowError)
        pfnShowError(text);
}

// Needs a non-null pNetwork. CoUninitialize balances the CoInitialize of the
// ObtainNetworkInterface call that produced the pointer, and it comes after Release because the
// interface must not be used once COM is shut down.
void CNetworkSession::ReleaseNetwork()
{
    pNetwork->Release();
    pNetwork = nullptr;
    CoUninitialize();
}

// Equal strings give the same id for the whole Windows session, so repeating this after each
// successful Open or Join does not change the value.
void CNetworkSession::RegisterNetMessage()
{
    uNetMessage = RegisterWindowMessage(kNetWindowMessageName);
}

// Tries to create the object up to three times: as registered now, after the library's own
// registration, and after writing the registry keys by hand. On success COM stays initialised and
// ReleaseNetwork has to undo that; when all attempts fail, COM is closed here and pNetwork is
// null.
bool CNetworkSession::ObtainNetworkInterface()
{
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        CoUninitialize();
        char text[96];
        std::snprintf(text, sizeof text, "Can't initialize the COM library.\nError code %X", static_cast<unsigned>(hr));
        ShowError(text);
        return false;
    }
    auto create = [this] {
        return CoCreateInstance(CLSID_SkivLANNetworkEx, nullptr, kNetworkClassContext, IID_ISkivLANNetworkEx,
                                reinterpret_cast<void**>(&pNetwork));
    };
    hr = create();
    if (FAILED(hr)) {
        char folder[kSharedFolderSize];
        GetSharedFolder(folder);
        // A separate buffer, because CallDllRegisterServer lower-cases the path in place while the
        // folder is still needed unchanged for the manual registration. The size of the file name
        // array includes its NUL, so the longest folder still fits.
        char path[kSharedFolderSize + sizeof kNetworkLibraryFile];
        std::snprintf(path, sizeof path, "%s%s", folder, kNetworkLibraryFile);
        // The result is not looked at: the next creation attempt shows whether the registration
        // helped.
        CallDllRegisterServer(path);
        hr = create();
        if (FAILED(hr)) {
            RegisterServerManually(folder);
            hr = create();
        }
    }
    if (FAILED(hr) || !pNetwork) {
        pNetwork = nullptr;
        CoUninitialize();
        LogPrintf("Network interface is not registered.\nError code %X", static_cast<unsigned>(hr));
        ShowError("Network interface is not registered");
        return false;
    }
    return true;
}

// The kind is stored and the old texts are freed even when the kind is refused. Only dpLOCAL gets
// an address text here; the network kinds choose a protocol number instead, 0 for kinds 0, 6 and
// 7, and 4 for kind 5.
bool CNetworkSession::SelectProtocol(int kind)
{
    FreeText(psProtocolName);
    FreeText(psAddress);
    iConnectionKind = kind;
    switch (kind) {
    case 0:
    case 6:
    case 7:
        iProtocolType = 0;
        return true;
    case dpLOCAL:
        psProtocolName = CopyText("Local Protocol");
        psAddress = CopyText("Local");
        return true;
    case 5:
        iProtocolType = 4;
        return true;
    default:
        return false;
    }
}

// The old endpoint goes first, so a false result leaves none at all. SelectProtocol leaves an
// address only for dpLOCAL, so this returns false after a network kind was chosen.
bool CNetworkSession::ApplyProtocol()
{
    delete pEndpoint;
    pEndpoint = nullptr;
    LogLine("Apply protocol");
    if (!psAddress)
        return false;
    pEndpoint = new CLocalEndpoint;
    return true;
}

// The two specific results are tested before the protocol, so a missing session under protocol 1
// still reads as a server not found, and the IPX text is left for its remaining failures.
const char* CNetworkSession::FailureText(HRESULT result, int protocolType)
{
    if (result == S_OK)
        return nullptr; // the join by address that had no address: no message
    if (result == E_INVALIDARG)
        return kTextAddressNotFound;
    if (result == DPERR_NOSESSIONS)
        return kTextGameServerNotFound;
    if (protocolType == 1)
        return kTextNoIpx;
    return kTextCantStartNetwork;
}

// For dpLOCAL the creator is the host at once. On the library's connections only bCreator is set
// here, and who hosts is drawn later, when skivGameStart arrives.
bool CNetworkSession::Create(char* name)
{
    DropQueuedMessages();
    // At exactly 15 characters this writes a NUL over the NUL already there; from 16 on it cuts.
    // The buffer must therefore be writable.
    if (std::strlen(name) >= 15)
        name[15] = '\0';
    if (iConnectionKind == dpLOCAL) {
        if (!pEndpoint)
            return false;
        pEndpoint->Host(name);
        bHost = true;
    } else if (iConnectionKind == 5) {
        bHost = true;
        return false;
    } else {
        if (!pNetwork)
            ObtainNetworkInterface();
        if (!pNetwork) {
            ShowError(kTextCantStartNetwork);
            return false;
        }
        // A creator has no address to call. OpenNetwork accepts the empty one only because the
        // player record is of the kPlayerServer kind.
        szTypedAddress[0] = '\0';
        bCreator = true;
        PlayerRecord player = MakePlayerRecord(kPlayerServer, name, kNoPasswordText);
        GroupInfo group = MakeGroupInfo(name, "");
        HRESULT hr = S_OK;
        // When the library's Open fails, OpenNetwork has already released the interface, so the
        // next attempt obtains a new one.
        if (!OpenNetwork(iProtocolType, &player, &group, &hr)) {
            if (const char* text = FailureText(hr, iProtocolType))
                ShowError(text);
            return false;
        }
    }
    bOpponentGone = false;
    bConnected = true;
    // Only the program's own session may move the application's state; any other session connects
    // without touching it.
    if (this == pGlobalSession && pApplication)
        pApplication->SetState(gsWaitNet);
    ReplaceChatWindow();
    return true;
}

// On a network kind a null address joins the listed session by its identifier, and any other
// address is opened directly. An empty address makes OpenNetwork fail with hr still S_OK, for
// which FailureText gives no message.
bool CNetworkSession::Join(const char* name, GUID session, const char* address)
{
    DropQueuedMessages();
    if (iConnectionKind == dpLOCAL) {
        // The identifier may come from a list older than the endpoint it names.
        CLocalEndpoint* host = EndpointFromSessionId(session);
        if (!pEndpoint || !host || host == pEndpoint)
            return false;
        pEndpoint->Connect(name, host);
        FreeText(psPeerName);
        psPeerName = CopyText(pEndpoint->GetPeerName());
        // Has to be set before the LP_Join below, because SendMessage drops its message while
        // bConnected is false.
        bConnected = true;
        // The host answers LP_Join in its OnFrame by reading the peer name and queuing its own
        // MSG_CONNECTED. This side queues one for itself, so the listeners of both sides hear of
        // the connection.
        SendMessage(new GameMessage(LP_Join));
        QueueNetMessage(new GameMessage(MSG_CONNECTED));
    } else {
        if (!pNetwork)
            ObtainNetworkInterface();
        if (!pNetwork) {
            ShowError(kTextCantStartNetwork);
            return false;
        }
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        CopyRecordText(szTypedAddress, sizeof szTypedAddress, address);
        bCreator = false;
        PlayerRecord player = MakePlayerRecord(kPlayerCompetitor, name, kNoPasswordText);
        GroupInfo group = MakeGroupInfo(name, szTypedAddress);
        HRESULT hr = S_OK;
        bool ok;
        if (address) {
            ok = OpenNetwork(iProtocolType, &player, &group, &hr);
        } else {
            // This path does not pass through OpenNetwork, so the ids and the window message are
            // taken here. A failed Join also keeps the interface, where a failed Open releases it.
            hr = pNetwork->Join(&session, &player, &group, hMainWindow);
            ok = hr == S_OK;
            if (ok) {
                idPlayer = player.id;
                idGroup = player.group;
                RegisterNetMessage();
            }
        }
        if (!ok) {
            if (const char* text = FailureText(hr, iProtocolType))
                ShowError(text);
            return false;
        }
        bOpponentGone = false;
        bConnected = true;
        // A joiner starts as the guest; MSG_HOST from the creator may still make it the host.
        bHost = false;
        LogLine("Host false");
        ReplaceChatWindow();
    }
    LogPrintf("Remote player name \"%s\"", psPeerName ? psPeerName : "(null)");
    return true;
}

// Fails in two ways. Without an address (for a player who is not the server) or without an
// interface, *result stays untouched; after a failed Open it holds the library's code, and
// pNetwork is null because the interface was released.
bool CNetworkSession::OpenNetwork(int protocolType, PlayerRecord* player, GroupInfo* group, HRESULT* result)
{
    if (player->kind != kPlayerServer && group->address[0] == '\0')
        return false;
    if (!pNetwork)
        return false;
    pNetwork->SetAddress(group->address);
    GUID app = kNetworkAppGuid;
    HRESULT hr = pNetwork->Open(nullptr, &app, protocolType, player, group, hMainWindow);
    if (hr == S_OK) {
        idPlayer = player->id;
        idGroup = player->group;
        RegisterNetMessage();
        return true;
    }
    *result = hr;
    pNetwork->Close(static_cast<int>(player->group), static_cast<int>(player->id));
    ReleaseNetwork();
    return false;
}

bool CNetworkSession::EnumSessions(SessionNode** head)
{
    if (!pNetwork)
        ObtainNetworkInterface();
    if (!pNetwork) {
        ShowError(kTextCantStartNetwork);
        return false;
    }
    GUID app = kNetworkAppGuid;
    return pNetwork->EnumSessions(&app, head) == S_OK;
}

// Unlike EnumSessions this does not try to obtain a missing interface, so repeated refreshes
// neither run the registration steps nor show an error.
HRESULT CNetworkSession::RefreshSessions(SessionNode** head)
{
    if (!pNetwork)
        return E_FAIL;
    GUID app = kNetworkAppGuid;
    return pNetwork->RefreshSessions(&app, head);
}

// With a null head the returned pointer is the only one to the new list, so the caller has to free
// it. Otherwise *head keeps the list and the next call deletes it, so no node may be held across
// calls.
LocalSessionNode* CNetworkSession::GetSessionList(LocalSessionNode** head)
{
    if (iConnectionKind != dpLOCAL)
        return nullptr;
    if (head) {
        delete *head;
        *head = nullptr;
    }
    LocalSessionNode* list = BuildLocalSessionList();
    if (head)
        *head = list;
    return list;
}

void* CNetworkSession::GetSessionList(SessionNode** head)
{
    if (iConnectionKind != dpLOCAL)
        RefreshSessions(head);
    return nullptr;
}

// Can be repeated, since each pointer is null once freed. It also runs from inside a dispatch
// pass, which is why it leaves the queue alone. Clearing g_gameStartHandled lets the next
// skivGameStart be handled.
void CNetworkSession::Disconnect()
{
    g_gameStartHandled = false;
    if (iConnectionKind == dpLOCAL) {
        // Only the joining side announces that it leaves, and it must do so before the endpoint is
        // deleted and bConnected cleared, since SendMessage needs both.
        if (bConnected && !bHost)
            SendMessage(new GameMessage(LP_Disconnect));
        delete pEndpoint;
        pEndpoint = nullptr;
    } else if (pNetwork) {
        pNetwork->Close(static_cast<int>(idGroup), static_cast<int>(idPlayer));
        ReleaseNetwork();
    }
    bConnected = false;
    FreeText(psAddress);
    FreeText(psProtocolName);
    FreeText(psPeerName);
    // The application's chat and opponent belong to the program's own session;
    // the computer's session leaving must not take them.
    if (this == pGlobalSession && pApplication) {
        DeleteChatWindow();
        pApplication->bOpponentReady = false;
        if (pHud)
            ShowPeerName(LoadResString(20));
    }
}

void CNetworkSession::ShowPeerName(const char* name)
{
    if (!name)
        name = "";
    if (pHud)
        pHud->menu_party_name->SetText(name, CHudText::kDefaultSize, 0xFFFFFFFF, true);
    std::snprintf(szOpponentName, sizeof szOpponentName, "%s", name);
}

void CNetworkSession::OnFrame()
{
    if (!bConnected)
        return;
    if (iConnectionKind == dpLOCAL) {
        std::uint8_t buffer[kGameMessageWords];
        std::size_t got = 0;
        while (pEndpoint && pEndpoint->Receive(buffer, sizeof buffer, &got)) {
            // A packet under four bytes holds no complete code, so 0 is used instead of whatever
            // the buffer held before.
            int code = got >= 4 ? static_cast<std::int32_t>(GetU32(buffer)) : 0;
            // The host uses up LP_Join and LP_Disconnect here, without queuing them; its listeners
            // learn of a join from MSG_CONNECTED.
            if (bHost && code == LP_Join) {
                FreeText(psPeerName);
                psPeerName = CopyText(pEndpoint->GetPeerName());
                QueueNetMessage(new GameMessage(MSG_CONNECTED));
            } else if (bHost && code == LP_Disconnect) {
                // Deletes the endpoint this loop reads from, hence the break. The dispatch below
                // still delivers what was queued before.
                Disconnect();
                break;
            } else {
                GameMessageError error;
                if (GameMessage* m = DecodeGameMessage(buffer, got, &error))
                    QueueNetMessage(m);
                else
                    LogPrintf("Loopback message refused: %s", GameMessageErrorText(error));
            }
        }
    }
    DispatchNetMessages();
}

void CNetworkSession::QueueNetMessage(GameMessage* message)
{
    LogNetMessage("PUT", message);
    incoming.Append(message);
}

void CNetworkSession::SendMessage(GameMessage* message)
{
    // Owns the message before the first return, so one that cannot be sent is freed too.
    std::unique_ptr<GameMessage> owned(message);
    if (!bConnected)
        return;
    LogNetMessage("SEND", message);
    // Stamped before the encoding, because the sender's id has to be in the bytes that go out.
    message->from = static_cast<std::int32_t>(idPlayer);
    message->reserved = 0;
    std::vector<std::uint8_t> wire = EncodeGameMessage(*message);
    if (iConnectionKind == dpLOCAL) {
        if (pEndpoint)
            pEndpoint->Send(wire.data(), wire.size());
    } else if (pNetwork) {
        pNetwork->SendToGroup(idGroup, idPlayer, static_cast<UINT>(message->code), wire.data(),
                              static_cast<int>(wire.size()), 1);
    }
}

// Runs only within a dispatch pass, so m stays alive even when a case here disconnects or queues
// more messages: the queue is emptied after the pass.
void CNetworkSession::HandleOwnMessage(GameMessage* m)
{
    switch (m->code) {
    case skivGameStart:
        LogLine("skivMessageStart received");
        // A repeated start message stops here; otherwise the host would be drawn again in the
        // middle of a game.
        if (g_gameStartHandled)
            break;
        g_gameStartHandled = true;
        LogLine("skivMessageStart handled");
        QueueNetMessage(new GameMessage(MSG_CONNECTED));
        SendMessage(new GameMessage(MSG_NAME, szLocalName));
        if (bCreator) {
            // The creator draws one bit: 1 keeps the host's part, 0 gives it to the opponent
            // through MSG_HOST. Only one side draws, so the two cannot disagree.
            bHost = (Rand() & 1) != 0;
            if (!bHost) {
                SendMessage(new GameMessage(MSG_HOST));
                LogLine("MSG_HOST sent");
            }
        }
        break;
    case skivGameStop:
        // Lets only the first skivGameStop of a connection through, so the text is shown once.
        // Create and a network Join clear the flag.
        if (!bOpponentGone) {
            bOpponentGone = true;
            // Queued for this session, not sent. It is handled later in the same pass, after the
            // listeners have heard skivGameStop, and that is when Disconnect runs.
            QueueNetMessage(new GameMessage(MSG_DISCONNECT));
            ShowError(kTextOpponentLeft);
        }
        break;
    case MSG_NAME:
        FreeText(psPeerName);
        psPeerName = CopyText(m->text ? m->text : kTextOpponent);
        // The computer's own session hears this side's name: not an opponent's.
        if (this == pGlobalSession)
            ShowPeerName(psPeerName);
        break;
    case MSG_HOST:
        bHost = true;
        LogLine("MSG_HOST received");
        break;
    case MSG_DISCONNECT:
        Disconnect();
        break;
    default:
        break;
    }
}

// What is left of an earlier connection belongs to no game: late frames of
// the last network game must not reach the next one.
void CNetworkSession::DropQueuedMessages()
{
    // Deleting during a pass would free the message being handled. With five messages queued,
    // iSkipBefore becomes 5: the rest of the five are passed over, and one queued afterwards, at
    // index 5, is delivered.
    if (bDispatching)
        iSkipBefore = incoming.count;
    else
        incoming.Clear();
}

void CNetworkSession::DispatchNetMessages()
{
    // A call from within a listener returns at once. A nested pass would deliver messages a second
    // time and clear the queue under the outer one.
    if (bDispatching)
        return;
    bDispatching = true;
    iSkipBefore = 0;
    // Messages queued during the pass are dispatched in the same pass, so the
    // count is read afresh; the array may move, the messages do not.
    for (int i = 0; i < incoming.count; ++i) {
        if (i < iSkipBefore)
            continue;
        GameMessage* m = incoming[i];
        // The session's own handling runs once per message, however many
        // listeners there are.
        bool handled = false;
        listeners.ProcessWith([&](CNetListener* listener) {
            LogNetMessage("RECEIVE", m);
            if (!handled) {
                handled = true;
                HandleOwnMessage(m);
                // The handling may have taken this listener away (the
                // application's chat window goes on a disconnect).
                if (!listeners.Contains(listener))
                    return;
            }
            listener->OnNetMessage(m->code, m->a, m->b);
        });
        // Without listeners the lambda above has not run, and the session's state must still
        // follow the message.
        if (!handled)
            HandleOwnMessage(m);
    }
    incoming.Clear();
    bDispatching = false;
}

// Returns -1 when there is no block or it cannot be locked, and 0 otherwise, even for a refused
// frame. The message is only queued here; listeners get it at the next dispatch.
int CNetworkSession::OnNetworkMessage(UINT command, HGLOBAL block)
{
    if (!block)
        return -1;
    const void* bytes = GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return -1;
    }
    NetHeader header;
    const char* error = nullptr;
    GameMessage* m = GameMessageFromFrame(static_cast<const std::uint8_t*>(bytes), GlobalSize(block), &header, &error);
    GlobalUnlock(block);
    GlobalFree(block);
    if (!m) {
        // Checked instead of caught: the frame is dropped, the log says why.
        LogPrintf("OnNetworkMessage() frame %u refused: %s", command, error);
        return 0;
    }
    QueueNetMessage(m);
    return 0;
}

void CNetworkSession::LogNetMessage(const char* direction, const GameMessage* message) const
{
    char line[128];
    FormatNetLogLine(line, sizeof line, bHost, direction, message->code);
    LogLine(line);
}
