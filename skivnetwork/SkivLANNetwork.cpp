/*
 * Runs a session either through the DirectPlay code of the base class or over one TCP connection
 * to a server. In TCP mode SendFrame puts serialised frames in the send queue and wakes the socket
 * thread, which writes them out. The same thread cuts the incoming bytes into frames for the
 * receive queue, which the dispatch thread empties. Each queue has its own lock, while atomic
 * flags carry the open, stop and loss states between threads. On closing, both threads are stopped
 * before the events, queues and socket they use are released.
 */
#include "skivnetwork/SkivLANNetwork.h"

#include <platform/system.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Counted from the last keep-alive attempt, not from the last traffic, so the byte goes out on a
// busy connection too.
constexpr DWORD kKeepAliveMs = 5000;
constexpr DWORD kConnectAttemptMs = 3000;
constexpr DWORD kConnectTotalMs = 30000;
constexpr int kConnectAttempts = 10;
constexpr DWORD kSendWaitMs = 3000;
constexpr DWORD kDrainMs = 2000;
constexpr DWORD kCloseWaitMs = 60000;
// Frames either queue may hold; a server that floods or stops reading gets no more.
constexpr std::size_t kMaxQueuedFrames = 4096;

// Errors after which the socket is still usable. Other errors count as a lost connection when
// receiving or pinging, and as a failed frame in SendBuffer.
bool Retryable(int wsa)
{
    return wsa == WSAEINTR || wsa == WSAEINPROGRESS || wsa == WSAEWOULDBLOCK;
}

// A dotted address as it stands, else a well-formed host name resolved.
bool ResolveServer(const char* text, in_addr& out)
{
    if (!text || !*text)
        return false;
    if (inet_pton(AF_INET, text, &out) == 1)
        return true;
    // A DNS name has at most 253 characters in text form. strspn equals the full length only if
    // every character is in the set, so other text never reaches the resolver.
    if (std::strlen(text) > 253 ||
        std::strspn(text, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") != std::strlen(text))
        return false;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast of ai_addr to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &found) != 0 || !found)
        return false;
    // Takes the first address found, copied out before the list is freed.
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// One connection attempt, bounded in time; the WSA error, 0 when connected.
int ConnectOnce(SOCKET s, const sockaddr_in& to, DWORD waitMs)
{
    unsigned long on = 1, off = 0;
    // A blocking connect could wait far longer than waitMs; in non-blocking mode poll sets the
    // limit.
    ioctlsocket(s, FIONBIO, &on);
    int r = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int error = 0;
    if (r != 0) {
        if (errno != EINPROGRESS) {
            error = WSAGetLastError();
        } else {
            pollfd p{s, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(waitMs)) <= 0) {
                error = WSAETIMEDOUT;
            } else {
                // The socket also turns writable when the connect has failed, so SO_ERROR has to
                // tell success (0) from failure.
                int so = 0;
                socklen_t n = sizeof so;
                getsockopt(s, SOL_SOCKET, SO_ERROR, &so, &n);
                error = WSAErrorFromErrno(so);
            }
        }
    }
    ioctlsocket(s, FIONBIO, &off);
    return error;
}

}  // namespace

CSkivLANNetwork::CSkivLANNetwork() : CSkivComObject(IID_ISkivLANNetwork, "CSkivLANNetwork", kCloseWaitMs) {}

CSkivLANNetwork::~CSkivLANNetwork()
{
    // Released while open: no thread of ours may run on into a half-destroyed object.
    StopDispatch(kCloseWaitMs);
    CloseTcp();
}

HRESULT CSkivLANNetwork::Open(IUnknown* pDirectPlay, GUID* pAppGUID, int protocolType, PlayerRecord* pPlayerInfo,
                              GroupInfo* pGameInfo, HWND hParentWnd)
{
    // The TCP mode uses neither the DirectPlay object nor the application id; the server comes
    // from the stored address.
    if (protocolType == 4)
        return ConnectServer(pPlayerInfo, pGameInfo, hParentWnd);
    return OpenDirectPlay(pDirectPlay, pAppGUID, protocolType, pPlayerInfo, pGameInfo, hParentWnd);
}

HRESULT CSkivLANNetwork::Close(int idGroup, int idPlayer)
{
    // The socket thread signals the receive event, which the DirectPlay steps close.
    StopSocketThread();
    CloseDirectPlay(idGroup, idPlayer);
    // Returns at once after a DirectPlay session, because locks is set only by ConnectServer.
    CloseTcp();
    openFlag = false;
    return S_OK;
}

void CSkivLANNetwork::OnSessionLost()
{
    Debug("HandleSystemMessage(DPSYS_SESSIONLOST) to=%d, from=%d\n", static_cast<int>(playerId), 0);
}

HRESULT CSkivLANNetwork::ConnectServer(PlayerRecord* player, GroupInfo* game, HWND window_)
{
    if (!player || !game)
        return E_POINTER;
    if (IsOpen())
        return DPERR_ALREADYINITIALIZED;
    window = window_;
    WSADATA data;
    wsaStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // A failed Open leaves nothing to close: its start-up is undone here.
    auto fail = [this](HRESULT hr) {
        if (wsaStarted)
            WSACleanup();
        wsaStarted = false;
        return hr;
    };
    in_addr server{};
    if (!ResolveServer(address, server))
        return fail(kSkivNoHost);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kSkivServerPort);
    to.sin_addr = server;
    const BYTE* b = reinterpret_cast<const BYTE*>(&server);
    DWORD first = GetTickCount();
    bool connected = false;
    // If every attempt times out after 3000 ms, the tenth ends at about 30000 ms, so both limits
    // are reached together. Refused attempts fail quickly and use up the ten tries much sooner.
    for (int attempt = 1; attempt <= kConnectAttempts && !connected; ++attempt) {
        // Every attempt gets a new socket; the one whose connect failed is closed below.
        socketFd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socketFd == INVALID_SOCKET)
            return fail(kSkivNoSocket);
        int error = ConnectOnce(socketFd, to, kConnectAttemptMs);
        if (error == 0) {
            connected = true;
            linger l{1, 5};
            setsockopt(socketFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            break;
        }
        Debug("%d: fail connection socket %d.%d.%d.%d:%d, error %d\n", attempt, b[0], b[1], b[2], b[3],
              kSkivServerPort, error);
        closesocket(socketFd);
        socketFd = INVALID_SOCKET;
        // A refusal, an unreachable network or a timeout may pass, so these are tried again; any
        // other error ends the loop.
        bool retry = error == WSAECONNREFUSED || error == WSAENETUNREACH || error == WSAETIMEDOUT;
        if (!retry || GetTickCount() - first > kConnectTotalMs)
            break;
    }
    unsigned long on = 1;
    // ConnectOnce left the socket blocking. The socket thread needs it non-blocking, so that the
    // keep-alive send cannot hang.
    if (!connected || ioctlsocket(socketFd, FIONBIO, &on) != 0) {
        if (socketFd != INVALID_SOCKET)
            closesocket(socketFd);
        socketFd = INVALID_SOCKET;
        return fail(kSkivNoConnection);
    }
    int nodelay = 1;
    // Small frames go out at once instead of being held back to be joined with later ones.
    setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    InitializeCriticalSection(&socketLock);
    InitializeCriticalSection(&sendQueueLock);
    // Marks the TCP mode: CloseTcp does its work only while this is set, and ProcessIncoming reads
    // the receive queue instead of DirectPlay.
    locks = true;
    playerId = player->secondId;
    // The connection works without the pipe: Wake then does nothing, and queued frames wait until
    // the socket thread's poll ends, at most 1000 ms later.
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    receiveEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    sendQueuedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    socketThreadEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The state of an earlier connection is reset here, before either thread starts and could read
    // it.
    socketStop = false;
    lost = false;
    lossReported = false;
    lastPing = GetTickCount();
    // Drops a partial frame left from an earlier connection, which would otherwise be joined to
    // the new server's first bytes.
    reassembler = CFrameReassembler();
    if (FAILED(StartDispatch()))
        return E_FAIL;
    socketThread = CreateThread(nullptr, 0, SocketReceiveThreadFunc, this, 0, nullptr);
    // SendFrame refuses frames while this flag is clear, so it must be set before the login below.
    openFlag = true;
    LoginBlock block = MakeLoginBlock(*player, *game);
    return SendKind(msgToServer, 0, playerId, skivLogin, reinterpret_cast<BYTE*>(&block), sizeof block, 1);
}

void CSkivLANNetwork::Wake()
{
    if (wakePipe[1] >= 0) {
        // The pipe is non-blocking, so a full one does not hold up the caller; the bytes already
        // in it wake the thread anyway.
        char one = 1;
        [[maybe_unused]] ssize_t n = write(wakePipe[1], &one, 1);
    }
}

// In TCP mode a result of 0 means queued, not sent. Later send errors show up only in the debug
// log or as a lost connection.
HRESULT CSkivLANNetwork::SendFrame(const NetMessage& frame, DPID to, DWORD flags)
{
    if (!openFlag)
        return -1;
    if (socketFd == INVALID_SOCKET)
        return CNetworkCore::SendFrame(frame, to, flags);
    std::vector<std::uint8_t> bytes(frame.TotalSize());
    frame.Serialise(bytes.data());
    EnterCriticalSection(&sendQueueLock);
    // Count and Push share one hold of the lock, so several senders cannot push the queue past its
    // limit.
    bool room = sendQueue.Count() < kMaxQueuedFrames;
    if (room)
        sendQueue.Push(std::move(bytes));
    LeaveCriticalSection(&sendQueueLock);
    if (!room) {
        Debug("CSkivLANNetwork: send queue full, frame cmd=%u dropped\n", frame.cmd);
        return E_OUTOFMEMORY;
    }
    SetEvent(sendQueuedEvent);
    Wake();
    return 0;
}

void CSkivLANNetwork::ProcessIncoming()
{
    if (socketFd == INVALID_SOCKET && !locks) {
        CNetworkCore::ProcessIncoming();
        return;
    }
    // The receive event is auto-reset: a push after the last pop signals it again.
    for (int handled = 0;; ++handled) {
        // After 256 frames the pass signals its own event and returns, so the dispatch thread can
        // see a stop request and still comes back for the rest.
        if (handled == kMessagesPerPass) {
            SetEvent(receiveEvent);
            return;
        }
        std::vector<std::uint8_t> frame;
        EnterCriticalSection(&socketLock);
        bool got = receiveQueue.Pop(frame);
        LeaveCriticalSection(&socketLock);
        if (!got)
            return;
        // The sender's id is read from bytes 5 to 8, so anything shorter than a header is dropped
        // first.
        if (frame.size() >= kNetHeaderSize)
            ApplicationFrame(GetU32(frame.data() + 5), frame.data(), frame.size());
    }
}

DWORD CSkivLANNetwork::SocketReceiveThreadFunc(void* p)
{
    auto* self = static_cast<CSkivLANNetwork*>(p);
    while (!self->socketStop) {
        // The try block is inside the loop, so an exception costs one pass and not the thread.
        try {
            self->SocketPass();
        } catch (...) {
            self->Debug("SocketReceiveThreadFunc: fault\n");
        }
    }
    SetEvent(self->socketThreadEnded);
    self->Debug("SocketReceiveThreadFunc terminated\n");
    return 101;
}

// One round of the socket thread: keep-alive if due, wait, receive, then send what is queued.
// After a loss, lost keeps the thread idling in short waits until StopSocketThread ends it.
void CSkivLANNetwork::SocketPass()
{
    auto waitWake = [&](int ms) {
        pollfd p{wakePipe[0], POLLIN, 0};
        poll(&p, wakePipe[0] >= 0 ? 1 : 0, ms);
        char drain[64];
        while (wakePipe[0] >= 0 && read(wakePipe[0], drain, sizeof drain) > 0) {
        }
    };
    if (lost) {
        waitWake(200);
        return;
    }
    if (socketFd == INVALID_SOCKET) {
        LostConnection();
        lost = true;
        return;
    }
    // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x1400 it
    // gives 0x1500, or 5376 ms, and the byte is due.
    if (GetTickCount() - lastPing > kKeepAliveMs) {
        std::uint8_t ping = kKeepAliveByte;
        pollfd w{socketFd, POLLOUT, 0};
        poll(&w, 1, 1000);
        ssize_t n = send(socketFd, &ping, 1, MSG_NOSIGNAL);
        lastPing = GetTickCount();
        if (n != 1) {
            int error = WSAGetLastError();
            Debug("Send PING error %d\n", error);
            // After a temporary error the next try comes one interval later, since lastPing has
            // already moved on.
            if (!Retryable(error)) {
                LostConnection();
                lost = true;
                return;
            }
        } else {
            lossReported = false;
        }
    }
    // Wait for the server or for a frame to send; never under a lock.
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    // The 1000 ms limit lets the loop get back to the keep-alive and stop checks when nothing
    // arrives.
    int ready = poll(fds, wakePipe[0] >= 0 ? 2 : 1, 1000);
    if (ready < 0 && errno == ENETDOWN) {
        LostConnection();
        lost = true;
        return;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        std::uint8_t buffer[4096];
        ssize_t n = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT);
        // A recv result of 0 means that the server has closed its side.
        if (n == 0 || (n < 0 && !Retryable(WSAGetLastError()))) {
            LostConnection();
            lost = true;
            return;
        }
        if (n > 0) {
            lossReported = false;
            // TCP keeps no frame borders: one read may complete no frame or several, so Next is
            // called until it has no more, and a partial frame waits for later bytes.
            reassembler.Feed(buffer, static_cast<std::size_t>(n));
            std::vector<std::uint8_t> frame;
            CFrameReassembler::Result r;
            while ((r = reassembler.Next(frame)) == CFrameReassembler::Result::Frame) {
                EnterCriticalSection(&socketLock);
                bool room = receiveQueue.Count() < kMaxQueuedFrames;
                if (room)
                    receiveQueue.Push(std::move(frame));
                LeaveCriticalSection(&socketLock);
                if (room)
                    SetEvent(receiveEvent);
                else
                    Debug("CSkivLANNetwork: receive queue full, frame from the server dropped\n");
            }
            if (r == CFrameReassembler::Result::Bad) {
                Debug("CSkivLANNetwork: frame past the %u-byte cap from the server; connection given up\n",
                      kNetMaxPayload);
                LostConnection();
                lost = true;
                return;
            }
        }
    }
    if (wakePipe[0] >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    // Runs on every pass that gets this far, whatever ended the wait, so a frame queued without a
    // wake-up still goes out.
    if (!socketStop && !SendQueuedMessages())
        Debug(" !!! SendQueuedMessages() FAILED\n");
}

bool CSkivLANNetwork::SendQueuedMessages()
{
    bool ok = true;
    // A stop request ends the draining: each frame may wait seconds for the socket.
    while (!socketStop) {
        std::vector<std::uint8_t> frame;
        // The lock covers only the Pop, so callers of SendFrame never wait for the network.
        EnterCriticalSection(&sendQueueLock);
        bool got = sendQueue.Pop(frame);
        LeaveCriticalSection(&sendQueueLock);
        if (!got)
            return ok;
        // A failed frame is not queued again; the rest are still tried, and the result is false if
        // any of them failed.
        ok = SUCCEEDED(SendBuffer(frame)) && ok;
    }
    return ok;
}

HRESULT CSkivLANNetwork::SendBuffer(const std::vector<std::uint8_t>& frame)
{
    HRESULT result = S_OK;
    int lastError = 0;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        pollfd w{socketFd, POLLOUT, 0};
        // The limit applies to each wait, not to the whole frame: a server that takes some bytes
        // every 2 seconds never times out.
        int ready = poll(&w, 1, kSendWaitMs);
        if (ready == 0) {
            result = kSkivSendTimeout;
            break;
        }
        // If poll itself fails, n becomes -1 and its error takes the same path as a send error, so
        // an interrupted wait is simply repeated.
        ssize_t n = ready > 0 ? send(socketFd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : -1;
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        lastError = WSAGetLastError();
        if (!Retryable(lastError)) {
            result = kSkivSendError;
            break;
        }
    }
    std::uint32_t cmd = frame.size() >= 4 ? GetU32(frame.data()) : 0;
    if (FAILED(result)) {
        Debug("***** Can't send buffer cmd=%d, err=%d\n", static_cast<int>(cmd), lastError);
    } else {
        lossReported = false;
        Debug("+++++ Sent buffer cmd=%d\n", static_cast<int>(cmd));
    }
    return result;
}

void CSkivLANNetwork::LostConnection()
{
    // The exchange lets one call through, so the window gets a single message per loss. Later
    // successful traffic clears the flag and arms it again.
    if (lossReported.exchange(true))
        return;
    NetMessage frame(skivConnectionLost, msgToPlayer, 0, playerId, nullptr, 0);
    Post(frame);
    Debug("CSkivLANNetwork::LostConnection() finish\n");
}

bool CSkivLANNetwork::DrainSocket()
{
    // Ends the sending side first, so the server sees the end of the stream and can close in turn.
    // What it still sends is read and thrown away.
    shutdown(socketFd, SD_SEND);
    // A server that never closes its side gets a bounded wait.
    DWORD start = GetTickCount();
    bool ok = true;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kDrainMs) {
            ok = false;
            break;
        }
        pollfd p{socketFd, POLLIN, 0};
        // The loop start checks the time again, and poll gets only what is left: after 500 ms it
        // waits at most 1500.
        if (poll(&p, 1, static_cast<int>(kDrainMs - elapsed)) <= 0)
            continue;
        char buffer[1024];
        ssize_t n = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            break;
        if (n < 0 && !Retryable(WSAGetLastError())) {
            ok = false;
            break;
        }
    }
    shutdown(socketFd, SD_RECEIVE);
    return ok;
}

void CSkivLANNetwork::StopSocketThread()
{
    // With no thread running this does nothing, so Close and CloseTcp can both call it.
    if (!socketThread)
        return;
    // The flag goes before the wake-up; the other way round the thread could wake, see no stop
    // request and go back to waiting.
    socketStop = true;
    Wake();
    WaitForSingleObject(socketThreadEnded, kCloseWaitMs);
    // Its end is signalled just before it returns.
    WaitForSingleObject(socketThread, kCloseWaitMs);
    CloseHandle(socketThread);
    socketThread = nullptr;
}

// Undoes ConnectServer and does nothing when called again. The threads go first, because they use
// the handles, queues and socket released below.
void CSkivLANNetwork::CloseTcp()
{
    if (!locks)
        return;
    StopDispatch(kCloseWaitMs);
    StopSocketThread();
    if (socketThreadEnded) {
        CloseHandle(socketThreadEnded);
        socketThreadEnded = nullptr;
    }
    if (receiveEvent) {
        CloseHandle(receiveEvent);
        receiveEvent = nullptr;
    }
    if (sendQueuedEvent) {
        CloseHandle(sendQueuedEvent);
        sendQueuedEvent = nullptr;
    }
    // Frames left over are discarded, so that a later connection does not start with them.
    std::vector<std::uint8_t> frame;
    while (receiveQueue.Pop(frame)) {
    }
    while (sendQueue.Pop(frame)) {
    }
    if (socketFd != INVALID_SOCKET) {
        EnterCriticalSection(&socketLock);
        DrainSocket();
        closesocket(socketFd);
        socketFd = INVALID_SOCKET;
        LeaveCriticalSection(&socketLock);
    }
    for (int& fd : wakePipe)
        if (fd >= 0) {
            close(fd);
            // With -1 here, Wake does nothing and the descriptor is not closed twice.
            fd = -1;
        }
    if (wsaStarted) {
        WSACleanup();
        wsaStarted = false;
    }
    openFlag = false;
    // The locks go last, after their final use above. Clearing the flag lets a later Open create
    // them anew or use DirectPlay.
    DeleteCriticalSection(&socketLock);
    DeleteCriticalSection(&sendQueueLock);
    locks = false;
}
