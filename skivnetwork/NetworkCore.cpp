/*
 * Runs a DirectPlay session for a game: it finds, hosts or joins one, logs the local player in and
 * turns incoming messages into frames for a window. Opening goes through OpenDirectPlay and
 * OpenSession, or through EnumSessionList and JoinSession; both ways then create the local player
 * and start the dispatch thread, and a joining player sends its login last. That thread drains the
 * receive queue and hands messages to SystemMessage or ApplicationFrame, where a router keeps its
 * player and group tables and forwards frames, while other roles post to the window. The thread
 * shares directPlay, the events and the tables with the object, so StopDispatch comes before these
 * are torn down.
 */
#include "skivnetwork/NetworkCore.h"

#include "skivnetwork/FramePost.h"

#include <platform/system.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kSessionFlags = DPSESSION_CLIENTSERVER | DPSESSION_DIRECTPLAYPROTOCOL | DPSESSION_KEEPALIVE;
// With DPSEND_ASYNC a queued send may answer DPERR_PENDING, which is a failure code by its sign,
// so a caller of SendFrame must not read a failed HRESULT as a lost frame.
constexpr DWORD kGuaranteed = DPSEND_GUARANTEED | DPSEND_ASYNC;
// Bounds the nodes held over all lists together, not per list; at the limit AppendSession ends the
// enumeration.
constexpr std::size_t kMaxOwnedNodes = 4096;

const char kRefusedFull[] = "Sorry, we have all competitors already.\nTry other group please.";
const char kRefusedNotStarted[] = "This session not started yet.\nRepeat your attempt some later.";

IDirectPlayLobby3A* CreateLobby()
{
    void* lobby = nullptr;
    if (FAILED(DirectPlayCreateInstance(CLSID_DirectPlayLobby, IID_IDirectPlayLobby3A, &lobby)))
        return nullptr;
    return static_cast<IDirectPlayLobby3A*>(lobby);
}

// A compound address {TCP/IP, INet text} for InitializeConnection.
std::vector<BYTE> TcpAddress(const char* inet)
{
    // An empty result stands for failure, and callers test for that.
    std::vector<BYTE> out;
    IDirectPlayLobby3A* lobby = CreateLobby();
    if (!lobby)
        return out;
    // The text element counts its NUL, hence the + 1.
    DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), &DPSPGUID_TCPIP},
                                     {DPAID_INet, static_cast<DWORD>(std::strlen(inet) + 1), inet}};
    DWORD size = 0;
    // The first call passes no buffer and only learns the size, so DPERR_BUFFERTOOSMALL is the
    // expected answer here.
    if (lobby->CreateCompoundAddress(e, 2, nullptr, &size) == DPERR_BUFFERTOOSMALL) {
        out.resize(size);
        if (FAILED(lobby->CreateCompoundAddress(e, 2, out.data(), &size)))
            out.clear();
    }
    lobby->Release();
    return out;
}

struct ConnectionChoice {
    GUID wanted;
    std::vector<BYTE> connection;
};

BOOL PickConnection(const GUID* sp, void* connection, DWORD size, const DPNAME*, DWORD, void* context)
{
    auto* choice = static_cast<ConnectionChoice*>(context);
    // The first connection of the wanted provider wins: its bytes are copied out, since the buffer
    // belongs to the enumeration, and FALSE ends the search.
    if (sp && *sp == choice->wanted && connection) {
        const BYTE* b = static_cast<const BYTE*>(connection);
        choice->connection.assign(b, b + size);
        return FALSE;
    }
    return TRUE;
}

// The context is the same descriptor that OpenSession passed as the search filter, so the first
// session found overwrites the query and is then ready for Open. On a timeout the descriptor stays
// as the caller filled it.
BOOL FirstSession(const DPSESSIONDESC2* session, DWORD*, DWORD flags, void* context)
{
    if (flags & DPESC_TIMEDOUT)
        return FALSE;
    auto* desc = static_cast<DPSESSIONDESC2*>(context);
    // The found session's name belongs to the enumeration. Keeping the caller's own pointer lets
    // OpenSession free exactly what it allocated.
    DPTEXT name = desc->lpszSessionNameA;
    *desc = *session;
    desc->lpszSessionNameA = name;
    return FALSE;
}

struct AddressText {
    std::string text;
};

BOOL CollectInet(REFGUID type, DWORD size, const void* data, void* context)
{
    if (type == DPAID_INet && size) {
        auto* out = static_cast<AddressText*>(context);
        // The chunk need not end in a NUL, so its size bounds the read. Each address is followed
        // by a space, the last one too: two addresses A and B give "A B ".
        out->text.append(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
        out->text += ' ';
    }
    return TRUE;
}

// The competitor's record as the spectator data packs it: four words, then
// the name and the text each with its NUL; zeros fill the rest of the entry.
void PackRecord(const PlayerRecord& r, std::vector<std::uint8_t>& out)
{
    // Name and text are cut to leave room for their NULs, and the zeroed entry supplies those
    // NULs. With the name "Bob" the letters take offsets 16 to 18, the NUL is at 19 and the text
    // begins at 20.
    std::uint8_t entry[sizeof(PlayerRecord)] = {};
    PutU32(entry, r.id);
    PutU32(entry + 4, r.secondId);
    PutU32(entry + 8, r.group);
    PutU32(entry + 12, r.kind);
    std::size_t at = 16;
    std::size_t name = strnlen(r.name, sizeof r.name - 1);
    std::memcpy(entry + at, r.name, name);
    at += name + 1;
    std::size_t text = strnlen(r.text, sizeof r.text - 1);
    std::memcpy(entry + at, r.text, text);
    std::uint8_t length[4];
    // The prefix gives the full fixed entry size, not the part in use, so a reader can step from
    // record to record by it.
    PutU32(length, sizeof entry);
    out.insert(out.end(), length, length + 4);
    out.insert(out.end(), entry, entry + sizeof entry);
}

}  // namespace

// Enumeration callback that copies one session into a node and hangs it on the caller's list. The
// object keeps each node in ownedNodes, which is how FreeNodes and the destructor know what they
// may delete.
BOOL AppendSession(const DPSESSIONDESC2* session, DWORD*, DWORD flags, void* context)
{
    if (flags & DPESC_TIMEDOUT)
        return FALSE;
    auto* call = static_cast<std::pair<CNetworkCore*, SessionNode**>*>(context);
    CNetworkCore* self = call->first;
    // A dwMaxPlayers of 0 means no limit. A session with 2 of 2 players is left out, but the
    // enumeration goes on.
    if (session->dwMaxPlayers && session->dwCurrentPlayers >= session->dwMaxPlayers)
        return TRUE;
    if (self->ownedNodes.size() >= kMaxOwnedNodes)
        return FALSE;
    auto* node = new SessionNode{};
    node->guidInstance = session->guidInstance;
    // The name is copied because the descriptor's strings belong to DirectPlay and are not kept
    // past the callback.
    CopyRecordText(node->name, sizeof node->name, DPTextGet(session->lpszSessionNameA));
    node->next = nullptr;
    self->ownedNodes.insert(node);
    // Append at the tail of a list this object built; any other list is not
    // ours to walk, so a fresh one starts.
    SessionNode** link = call->second;
    while (*link && self->ownedNodes.count(*link))
        link = &(*link)->next;
    // The walk stopped on a node from elsewhere, so the caller's head is replaced by the new node;
    // the foreign nodes are neither followed nor freed.
    if (*link)
        link = call->second;
    *link = node;
    return TRUE;
}

CNetworkCore::CNetworkCore(const char* className_, DWORD closeWaitMs_)
    : className(className_), closeWaitMs(closeWaitMs_)
{
    // Balanced by ModuleUnlock, the last statement of the destructor.
    ModuleLock();
}

CNetworkCore::~CNetworkCore()
{
    // The dispatch thread uses directPlay and receiveEvent, so it is told to stop, and waited for
    // up to closeWaitMs, before they go.
    StopDispatch(closeWaitMs);
    if (directPlay)
        directPlay->Release();
    if (receiveEvent)
        CloseHandle(receiveEvent);
    // Nodes still on a caller's list are deleted here, so no such list may be used after the
    // object is gone.
    for (SessionNode* node : ownedNodes)
        delete node;
    ModuleUnlock();
}

void CNetworkCore::Debug(const char* format, ...)
{
    char line[600];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 599 characters and its NUL.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugString(line);
}

void CNetworkCore::PostBytes(const std::uint8_t* frame, std::size_t size)
{
    // A fault while building or posting is the library's own: the caller
    // sees the post as done.
    try {
        PostFrameBytes(window, NetWindowMessage(), frame, size);
    } catch (...) {
    }
}

void CNetworkCore::Post(const NetMessage& frame)
{
    if (!window)
        return;
    try {
        PostFrame(window, NetWindowMessage(), frame);
    } catch (...) {
    }
}

void CNetworkCore::PostLocal(std::uint32_t cmd, std::uint8_t kind)
{
    // The frame carries no payload and names 0 as sender and the local player as addressee.
    Post(NetMessage(cmd, kind, 0, playerId, nullptr, 0));
}

void CNetworkCore::PostLog(const char* format, ...)
{
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The payload includes the NUL, so the window can read it as a C string; it is at most 600
    // bytes.
    Post(NetMessage(skivLogText, msgToServer, 0, playerId, text, static_cast<std::uint32_t>(std::strlen(text) + 1)));
}

// The sends of this class meet here. The transport target is separate from the addressee inside
// the frame, which lets a router pass a frame on with its idFrom and idTo untouched. Before
// StartDispatch or after StopDispatch it refuses with DPERR_NOCONNECTION.
HRESULT CNetworkCore::SendFrame(const NetMessage& frame, DPID to, DWORD flags)
{
    if (!directPlay || !sessionOpen)
        return DPERR_NOCONNECTION;
    std::vector<std::uint8_t> bytes(frame.TotalSize());
    frame.Serialise(bytes.data());
    return directPlay->SendEx(playerId, to, flags, bytes.data(), static_cast<DWORD>(bytes.size()), 0, 0, nullptr,
                              nullptr);
}

HRESULT CNetworkCore::SendKind(std::uint8_t kind, UINT idTo, UINT idFrom, UINT cmd, const BYTE* data, int size,
                               LONG guaranteed)
{
    // The sign is checked before the cast, so a negative size is refused in its own right and not
    // as a huge unsigned one.
    if (size < 0 || static_cast<std::uint32_t>(size) > kNetMaxPayload)
        return E_INVALIDARG;
    NetMessage frame(cmd, kind, idFrom, idTo, data, static_cast<std::uint32_t>(size));
    // Target 0 is DPID_ALLPLAYERS; idTo inside the frame says whom it is meant for.
    return SendFrame(frame, 0, guaranteed ? kGuaranteed : DPSEND_ASYNC);
}

HRESULT CNetworkCore::SendTo(DPID to, UINT cmd, const void* data, std::uint32_t size)
{
    NetMessage frame(cmd, msgToPlayer, playerId, to, data, size);
    return SendFrame(frame, to, kGuaranteed);
}

// The text counts only for an OpenDirectPlay with protocol type 0, and EnumSessionList clears it.
HRESULT CNetworkCore::SetAddressText(const char* text)
{
    CopyRecordText(address, sizeof address, text);
    return S_OK;
}

HRESULT CNetworkCore::SetVoiceHandler(VoiceChatHandler handler)
{
    // The handler is called from ApplicationFrame on the dispatch thread, not on the thread that
    // sets it here.
    voiceHandler = handler;
    return S_OK;
}

HRESULT CNetworkCore::OpenDirectPlay(IUnknown* given, GUID* application, int protocolType, PlayerRecord* player,
                                     GroupInfo* game, HWND window_)
{
    if (!application || !player || !game)
        return E_POINTER;
    if (IsOpen())
        return DPERR_ALREADYINITIALIZED;
    window = window_;
    // An object can be left from browsing or from an open that failed; it is released so that the
    // new one starts clean of the old connection.
    if (directPlay) {
        directPlay->Release();
        directPlay = nullptr;
        browsing = false;
    }
    if (given) {
        // Taken with a reference of its own, which Close gives back.
        void* dp = nullptr;
        HRESULT hr = given->QueryInterface(IID_IDirectPlay4A, &dp);
        if (FAILED(hr))
            return hr;
        directPlay = static_cast<IDirectPlay4A*>(dp);
    } else {
        void* dp = nullptr;
        HRESULT hr = DirectPlayCreateInstance(CLSID_DirectPlay, IID_IDirectPlay4A, &dp);
        if (FAILED(hr))
            return hr;
        directPlay = static_cast<IDirectPlay4A*>(dp);
        // Type 0 with an address set connects straight to that address, without enumerating
        // providers.
        if (protocolType == 0 && address[0]) {
            std::vector<BYTE> a = TcpAddress(address);
            if (!a.empty())
                directPlay->InitializeConnection(a.data(), 0);
        } else {
            // Type 1 selects IPX and the rest TCP/IP, which includes type 0 when no address was
            // set.
            ConnectionChoice choice{protocolType == 1 ? DPSPGUID_IPX : DPSPGUID_TCPIP, {}};
            HRESULT enumResult = directPlay->EnumConnections(application, PickConnection, &choice, DPCONNECTION_DIRECTPLAY);
            if (FAILED(enumResult))
                return enumResult;
            if (!choice.connection.empty())
                directPlay->InitializeConnection(choice.connection.data(), 0);
        }
    }
    appGuid = *application;
    return OpenSession(player, game);
}

HRESULT CNetworkCore::OpenSession(PlayerRecord* player, GroupInfo* game)
{
    // The role is noted before the record is changed: a router goes to the transport as
    // kPlayerServer, and from then on only the router flag tells it from a host. The caller's
    // record keeps the changed kind.
    router = player->kind == kPlayerRouter;
    host = player->kind == kPlayerServer;
    if (router)
        player->kind = kPlayerServer;
    DPSESSIONDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = kSessionFlags;
    desc.guidApplication = appGuid;
    // The original role is passed on purpose, since player->kind no longer shows a router and the
    // limit depends on the role.
    desc.dwMaxPlayers = SessionMaxPlayers(router ? kPlayerRouter : player->kind);
    // Termination is forced because the name is read as a C string next.
    game->name[sizeof game->name - 1] = '\0';
    desc.lpszSessionNameA = DPTextMake(game->name);
    DWORD flags;
    if (host || router) {
        flags = DPOPEN_RETURNSTATUS | DPOPEN_CREATE;
    } else {
        // The descriptor serves as filter and result at once. Without DPENUMSESSIONS_ASYNC the
        // call blocks, with a timeout of 30 seconds.
        HRESULT hr = directPlay->EnumSessions(&desc, 30000, FirstSession, &desc, DPENUMSESSIONS_AVAILABLE);
        if (FAILED(hr)) {
            DPTextFree(desc.lpszSessionNameA);
            return hr;
        }
        flags = DPOPEN_RETURNSTATUS | DPOPEN_JOIN;
    }
    HRESULT hr;
    // With DPOPEN_RETURNSTATUS, Open answers DPERR_CONNECTING while the connection is still being
    // made and has to be called again until it gives another result.
    while ((hr = directPlay->Open(&desc, flags)) == DPERR_CONNECTING) {
    }
    // Freed before the result is tested, so success and failure both release it.
    DPTextFree(desc.lpszSessionNameA);
    if (FAILED(hr))
        return hr;
    hr = CreateLocalPlayer(player);
    if (FAILED(hr))
        return hr;

    std::memset(game->address, 0, sizeof game->address);
    DWORD size = 64;
    std::vector<BYTE> a(size);
    hr = directPlay->GetPlayerAddress(playerId, a.data(), &size);
    // The failed call has put the needed length in size, so the second try fits.
    if (hr == DPERR_BUFFERTOOSMALL) {
        a.resize(size);
        hr = directPlay->GetPlayerAddress(playerId, a.data(), &size);
    }
    // The address is only information for the caller: if it cannot be read, game->address stays
    // empty and the open goes on.
    if (SUCCEEDED(hr)) {
        if (IDirectPlayLobby3A* lobby = CreateLobby()) {
            AddressText text;
            lobby->EnumAddress(CollectInet, a.data(), size, &text);
            lobby->Release();
            CopyRecordText(game->address, sizeof game->address, text.text.c_str());
        }
    }
    // The login must follow this call, because SendFrame refuses until sessionOpen is set and the
    // thread has to be there to receive the reply.
    hr = StartDispatch();
    if (FAILED(hr))
        return hr;
    if (!host && !router) {
        LoginBlock block = MakeLoginBlock(*player, *game);
        NetMessage login(skivLogin, msgToServer, playerId, 0, &block, sizeof block);
        SendFrame(login, 0, kGuaranteed);
    }
    return S_OK;
}

HRESULT CNetworkCore::CreateLocalPlayer(PlayerRecord* player)
{
    if (!receiveEvent)
        receiveEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Both events reset themselves after one wait. The stop event is made anew for each session
    // because StopDispatch closes it, while an existing receive event is used again.
    stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    player->name[sizeof player->name - 1] = '\0';
    DPNAME name{sizeof(DPNAME), 0, player->name, player->name};
    DPID id = 0;
    // The kind goes in as CreatePlayer's flags, so it must be a value DirectPlay accepts there.
    // The receive event is signalled when a message arrives for this player.
    const HRESULT hr = directPlay->CreatePlayer(&id, &name, receiveEvent, nullptr, 0, player->kind);
    if (FAILED(hr)) {
        CloseHandle(stopEvent);
        stopEvent = nullptr;
        return hr;
    }
    // DirectPlay assigns the id. It is written into the caller's record before the login block is
    // built from that record.
    player->id = id;
    playerId = id;
    return hr;
}

HRESULT CNetworkCore::StartDispatch()
{
    // Set before the thread exists, so that the first message it handles can already be answered
    // through SendFrame.
    sessionOpen = true;
    OnDispatchStarted();
    dispatchThread = CreateThread(nullptr, 0, DispatchThreadFunc, this, 0, nullptr);
    if (!dispatchThread) {
        sessionOpen = false;
        return E_FAIL;
    }
    return S_OK;
}

// Can be called repeatedly: handles are cleared once closed, so the destructor may follow
// CloseDirectPlay. sessionOpen stays set during the wait, which lets a pass still under way finish
// its sends.
void CNetworkCore::StopDispatch(DWORD waitMs)
{
    if (dispatchThread) {
        SetEvent(stopEvent);
        WaitForSingleObject(dispatchThread, waitMs);
        CloseHandle(dispatchThread);
        dispatchThread = nullptr;
    }
    sessionOpen = false;
    if (stopEvent) {
        CloseHandle(stopEvent);
        stopEvent = nullptr;
    }
}

DWORD CNetworkCore::DispatchThreadFunc(void* p)
{
    auto* self = static_cast<CNetworkCore*>(p);
    // The stop event first: a peer that keeps the receive event signalled
    // cannot hold Close off.
    HANDLE events[2] = {self->stopEvent, self->receiveEvent};
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // Index 0, the stop event, and a failed wait both end the thread; only the receive event
        // leads on.
        if (w != WAIT_OBJECT_0 + 1)
            return 0;
        // An exception that left the thread function would end the process, so it is logged here
        // and the loop goes back to waiting.
        try {
            self->ProcessIncoming();
        } catch (...) {
            self->Debug("%s: fault while processing incoming messages\n", self->className);
        }
    }
}

// One signal of the auto-reset event can stand for several messages, so a pass reads until Receive
// fails, normally because the queue is empty.
void CNetworkCore::ProcessIncoming()
{
    if (!directPlay)
        return;
    if (receiveBuffer.empty())
        receiveBuffer.resize(1024);
    for (int handled = 0;; ++handled) {
        // A busy peer could otherwise keep the loop here and the stop event unseen. Retries and
        // skipped messages count towards the limit too.
        if (handled == kMessagesPerPass) {
            // More may wait: the next pass comes at once unless a stop came first.
            SetEvent(receiveEvent);
            break;
        }
        DPID from = 0, to = 0;
        DWORD size = static_cast<DWORD>(receiveBuffer.size());
        HRESULT hr = directPlay->Receive(&from, &to, DPRECEIVE_ALL, receiveBuffer.data(), &size);
        // The message stays queued and size now holds its length. A 3000-byte message meeting a
        // 1024-byte buffer grows it to 3000 and is read on the next turn.
        if (hr == DPERR_BUFFERTOOSMALL && size <= dpwire::kMaxMessage) {
            receiveBuffer.resize(size);
            continue;
        }
        if (FAILED(hr))
            break;
        // SystemMessage reads a four-byte type without a check of its own, so shorter messages
        // must stop here.
        if (size <= 3)
            continue;
        if (from != DPID_SYSMSG)
            ApplicationFrame(from, receiveBuffer.data(), size);
        else
            SystemMessage(receiveBuffer.data(), size);
    }
    // Only this pass needs the larger buffer.
    if (receiveBuffer.size() > 4096)
        std::vector<std::uint8_t>(1024).swap(receiveBuffer);
}

// Decides where a player's frame goes. The order matters: nothing is read from the frame until it
// has parsed, a router takes everything before the opponent and voice tests, and voice frames are
// kept away from the window.
void CNetworkCore::ApplicationFrame(DPID from, const std::uint8_t* bytes, std::size_t size)
{
    NetFrameError error;
    NetMessage frame(bytes, size, &error);
    if (error != NetFrameError::None) {
        Debug("%s: frame of %zu bytes from %u dropped: %s\n", className, size, from, NetFrameErrorText(error));
        return;
    }
    if (frame.size > kNetMaxPayload) {
        Debug("%s: frame from %u dropped: payload of %u bytes is past the cap\n", className, from, frame.size);
        return;
    }
    if (router) {
        RouterFrame(from, frame, bytes);
        return;
    }
    // A host plays its one opponent; a player told the session is full makes no moves.
    if (host && from != opponentId) {
        Debug("%s: frame cmd=%u from %u, who is not the opponent, dropped\n", className, frame.cmd, from);
        return;
    }
    if (IsVoiceCommand(frame.cmd)) {
        // The local copy makes the null test and the call use the same pointer, even if
        // SetVoiceHandler changes the field meanwhile. Without a handler the voice frame is
        // dropped.
        if (VoiceChatHandler handler = voiceHandler)
            handler(frame.cmd, frame.Payload(), static_cast<int>(frame.size));
        return;
    }
    // The frame's own length is posted, not the length of the message that carried it.
    PostBytes(bytes, frame.TotalSize());
}

void CNetworkCore::SystemMessage(const std::uint8_t* bytes, std::size_t size)
{
    DWORD type = GetU32(bytes);
    // Handled ahead of the size test because a lost session needs nothing beyond the type word.
    if (type == DPSYS_SESSIONLOST) {
        OnSessionLost();
        PostLocal(skivSessionLost, msgToPlayer);
        return;
    }
    // Twelve bytes are the three words read below: message type, player type and id.
    if (size < 12 || (type != DPSYS_CREATEPLAYERORGROUP && type != DPSYS_DESTROYPLAYERORGROUP))
        return;
    DWORD playerType = GetU32(bytes + 4);
    DPID id = GetU32(bytes + 8);
    if (type == DPSYS_CREATEPLAYERORGROUP) {
        // The full structure must have arrived before it is copied. A router keeps the flags
        // because Login later takes the role from them; the limit bounds ids that connect but
        // never log in.
        if (size >= sizeof(DPMSG_CREATEPLAYERORGROUP)) {
            DPMSG_CREATEPLAYERORGROUP m;
            std::memcpy(&m, bytes, sizeof m);
            if (router && transportFlags.size() < 4 * kTableRows)
                transportFlags[id] = m.dwFlags;
        }
        PostLog("Create player ID=%d", static_cast<int>(id));
        if (host) {
            // For a host playerCount only marks that an opponent has come: the first arrival
            // becomes the opponent and later ones are told the session is full. A router uses the
            // same field as the row count of its table.
            if (playerCount == 0) {
                playerCount = 1;
                opponentId = id;
                // The opponent is told first: the own game answers the post at
                // once, and its frames must not reach the opponent before the start.
                SendKind(msgToPlayer, 0, playerId, skivGameStart, nullptr, 0, 1);
                PostLocal(skivGameStart, msgToGroup);
            } else {
                SendKind(msgToPlayer, 0, playerId, skivSessionFull, nullptr, 0, 1);
            }
        }
        return;
    }
    Debug("Destroy player ID=%d", static_cast<int>(id));
    PostLog("Destroy player ID=%d", static_cast<int>(id));
    // The same message reports destroyed groups, which end no game.
    if (playerType != DPPLAYERTYPE_PLAYER)
        return;
    transportFlags.erase(id);
    if (router) {
        // The record is copied because the pointer leads into the table that RemovePlayer changes.
        // StopGame must come after the removal, since it counts the competitors who are left.
        if (PlayerRecord* p = FindPlayer(id)) {
            PlayerRecord removed = *p;
            Debug("Remove %s ''%s'' from group %d, player ID = %d", RoleWord(removed.kind), removed.name,
                  static_cast<int>(removed.group), static_cast<int>(removed.id));
            PostLog("Remove %s ''%s'' from group %d, player ID = %d", RoleWord(removed.kind), removed.name,
                    static_cast<int>(removed.group), static_cast<int>(removed.id));
            RemovePlayer(id);
            StopGame(removed);
            return;
        }
    }
    // A player that was told the session is full leaves no game behind.
    if (host && id != opponentId)
        return;
    PostLocal(skivGameStop, msgToGroup);
}

void CNetworkCore::RouterFrame(DPID from, const NetMessage& frame, const std::uint8_t* bytes)
{
    // The latest state is kept with the sender's group so that LoginSpectator can send it to a
    // late spectator. The frame still goes through the switch below and is forwarded by its kind.
    if (frame.cmd == skivSetState) {
        PlayerRecord* p = FindPlayer(from);
        GroupRecord* g = p ? FindGroup(p->group) : nullptr;
        if (p && g) {
            g->state.assign(frame.Payload(), frame.Payload() + frame.size);
            PostBytes(bytes, frame.TotalSize());
        } else {
            Debug("skivSetState: can't find appropriate group\n");
        }
    }
    switch (frame.kind) {
    case msgToAll:
        for (int i = 0; i < playerCount; ++i)
            if (players[i].id != from)
                SendFrame(frame, players[i].id, kGuaranteed);
        break;
    case msgToServer:
        if (frame.cmd == skivLogin)
            Login(from, frame, bytes);
        else if (frame.cmd == skivServerNotify)
            PostBytes(bytes, frame.TotalSize());
        break;
    case msgToPlayer:
        // Sent on to itself it would come back here, again and again.
        if (frame.idTo != playerId)
            SendFrame(frame, frame.idTo, kGuaranteed);
        PostLog("msgToPlayer");
        break;
    case msgToGroup:
        // Here idTo is a group number. If group 3 holds players 10, 11 and 12, a frame from 10
        // goes to 11 and 12 and not back to its sender.
        for (int i = 0; i < playerCount; ++i)
            if (players[i].group == frame.idTo && players[i].id != from)
                SendFrame(frame, players[i].id, kGuaranteed);
        PostLog("msgToGroup %d ", static_cast<int>(frame.idTo));
        break;
    default:
        Debug("%s: frame of unknown kind %u from %u dropped\n", className, frame.kind, from);
    }
}

// Admits a player to a group or refuses it. Spectators go to LoginSpectator; a competitor gets in
// while the group is unknown, or not started and short of its limit.
void CNetworkCore::Login(DPID from, const NetMessage& frame, const std::uint8_t* bytes)
{
    LoginBlock block;
    if (!DecodeLoginBlock(frame.Payload(), frame.size, block)) {
        Debug("%s: login of %u bytes from %u dropped\n", className, frame.size, from);
        return;
    }
    // Who is logging in is the transport's word, never the record's.
    PlayerRecord player = block.player;
    player.id = from;
    // The flags were recorded when the transport announced the player. An id without an entry is
    // taken as a competitor.
    auto flags = transportFlags.find(from);
    player.kind = flags != transportFlags.end() && (flags->second & DPPLAYER_SPECTATOR) ? kPlayerSpectator
                                                                                         : kPlayerCompetitor;
    PostLog("Login ''%s'' as %s to group %d, player ID=%d", player.name, RoleWord(player.kind),
            static_cast<int>(player.group), static_cast<int>(player.id));
    if (player.kind == kPlayerSpectator) {
        LoginSpectator(player);
        return;
    }
    int competitors = CountCompetitors(player.group);
    GroupRecord* g = FindGroup(player.group);
    // With a limit of 2, a second competitor finds one there, enters and fills the group, so
    // StartGame begins the game; a third finds it started and is refused.
    if (!g || (!g->started && competitors < static_cast<int>(g->maxCompetitors))) {
        AddPlayer(player);
        // Looked up again, because g is null when the group was unknown before AddPlayer.
        if ((g = FindGroup(player.group)))
            g->info = block.group;
        StartGame(player);
        PostBytes(bytes, frame.TotalSize());
        return;
    }
    SendTo(player.id, skivLoginRefused, kRefusedFull, sizeof kRefusedFull);
}

void CNetworkCore::LoginSpectator(const PlayerRecord& player)
{
    GroupRecord* g = FindGroup(player.group);
    // A spectator needs a running game, the reverse of what a competitor needs: the group must
    // exist, be started and be full.
    if (!g || !g->started || CountCompetitors(player.group) < static_cast<int>(g->maxCompetitors)) {
        SendTo(player.id, skivLoginRefused, kRefusedNotStarted, sizeof kRefusedNotStarted);
        return;
    }
    AddPlayer(player);
    g = FindGroup(player.group);
    // Sized from the competitors the group really has.
    std::vector<std::uint8_t> payload;
    // The payload is a run of length-prefixed competitor records, then the state's length and its
    // bytes. A length of 0 stands for no state.
    for (int i = 0; i < playerCount; ++i)
        if (players[i].group == player.group && players[i].kind == kPlayerCompetitor) {
            PackRecord(players[i], payload);
            Debug("%s::LoginSpectator() : add client %s data\n", className, players[i].name);
        }
    std::uint8_t length[4];
    std::uint32_t stateSize = g ? static_cast<std::uint32_t>(g->state.size()) : 0;
    PutU32(length, stateSize);
    payload.insert(payload.end(), length, length + 4);
    if (stateSize)
        payload.insert(payload.end(), g->state.begin(), g->state.end());
    // The state lies at the very end, so shrinking by its size leaves its length word last, and
    // that is set to 0. For a 5000-byte state the last 5000 bytes go and the four before them
    // become zero.
    if (payload.size() > kNetMaxPayload) {
        // A state too large for one frame is left out rather than cut.
        payload.resize(payload.size() - stateSize);
        PutU32(payload.data() + payload.size() - 4, 0);
    }
    SendTo(player.id, skivSpectatorData, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

// Starts the group's game once it has enough competitors, and does nothing if it is already
// running. The limit also serves as a divisor, so it must not be 0.
void CNetworkCore::StartGame(const PlayerRecord& player)
{
    if (player.kind == kPlayerSpectator)
        return;
    GroupRecord* g = FindGroup(player.group);
    if (!g || g->started)
        return;
    if (CountCompetitors(player.group) < static_cast<int>(g->maxCompetitors))
        return;
    std::uint32_t t = GetTickCount();
    // The tick count picks who begins. With t = 1001 and a limit of 2, starting is 1: the first
    // competitor in table order gets 1, the second gets 0, and spectators get 2.
    std::uint32_t starting = t % g->maxCompetitors;
    std::uint32_t competitor = 0;
    for (int i = 0; i < playerCount; ++i) {
        if (players[i].group != player.group)
            continue;
        std::uint8_t order = 2;
        if (players[i].kind == kPlayerCompetitor)
            order = competitor++ == starting ? 0 : 1;
        std::uint8_t payload[5];
        // The same tick value goes to the whole group, followed by the receiver's own order byte.
        PutU32(payload, t);
        payload[4] = order;
        SendTo(players[i].id, skivGameStart, payload, sizeof payload);
        Debug("%s::StartGame() Send(%d, %d, skivGameStart)\n", className, static_cast<int>(playerId),
              static_cast<int>(players[i].id));
    }
    g->started = 1;
}

// Expects the player to be out of the table already. With a limit of 2 and one competitor left,
// everyone remaining in the group, spectators included, is told to stop, and clearing started lets
// a new competitor in.
void CNetworkCore::StopGame(const PlayerRecord& removed)
{
    if (removed.kind == kPlayerSpectator)
        return;
    GroupRecord* g = FindGroup(removed.group);
    if (!g || !g->started)
        return;
    if (CountCompetitors(removed.group) >= static_cast<int>(g->maxCompetitors))
        return;
    for (int i = 0; i < playerCount; ++i)
        if (players[i].group == removed.group)
            SendTo(players[i].id, skivGameStop, nullptr, 0);
    g->started = 0;
}

HRESULT CNetworkCore::CloseDirectPlay(int idGroup, int idPlayer)
{
    Debug("  CSkivLANNetwork::Close() start\n");
    // First, so that the dispatch thread is not receiving on an object that is being closed. From
    // here on SendFrame refuses as well.
    StopDispatch(closeWaitMs);
    if (directPlay) {
        // Undoes the opening from the inside out: group membership, player, session, then the
        // reference. The results are not looked at, so a failing step does not hold up the rest.
        directPlay->DeletePlayerFromGroup(static_cast<DPID>(idGroup), static_cast<DPID>(idPlayer));
        directPlay->DestroyPlayer(static_cast<DPID>(idPlayer));
        directPlay->Close();
        directPlay->Release();
        directPlay = nullptr;
        browsing = false;
    }
    if (receiveEvent) {
        CloseHandle(receiveEvent);
        receiveEvent = nullptr;
    }
    return S_OK;
}

void CNetworkCore::FreeNodes(SessionNode* head)
{
    // Only the pointer is looked up before it is used, so a list already freed or made elsewhere
    // ends the loop without being read. Each node leaves ownedNodes before its deletion, so the
    // destructor does not meet it again.
    while (head && ownedNodes.count(head)) {
        SessionNode* next = head->next;
        ownedNodes.erase(head);
        if (refreshedHead == head)
            refreshedHead = nullptr;
        delete head;
        head = next;
    }
}

HRESULT CNetworkCore::EnumSessionList(GUID* application, SessionNode** list)
{
    if (!application || !list)
        return E_POINTER;
    // A new browsing object replaces the old one, which is released; an open
    // session is never replaced under its dispatch thread.
    if (IsOpen())
        return E_UNEXPECTED;
    if (directPlay) {
        directPlay->Release();
        directPlay = nullptr;
    }
    void* dp = nullptr;
    HRESULT hr = DirectPlayCreateInstance(CLSID_DirectPlay, IID_IDirectPlay4A, &dp);
    if (FAILED(hr))
        return hr;
    directPlay = static_cast<IDirectPlay4A*>(dp);
    // Marks the object as made for browsing; RefreshSessionList and JoinSession work only with
    // such an object.
    browsing = true;
    address[0] = '\0';
    std::vector<BYTE> a = TcpAddress("");
    hr = a.empty() ? E_FAIL : directPlay->InitializeConnection(a.data(), 0);
    // A failure is only logged; the enumeration below still runs and its result is what the caller
    // gets.
    if (FAILED(hr)) {
        Debug("  InitializeConnection() error %d(%x)", static_cast<int>(hr), static_cast<unsigned>(hr));
    } else {
        DPCAPS caps{};
        caps.dwSize = sizeof caps;
        directPlay->GetCaps(&caps, DPGETCAPS_GUARANTEED);
        Debug("  == timeout %d ==\n", static_cast<int>(caps.dwTimeout));
    }
    appGuid = *application;
    DPSESSIONDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = *application;
    std::pair<CNetworkCore*, SessionNode**> call{this, list};
    // The asynchronous form returns at once with the sessions known so far and goes on searching,
    // so the first list may well be empty and RefreshSessionList picks up later replies. The
    // callback context can therefore live on the stack.
    return directPlay->EnumSessions(&desc, 2000, AppendSession, &call,
                                    DPENUMSESSIONS_AVAILABLE | DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_RETURNSTATUS);
}

HRESULT CNetworkCore::RefreshSessionList(GUID* application, SessionNode** list)
{
    if (!application || !list)
        return E_POINTER;
    if (!directPlay || !browsing)
        return DPERR_UNINITIALIZED;
    // The old nodes are deleted before the new search, so a caller must not hold pointers into the
    // list across this call.
    FreeNodes(*list);
    *list = nullptr;
    DPSESSIONDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = *application;
    std::pair<CNetworkCore*, SessionNode**> call{this, list};
    HRESULT hr = directPlay->EnumSessions(&desc, 2000, AppendSession, &call,
                                          DPENUMSESSIONS_AVAILABLE | DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_RETURNSTATUS);
    refreshedHead = *list;
    return hr;
}

HRESULT CNetworkCore::JoinSession(GUID* session, PlayerRecord* player, GroupInfo* game, HWND window_)
{
    if (!session || !player || !game)
        return E_POINTER;
    // An open object keeps the window its dispatch thread posts to.
    if (IsOpen())
        return DPERR_ALREADYINITIALIZED;
    window = window_;
    // Joining uses the object that EnumSessionList connected, so that call has to come first.
    if (!directPlay || !browsing)
        return DPERR_UNINITIALIZED;
    DPSESSIONDESC2 desc{};
    desc.dwSize = sizeof desc;
    // The instance GUID alone names the session to join; it comes from a listed node's
    // guidInstance.
    desc.guidInstance = *session;
    HRESULT hr;
    while ((hr = directPlay->Open(&desc, DPOPEN_RETURNSTATUS | DPOPEN_JOIN)) == DPERR_CONNECTING) {
    }
    if (FAILED(hr))
        return hr;
    hr = CreateLocalPlayer(player);
    if (FAILED(hr))
        return hr;
    hr = StartDispatch();
    if (FAILED(hr))
        return hr;
    // Built only now because CreateLocalPlayer has just put the assigned id into the record, and
    // sent only now because SendFrame needs the session marked open.
    LoginBlock block = MakeLoginBlock(*player, *game);
    NetMessage login(skivLogin, msgToServer, playerId, 0, &block, sizeof block);
    SendFrame(login, 0, kGuaranteed);
    return S_OK;
}
