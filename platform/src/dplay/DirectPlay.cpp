// One session-layer object: browsing, hosting or joining one client-server
// session. Callers' threads and the object's own I/O thread meet under one
// mutex; the I/O thread polls every socket and never blocks in a call.
#include "Settings.h"
#include "Wire.h"

#include <platform/sync.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace dpwire;

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Ms = std::chrono::milliseconds;

// Bounds on what a peer can make us hold.
constexpr std::size_t kMaxConnections = 64;
// A joiner that already owns 16 players gets DPERR_CANTADDPLAYER for the next one, and GetCaps
// reports the same number as the limit for local players.
constexpr std::size_t kMaxPlayersPerConnection = 16;
// The inbox stops taking messages at whichever bound is met first, 4096 messages or 16 MiB
// (16777216 bytes). Both are for the whole object, not for each player, so one player that does
// not receive can use up the room of the others.
constexpr std::size_t kMaxQueuedMessages = 4096;
constexpr std::size_t kMaxQueuedBytes = 16u << 20;
// Unsent bytes one connection may hold, 8 MiB. Write drops the connection instead of going past
// it.
constexpr std::size_t kMaxOutgoing = 8u << 20;
constexpr std::size_t kMaxCachedSessions = 256;
// Longest time the join and the player request may take. Open and CreatePlayer hold their callers
// on the condition variable for up to this long.
constexpr DWORD kJoinMs = 10000;
constexpr DWORD kCreatePlayerMs = 10000;
// Ids below this are left free for the reserved ones. JoinerMessage relies on the split when it
// rejects a granted id of 0x1FF or less.
constexpr DPID kFirstPlayerId = 0x1001;  // never 0..0x1FF, never DPID_UNKNOWN

std::string AddressText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// The SplitMix64 step: an added constant, then shifts and multiplications that spread each input
// bit over the result. It maps inputs one to one, so different inputs give different outputs, but
// it is no cryptographic function.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Unique per session: the clock, the process and a counter, mixed.
GUID NewInstanceGuid()
{
    // Two calls within one clock tick still differ through the counter, and two processes through
    // the pid. The second half also mixes in the wall clock, because the steady clock may start
    // over when the machine does.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t a = Mix(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(getpid()) << 40) ^ counter++);
    std::uint64_t b = Mix(a ^ static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    GUID g;
    std::memcpy(&g, &a, 8);
    std::memcpy(reinterpret_cast<BYTE*>(&g) + 8, &b, 8);
    return g;
}

// "host" or "host:port"; dotted addresses are taken as they are, names resolved.
bool Resolve(const std::string& text, WORD defaultPort, sockaddr_in& out)
{
    std::string host = text;
    WORD port = defaultPort;
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        // At most five digits reach stol, so it cannot overflow or throw. "host:" fails on the
        // empty part, "host: 80" on the space, and "host:70000" passes here but fails the range
        // check below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long value = std::stol(digits);
        if (value <= 0 || value > 65535)
            return false;
        port = static_cast<WORD>(value);
        host = text.substr(0, colon);
    }
    // Spaces are trimmed after the port has been cut off, so items of a list such as "one, two"
    // resolve alike.
    while (!host.empty() && host.back() == ' ')
        host.pop_back();
    while (!host.empty() && host.front() == ' ')
        host.erase(host.begin());
    if (host.empty())
        return false;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1)
        return true;
    // Only a well-formed host name goes to the resolver.
    if (host.size() > 253 || host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") !=
                                 std::string::npos)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type. Only the
    // first address found is used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Where browse requests go: the configured list if there is one, otherwise broadcasts. A
// configured list whose items all fail to resolve gives an empty result and does not fall back to
// broadcasting.
std::vector<sockaddr_in> BrowseTargets(const dplay::SettingsView& settings)
{
    std::vector<sockaddr_in> targets;
    if (!settings.browseTargets.empty()) {
        std::size_t at = 0;
        // Splits at commas. With "one,,two:5000" the first pass takes "one" with the default port,
        // the second finds an empty item and skips it, and the third takes "two" with port 5000
        // and ends, as no comma follows.
        while (at <= settings.browseTargets.size()) {
            std::size_t comma = settings.browseTargets.find(',', at);
            std::string item = settings.browseTargets.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            sockaddr_in a;
            if (!item.empty() && Resolve(item, settings.port, a))
                targets.push_back(a);
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        return targets;
    }
    // The limited broadcast address usually leaves through one interface only, so the broadcast
    // address of each running interface is added. One host may therefore answer several times;
    // EnumerateSync and the cache merge the answers by instance.
    sockaddr_in all{};
    all.sin_family = AF_INET;
    all.sin_port = htons(settings.port);
    all.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    targets.push_back(all);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_BROADCAST) &&
                (i->ifa_flags & IFF_UP) && i->ifa_broadaddr) {
                sockaddr_in a = *reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr);
                a.sin_port = htons(settings.port);
                targets.push_back(a);
            }
        freeifaddrs(list);
    }
    return targets;
}

// Addresses a host can tell others to reach it at. A configured bind address is the only answer,
// because the sockets listen nowhere else; otherwise every running interface except loopback
// counts, and loopback is the last resort so the list has at least one entry.
std::vector<std::string> LocalAddresses(const dplay::SettingsView& settings)
{
    std::vector<std::string> out;
    if (!settings.bindAddress.empty()) {
        out.push_back(settings.bindAddress);
        return out;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK) &&
                (i->ifa_flags & IFF_UP)) {
                char text[INET_ADDRSTRLEN] = "";
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
                out.push_back(text);
            }
        freeifaddrs(list);
    }
    if (out.empty())
        out.push_back("127.0.0.1");
    return out;
}

// One received item in the inbox. Player data and system messages share this form; a system
// message has DPID_SYSMSG as its sender and a raw DPMSG structure as its bytes.
struct Message {
    DPID from;
    DPID to;
    std::vector<BYTE> bytes;
};

// The event belongs to the caller: Queue sets it when a message arrives, and nothing here resets
// or closes it. Null means the player has to poll Receive.
struct LocalPlayer {
    HANDLE event = nullptr;
    DWORD flags = 0;
};

// One TCP stream, used both for a joiner at the host and for the host at a joiner. The object must
// outlive its socket: DropConnection closes the fd and sets dead, while the memory goes later,
// because the I/O thread may still hold a pointer to it.
struct Connection {
    int fd = -1;
    StreamReader reader;
    std::vector<BYTE> out;
    // Bytes of out before this offset have been sent. Moving the offset spares shifting the buffer
    // after each partial send; Flush resets both once all is out.
    std::size_t outAt = 0;
    TimePoint opened, lastRecv, lastSend;
    bool connecting = false;  // joiner: the non-blocking connect has not finished
    bool joined = false;      // host: a valid hello came; joiner: welcomed
    bool dead = false;
    std::vector<DPID> players;  // host: the players this joiner created
    sockaddr_in peer{};
};

// What one host said about its session in a browse reply. Open looks it up by instance to learn
// where to connect, so only a session that was seen while browsing can be joined.
struct SessionEntry {
    GUID instance{};
    GUID application{};
    DWORD flags = 0;
    DWORD maxPlayers = 0;
    DWORD currentPlayers = 0;
    std::string name;
    sockaddr_in host{};  // the host's TCP address
    TimePoint seen;
};

// Meeting point between CreatePlayer, which waits, and the I/O thread, which fills in the result.
// It is shared so that the waiting call can still read it whatever happens to the map entry.
struct PendingCreate {
    DWORD flags = 0;
    HANDLE event = nullptr;
    bool done = false;
    HRESULT result = DP_OK;
    DPID id = 0;
};

// None goes to Host through Host(), or to Joining through StartJoin. Joining becomes Client on a
// matching welcome and None on refusal, loss or timeout. A Client whose host is lost stays Client,
// with a dead connection, until Close.
enum class Role { None, Host, Joining, Client };

class DirectPlay final : public ComRefCounted<IDirectPlay4A> {
public:
    DirectPlay() : settings(dplay::CurrentSettings())
    {
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }

    // The thread needs mu to leave its loop, so the lock is released before the join. The sockets
    // are closed once the thread is gone, and the eventfd goes last because CloseSession still
    // calls Wake.
    ~DirectPlay()
    {
        {
            std::lock_guard guard(mu);
            stopping = true;
        }
        Wake();
        if (io.joinable())
            io.join();
        CloseSession();
        CloseAsync();
        if (wake >= 0)
            close(wake);
    }

    // --- IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirectPlay4A) {
            *object = static_cast<IDirectPlay4A*>(this);
            // The reference is counted for the pointer just handed out, and the caller has to
            // release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }


    // --- IDirectPlay4A
    HRESULT EnumConnections(const GUID*, LPDPENUMCONNECTIONSCALLBACK callback, void* context, DWORD) override
    {
        if (!callback)
            return DPERR_INVALIDPARAMS;
        DPCOMPOUNDADDRESSELEMENT sp{DPAID_ServiceProvider, sizeof(GUID), &DPSPGUID_TCPIP};
        BYTE address[64];
        DWORD size = sizeof address;
        dplay::BuildAddress(&sp, 1, address, &size);
        DPNAME name{sizeof(DPNAME), 0, "TCP/IP", "TCP/IP"};
        callback(&DPSPGUID_TCPIP, address, size, &name, 0, context);
        return DP_OK;
    }

    // Takes a compound address, remembers the target host and port, and opens no socket. The flag
    // is set at the very end, so a failed call can be repeated, while a second call after success
    // is refused, even after Close.
    HRESULT InitializeConnection(const void* connection, DWORD) override
    {
        if (!connection)
            return DPERR_INVALIDPARAMS;
        std::lock_guard guard(mu);
        if (initialized)
            return DPERR_ALREADYINITIALIZED;
        struct Parsed {
            GUID sp = GUID_NULL;
            std::string inet;
            WORD port = 0;
            DWORD total = 0;
        } parsed;
        // The total-size chunk comes first and bounds the rest.
        const BYTE* p = static_cast<const BYTE*>(connection);
        GUID first;
        // The caller passes no length, so at least 24 bytes must be readable here: a 16-byte type,
        // a 4-byte size and the 4-byte total at offset 20. That is why 24 is the smallest total
        // accepted.
        std::memcpy(&first, p, 16);
        DWORD total = 0;
        if (!(first == DPAID_TotalSize))
            return DPERR_INVALIDPARAMS;
        std::memcpy(&total, p + 20, 4);
        if (total < 24 || total > 0x10000)
            return DPERR_INVALIDPARAMS;
        // Each chunk is copied only if its size fits the field, and text stops at its terminator
        // or at the chunk's end, whichever comes first. When a type occurs twice, the later chunk
        // wins. Unknown types are passed over.
        HRESULT hr = dplay::WalkAddress(
            [](REFGUID type, DWORD size, const void* data, void* context) -> BOOL {
                auto* out = static_cast<Parsed*>(context);
                if (type == DPAID_ServiceProvider && size == sizeof(GUID))
                    std::memcpy(&out->sp, data, sizeof(GUID));
                else if (type == DPAID_INet)
                    out->inet.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
                else if (type == DPAID_INetPort && size == 2)
                    std::memcpy(&out->port, data, 2);
                return TRUE;
            },
            connection, total, &parsed);
        if (FAILED(hr))
            return hr;
        if (!(parsed.sp == DPSPGUID_TCPIP))
            return DPERR_UNAVAILABLE;
        if (parsed.inet.size() > 255)
            return DPERR_INVALIDPARAMS;
        // An empty target is valid and makes EnumSessions broadcast. A port of 0 means the
        // configured one.
        target = parsed.inet;
        targetPort = parsed.port;
        initialized = true;
        return DP_OK;
    }

    HRESULT GetCaps(DPCAPS* caps, DWORD) override
    {
        if (!caps || caps->dwSize < sizeof(DPCAPS))
            return DPERR_INVALIDPARAMS;
        DWORD size = caps->dwSize;
        // Clearing wipes dwSize as well, so the caller's value is saved first and put back.
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = size;
        caps->dwMaxBufferSize = kMaxMessage;
        caps->dwMaxLocalPlayers = kMaxPlayersPerConnection;
        caps->dwHeaderLength = 4 + 1 + kDataHeader;
        caps->dwTimeout = settings.timeout;
        return DP_OK;
    }

    // Asks for sessions, reports each to the callback, then calls it once with a null description.
    // A synchronous browse starts over for as long as that last call returns TRUE; an asynchronous
    // one returns after a single report, and the application calls again for news.
    HRESULT EnumSessions(DPSESSIONDESC2* desc, DWORD timeout, LPDPENUMSESSIONSCALLBACK2 callback, void* context,
                         DWORD flags) override
    {
        if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2))
            return DPERR_INVALIDPARAMS;
        GUID application = desc->guidApplication;
        std::vector<sockaddr_in> targets;
        bool unicast = false;
        {
            std::lock_guard guard(mu);
            if (!initialized)
                return DPERR_UNINITIALIZED;
            // Checked before the callback, since stopping a browse needs none.
            if (flags & DPENUMSESSIONS_STOPASYNC) {
                CloseAsyncLocked();
                return DP_OK;
            }
            if (!callback)
                return DPERR_INVALIDPARAMS;
            if (target.empty()) {
                targets = BrowseTargets(settings);
            } else {
                sockaddr_in a;
                WORD port = targetPort ? targetPort : settings.port;
                if (!Resolve(target, port, a))
                    return DPERR_INVALIDPARAMS;
                targets.push_back(a);
                unicast = true;
            }
        }
        if (timeout == 0)
            timeout = 2000;
        // mu is not held from here on, so the callback may call back into this object, for example
        // to Open the session it was just shown.
        for (;;) {
            std::vector<SessionEntry> found;
            if (flags & DPENUMSESSIONS_ASYNC)
                found = EnumerateAsync(targets, application, timeout);
            else
                found = EnumerateSync(targets, unicast, application, timeout);
            for (const SessionEntry& e : found) {
                // A limit of 0 means unlimited. With a limit of 8 and 8 players the session is
                // full and is left out, but only if the caller asked for available sessions.
                bool full = e.maxPlayers && e.currentPlayers >= e.maxPlayers;
                bool closed = e.flags & (DPSESSION_JOINDISABLED | DPSESSION_NEWPLAYERSDISABLED);
                if ((flags & DPENUMSESSIONS_AVAILABLE) && (full || closed))
                    continue;
                DPSESSIONDESC2 d{};
                d.dwSize = sizeof d;
                d.dwFlags = e.flags;
                d.guidInstance = e.instance;
                d.guidApplication = e.application;
                d.dwMaxPlayers = e.maxPlayers;
                d.dwCurrentPlayers = e.currentPlayers;
                // The name is a temporary copy that is freed right after the callback returns, so
                // a callback that wants to keep it must copy the text.
                d.lpszSessionNameA = DPTextMake(e.name.c_str());
                DWORD t = timeout;
                BOOL more = callback(&d, &t, 0, context);
                DPTextFree(d.lpszSessionNameA);
                if (!more)
                    return DP_OK;
            }
            DWORD t = timeout;
            if (!callback(nullptr, &t, DPESC_TIMEDOUT, context) || (flags & DPENUMSESSIONS_ASYNC))
                return DP_OK;
        }
    }

    // Hosting finishes within the call. Joining is started here but carried out by the I/O thread,
    // while this thread waits for the role to leave Joining.
    HRESULT Open(DPSESSIONDESC2* desc, DWORD flags) override
    {
        if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2))
            return DPERR_INVALIDPARAMS;
        std::unique_lock guard(mu);
        if (!initialized)
            return DPERR_UNINITIALIZED;
        if (flags & DPOPEN_CREATE)
            return Host(*desc);
        if (!(flags & DPOPEN_JOIN))
            return DPERR_INVALIDFLAGS;
        if (role == Role::Host || role == Role::Client)
            return DPERR_ALREADYINITIALIZED;
        // With a join already running the description is not looked up again; the call just goes
        // on waiting. This is how an application polls with DPOPEN_RETURNSTATUS.
        if (role == Role::None) {
            auto it = cache.find(Key(desc->guidInstance));
            if (it == cache.end())
                return DPERR_NOSESSIONS;
            HRESULT hr = StartJoin(it->second);
            if (FAILED(hr))
                return hr;
        }
        // With DPOPEN_RETURNSTATUS each call waits at most 100 ms and reports DPERR_CONNECTING
        // while time remains. Otherwise the one call waits out the whole join time. The wait
        // releases mu, without which the I/O thread could not read the welcome.
        auto until = (flags & DPOPEN_RETURNSTATUS) ? Clock::now() + Ms(100) : joinDeadline;
        cv.wait_until(guard, until, [&] { return role != Role::Joining; });
        if (role == Role::Joining) {
            if (Clock::now() < joinDeadline)
                return DPERR_CONNECTING;
            DropConnection(*host, "the host did not answer");
            role = Role::None;
            // Tells the I/O thread that the Connection it may have listed before polling is about
            // to be freed.
            ++epoch;
            host.reset();
            return DPERR_TIMEOUT;
        }
        if (role == Role::Client) {
            sessionName = joinedName;
            return DP_OK;
        }
        return joinResult;
    }

    // The host gives out ids by itself. A joiner sends a numbered request and waits for the host's
    // answer. The name, data and data size arguments are ignored.
    HRESULT CreatePlayer(DPID* id, DPNAME*, HANDLE event, void*, DWORD, DWORD flags) override
    {
        if (!id)
            return DPERR_INVALIDPARAMS;
        std::unique_lock guard(mu);
        if (role == Role::Host) {
            bool server = flags & DPPLAYER_SERVERPLAYER;
            if (server && serverPlayer)
                return DPERR_CANTCREATEPLAYER;
            if (!server && maxPlayers && currentPlayers >= maxPlayers)
                return DPERR_CANTADDPLAYER;
            DPID newId = NextId();
            // The new player is entered after this loop, so it gets no message about its own
            // creation.
            for (auto& [other, player] : locals)
                QueueCreated(other, newId, flags & (DPPLAYER_SERVERPLAYER | DPPLAYER_SPECTATOR));
            locals[newId] = {event, flags};
            // The server player is announced to the joiners connected now; later ones learn its id
            // from the welcome. It is not counted in currentPlayers, so it takes no place under
            // the session limit.
            if (server) {
                serverPlayer = newId;
                std::vector<BYTE> m;
                auto at = BeginStream(m, smServerPlayer);
                Put32(m, newId);
                FinishStream(m, at);
                for (auto& c : joiners)
                    if (c->joined)
                        Write(*c, m);
            } else {
                ++currentPlayers;
            }
            *id = newId;
            return DP_OK;
        }
        if (role != Role::Client || !host || host->dead)
            return role == Role::Client ? DPERR_SESSIONLOST : DPERR_NOCONNECTION;
        if (flags & DPPLAYER_SERVERPLAYER)
            return DPERR_ACCESSDENIED;
        // The number ties the answer to this call. Several threads can have requests open at once,
        // each with its own entry in the map.
        DWORD request = ++nextRequest;
        auto pending = std::make_shared<PendingCreate>();
        pending->flags = flags;
        pending->event = event;
        creates[request] = pending;
        std::vector<BYTE> m;
        auto at = BeginStream(m, smCreatePlayer);
        Put32(m, request);
        Put32(m, flags & DPPLAYER_SPECTATOR);
        FinishStream(m, at);
        Write(*host, m);
        // The I/O thread marks the request done on an answer, and DropConnection or CloseSession
        // on a loss. The entry is erased in each case, so an answer after the timeout finds
        // nothing and is ignored.
        cv.wait_for(guard, Ms(kCreatePlayerMs), [&] { return pending->done; });
        creates.erase(request);
        if (!pending->done)
            return DPERR_TIMEOUT;
        if (SUCCEEDED(pending->result))
            *id = pending->id;
        return pending->result;
    }

    // Builds a compound address with one INet element per address. A host lists all its usable
    // addresses, while a joiner gives the one its connection to the host really uses.
    HRESULT GetPlayerAddress(DPID id, void* address, DWORD* size) override
    {
        if (!size)
            return DPERR_INVALIDPARAMS;
        std::vector<std::string> inet;
        {
            std::lock_guard guard(mu);
            if (!locals.count(id))
                return DPERR_INVALIDPLAYER;
            if (role == Role::Host) {
                inet = LocalAddresses(settings);
            } else if (host && host->fd >= 0) {
                sockaddr_in a{};
                socklen_t n = sizeof a;
                char text[INET_ADDRSTRLEN] = "";
                if (getsockname(host->fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
                    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
                inet.push_back(text);
            }
        }
        std::vector<DPCOMPOUNDADDRESSELEMENT> elements;
        // The elements point into the strings of inet, so that vector must stay unchanged until
        // BuildAddress returns. The size of each includes the terminating zero.
        elements.push_back({DPAID_ServiceProvider, sizeof(GUID), &DPSPGUID_TCPIP});
        for (const std::string& text : inet)
            elements.push_back({DPAID_INet, static_cast<DWORD>(text.size() + 1), text.c_str()});
        return dplay::BuildAddress(elements.data(), static_cast<DWORD>(elements.size()), address, size);
    }

    // Sends over the stream whatever the flags say; priority, timeout, context and message id are
    // ignored. DP_OK means the data was accepted for delivery, not that it arrived: a full inbox
    // drops it and a failing connection is found out later.
    HRESULT SendEx(DPID from, DPID to, DWORD, const void* data, DWORD size, DWORD, DWORD, void*, DWORD*) override
    {
        if (size > kMaxMessage)
            return DPERR_SENDTOOBIG;
        if (size && !data)
            return DPERR_INVALIDPARAMS;
        std::lock_guard guard(mu);
        if (!locals.count(from))
            return DPERR_INVALIDPLAYER;
        const BYTE* bytes = static_cast<const BYTE*>(data);
        if (role == Role::Host) {
            // Each joiner gets one copy on the wire, however many players it has, and its own
            // QueueData hands that to all of them. Joiners without a player are passed over, as
            // nobody there could receive it.
            if (to == DPID_ALLPLAYERS) {
                for (auto& c : joiners)
                    if (c->joined && !c->players.empty())
                        WriteData(*c, from, to, bytes, size);
                for (auto& [local, player] : locals)
                    if (local != from)
                        Queue(local, from, std::vector<BYTE>(bytes, bytes + size));
                return DP_OK;
            }
            if (locals.count(to)) {
                Queue(to, from, std::vector<BYTE>(bytes, bytes + size));
                return DP_OK;
            }
            for (auto& c : joiners)
                for (DPID p : c->players)
                    if (p == to) {
                        // Must return straight after the write: WriteData can end in
                        // DropConnection, which clears the player list this loop walks.
                        WriteData(*c, from, to, bytes, size);
                        return DP_OK;
                    }
            return DPERR_INVALIDPLAYER;
        }
        if (role != Role::Client)
            return DPERR_NOCONNECTION;
        if (!host || host->dead)
            return DPERR_SESSIONLOST;
        if (to == DPID_ALLPLAYERS || to == serverPlayer) {
            WriteData(*host, from, to, bytes, size);
            return DP_OK;
        }
        if (locals.count(to)) {
            Queue(to, from, std::vector<BYTE>(bytes, bytes + size));
            return DP_OK;
        }
        return DPERR_INVALIDPLAYER;
    }

    // Takes the oldest message that passes the filters. With the filter flags set, *from and *to
    // are inputs; on success both are overwritten with the ids of the message found.
    HRESULT Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size) override
    {
        if (!size || !from || !to)
            return DPERR_INVALIDPARAMS;
        std::lock_guard guard(mu);
        auto it = inbox.begin();
        for (; it != inbox.end(); ++it) {
            if ((flags & DPRECEIVE_TOPLAYER) && it->to != *to)
                continue;
            if ((flags & DPRECEIVE_FROMPLAYER) && it->from != *from)
                continue;
            break;
        }
        if (it == inbox.end())
            return DPERR_NOMESSAGES;
        DWORD need = static_cast<DWORD>(it->bytes.size());
        // The needed size is reported and the message stays in the inbox, so a caller may ask with
        // a size of 0, allocate, and call again. An empty message succeeds even with a null
        // buffer.
        if ((!data && need) || *size < need) {
            *size = need;
            return DPERR_BUFFERTOOSMALL;
        }
        if (need)
            std::memcpy(data, it->bytes.data(), need);
        *size = need;
        *from = it->from;
        *to = it->to;
        // A peek leaves both the message and the byte count alone. The count must fall by exactly
        // what Queue added, or the inbox limit would drift.
        if (!(flags & DPRECEIVE_PEEK)) {
            inboxBytes -= need;
            inbox.erase(it);
        }
        return DP_OK;
    }

    HRESULT DeletePlayerFromGroup(DPID, DPID) override
    {
        // Sessions here have no groups.
        return DPERR_INVALIDGROUP;
    }

    // Only players made through this object can be destroyed. The host tells its other local
    // players, a joiner tells the host, and the host then informs its own players.
    HRESULT DestroyPlayer(DPID id) override
    {
        std::lock_guard guard(mu);
        auto it = locals.find(id);
        if (it == locals.end())
            return DPERR_INVALIDPLAYER;
        locals.erase(it);
        if (role == Role::Host) {
            for (auto& [other, player] : locals)
                QueueDestroyed(other, id);
            // Joiners know no player but the server player by id, so only its end is sent to them.
            // It was not counted when created, hence no decrement in this branch.
            if (id == serverPlayer) {
                serverPlayer = 0;
                std::vector<BYTE> m;
                auto at = BeginStream(m, smDestroyPlayer);
                Put32(m, id);
                FinishStream(m, at);
                for (auto& c : joiners)
                    if (c->joined)
                        Write(*c, m);
            } else if (currentPlayers) {
                --currentPlayers;
            }
        } else if (role == Role::Client && host && !host->dead) {
            std::vector<BYTE> m;
            auto at = BeginStream(m, smDestroyPlayer);
            Put32(m, id);
            FinishStream(m, at);
            Write(*host, m);
        }
        return DP_OK;
    }

    // Ends the session but leaves the address, the session cache and a running asynchronous browse
    // in place, so the same object can host or join again.
    HRESULT Close() override
    {
        CloseSession();
        return DP_OK;
    }

private:
    // The raw bytes of the GUID as a string, which gives std::map an ordering to sort by.
    static std::string Key(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

    // Caller holds mu. Counts up from 0x1001 and starts there again on reaching DPID_UNKNOWN or
    // wrapping round to low values. Closing a session does not reset the count, so ids of an
    // earlier session do not come back at once.
    DPID NextId()
    {
        DPID id = nextId++;
        if (nextId == DPID_UNKNOWN || nextId < kFirstPlayerId)
            nextId = kFirstPlayerId;
        return id;
    }

    // Ends the I/O thread's poll early so that it looks at changed sockets or buffers. Several
    // wakes add up in the eventfd and are cleared by one read. Should the write fail, the 100 ms
    // poll limit still brings the thread round.
    void Wake()
    {
        if (wake >= 0) {
            std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
        }
    }

    // Caller holds mu.
    void EnsureThread()
    {
        // The thread starts with the first session or asynchronous browse and then runs until the
        // object is destroyed, across any number of Close calls.
        if (!io.joinable())
            io = std::thread([this] { Run(); });
    }

    // --- local delivery (caller holds mu)
    void Queue(DPID to, DPID from, std::vector<BYTE> bytes)
    {
        auto player = locals.find(to);
        if (player == locals.end())
            return;
        // The new message is dropped, not an old one, so what is already queued keeps its order.
        if (inbox.size() >= kMaxQueuedMessages || inboxBytes + bytes.size() > kMaxQueuedBytes) {
            dplay::Log("dplay: receive queue full, message for %u dropped", to);
            return;
        }
        inboxBytes += bytes.size();
        inbox.push_back({from, to, std::move(bytes)});
        if (player->second.event)
            SetEvent(player->second.event);
    }

    // Data from a peer for one local player or, to all players, every one.
    void QueueData(DPID from, DPID to, std::vector<BYTE> payload)
    {
        if (to == DPID_ALLPLAYERS) {
            for (auto& [local, player] : locals)
                Queue(local, from, payload);
        } else {
            Queue(to, from, std::move(payload));
        }
    }

    void QueueCreated(DPID to, DPID id, DWORD flags)
    {
        // The structure is cleared first because its bytes go to the application as they are,
        // fields without a value included.
        DPMSG_CREATEPLAYERORGROUP m{};
        m.dwFlags = flags;
        m.dwType = DPSYS_CREATEPLAYERORGROUP;
        m.dwPlayerType = DPPLAYERTYPE_PLAYER;
        m.dpId = id;
        m.dwCurrentPlayers = currentPlayers;
        m.dpnName.dwSize = sizeof(DPNAME);
        const BYTE* b = reinterpret_cast<const BYTE*>(&m);
        Queue(to, DPID_SYSMSG, std::vector<BYTE>(b, b + sizeof m));
    }

    void QueueDestroyed(DPID to, DPID id)
    {
        DPMSG_DESTROYPLAYERORGROUP m{};
        m.dwType = DPSYS_DESTROYPLAYERORGROUP;
        m.dwPlayerType = DPPLAYERTYPE_PLAYER;
        m.dpId = id;
        m.dpnName.dwSize = sizeof(DPNAME);
        const BYTE* b = reinterpret_cast<const BYTE*>(&m);
        Queue(to, DPID_SYSMSG, std::vector<BYTE>(b, b + sizeof m));
    }

    // Queued last when the host is lost, after the notice that the server player is gone.
    void QueueSessionLost(DPID to)
    {
        DPMSG_SESSIONLOST m{DPSYS_SESSIONLOST};
        const BYTE* b = reinterpret_cast<const BYTE*>(&m);
        Queue(to, DPID_SYSMSG, std::vector<BYTE>(b, b + sizeof m));
    }

    // --- connection output (caller holds mu)
    void Write(Connection& c, const std::vector<BYTE>& bytes)
    {
        if (c.dead)
            return;
        if (c.out.size() - c.outAt + bytes.size() > kMaxOutgoing) {
            DropConnection(c, "the peer does not read");
            return;
        }
        c.out.insert(c.out.end(), bytes.begin(), bytes.end());
        c.lastSend = Clock::now();
        // While the connect is unfinished the bytes just wait. The hello of StartJoin is stored
        // this way and leaves when the I/O thread sees the socket writable.
        if (!c.connecting)
            Flush(c);
        // Something is left over, so the thread has to rebuild its poll list with POLLOUT for this
        // socket; without the wake that would wait for the current poll to end.
        if (c.outAt < c.out.size())
            Wake();
    }

    void WriteData(Connection& c, DPID from, DPID to, const BYTE* data, DWORD size)
    {
        std::vector<BYTE> m;
        m.reserve(4 + 1 + kDataHeader + size);
        auto at = BeginStream(m, smData);
        Put32(m, from);
        Put32(m, to);
        PutBytes(m, data, size);
        FinishStream(m, at);
        Write(c, m);
    }

    // Sends until the buffer is empty or the kernel takes no more. The remainder stays for the
    // next POLLOUT. MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that
    // would end the process.
    void Flush(Connection& c)
    {
        while (!c.dead && c.outAt < c.out.size()) {
            ssize_t n = send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.outAt += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            DropConnection(c, "write failed");
            return;
        }
        if (c.outAt == c.out.size()) {
            c.out.clear();
            c.outAt = 0;
        }
    }

    // Marks the connection dead and tells the local players what it meant.
    void DropConnection(Connection& c, const char* why)
    {
        if (c.dead)
            return;
        c.dead = true;
        if (c.fd >= 0) {
            close(c.fd);
            c.fd = -1;
        }
        // At the host a lost joiner takes its players with it: each is uncounted and reported as
        // destroyed to every local player.
        if (role == Role::Host) {
            if (c.joined || !c.players.empty())
                dplay::Log("dplay: joiner %s gone (%s)", AddressText(c.peer).c_str(), why);
            for (DPID p : c.players) {
                if (currentPlayers)
                    --currentPlayers;
                for (auto& [local, player] : locals)
                    QueueDestroyed(local, p);
            }
            c.players.clear();
        } else if (&c == host.get()) {
            dplay::Log("dplay: host %s gone (%s)", AddressText(c.peer).c_str(), why);
            // A loss during the join ends it with DPERR_NOSESSIONS. Callers with a more exact
            // result set it and move the role away from Joining first, so that it is not
            // overwritten here.
            if (role == Role::Joining) {
                joinResult = DPERR_NOSESSIONS;
                role = Role::None;
            } else if (role == Role::Client) {
                for (auto& [local, player] : locals) {
                    if (serverPlayer)
                        QueueDestroyed(local, serverPlayer);
                    QueueSessionLost(local);
                }
                serverPlayer = 0;
            }
            // A CreatePlayer still waiting for the host's answer would otherwise sit out its full
            // 10 seconds.
            for (auto& [request, pending] : creates) {
                pending->done = true;
                pending->result = DPERR_SESSIONLOST;
            }
            cv.notify_all();
        }
    }

    // --- hosting (caller holds mu)
    HRESULT Host(const DPSESSIONDESC2& desc)
    {
        if (role != Role::None)
            return DPERR_ALREADYINITIALIZED;
        sockaddr_in bindTo{};
        bindTo.sin_family = AF_INET;
        bindTo.sin_addr.s_addr = htonl(INADDR_ANY);
        if (!settings.bindAddress.empty() && inet_pton(AF_INET, settings.bindAddress.c_str(), &bindTo.sin_addr) != 1)
            return DPERR_CANNOTCREATESERVER;
        int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int on = 1;
        bool ok = tcp >= 0 && udp >= 0;
        if (ok) {
            setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            // Port 0 lets the system choose a free TCP port. It is read back with getsockname and
            // told to browsers in each reply, so only the discovery port has to be known
            // beforehand.
            bindTo.sin_port = 0;
            ok = bind(tcp, reinterpret_cast<sockaddr*>(&bindTo), sizeof bindTo) == 0 && listen(tcp, 16) == 0;
        }
        if (ok) {
            setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            sockaddr_in u = bindTo;
            u.sin_port = htons(settings.port);
            ok = bind(udp, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0;
        }
        if (!ok) {
            dplay::Log("dplay: cannot host: %s", std::strerror(errno));
            if (tcp >= 0)
                close(tcp);
            if (udp >= 0)
                close(udp);
            return DPERR_CANNOTCREATESERVER;
        }
        sockaddr_in bound{};
        socklen_t n = sizeof bound;
        getsockname(tcp, reinterpret_cast<sockaddr*>(&bound), &n);
        listenFd = tcp;
        discoveryFd = udp;
        listenPort = ntohs(bound.sin_port);
        instance = NewInstanceGuid();
        application = desc.guidApplication;
        sessionFlags = desc.dwFlags;
        maxPlayers = desc.dwMaxPlayers;
        currentPlayers = 0;
        sessionName = DPTextGet(desc.lpszSessionNameA);
        // Cut to leave room for the terminator in the fixed name field of the wire messages.
        if (sessionName.size() >= kNameField)
            sessionName.resize(kNameField - 1);
        role = Role::Host;
        EnsureThread();
        Wake();
        return DP_OK;
    }

    // --- joining (caller holds mu)
    HRESULT StartJoin(const SessionEntry& e)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return DPERR_NOCONNECTION;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        int r = connect(fd, reinterpret_cast<const sockaddr*>(&e.host), sizeof e.host);
        // A non-blocking connect normally reports EINPROGRESS and finishes later. An immediate
        // success clears connecting, and the hello can go out straight away.
        if (r != 0 && errno != EINPROGRESS) {
            close(fd);
            return DPERR_NOSESSIONS;
        }
        // A dead Connection from an earlier attempt may still be in host and is freed by the
        // assignment below, so the I/O thread's list has to be declared stale.
        ++epoch;
        host = std::make_unique<Connection>();
        host->fd = fd;
        host->peer = e.host;
        host->connecting = r != 0;
        host->opened = host->lastRecv = host->lastSend = Clock::now();
        instance = e.instance;
        application = e.application;
        joinedName = e.name;
        std::vector<BYTE> hello;
        auto at = BeginStream(hello, smHello);
        // Body layout: magic at 0, version at 4, three filler bytes, application at 8, instance at
        // 24. HostMessage reads the two GUIDs at those offsets.
        Put32(hello, kMagic);
        hello.push_back(kVersion);
        hello.insert(hello.end(), 3, 0);
        PutGuid(hello, e.application);
        PutGuid(hello, e.instance);
        FinishStream(hello, at);
        // Role and result are set before the write, since a write that fails at once runs
        // DropConnection, which acts on the Joining role and leaves the result for Open.
        role = Role::Joining;
        joinResult = DPERR_CONNECTING;
        joinDeadline = Clock::now() + Ms(kJoinMs);
        Write(*host, hello);
        EnsureThread();
        Wake();
        return DP_OK;
    }

    // Takes mu itself, so the caller must not hold it. Peers get no farewell message; they notice
    // the closed socket.
    void CloseSession()
    {
        std::lock_guard guard(mu);
        // Connections are freed below while the I/O thread may be in poll with pointers to them.
        // The changed epoch makes it throw its list away when it gets the lock.
        ++epoch;
        for (auto& c : joiners)
            if (c->fd >= 0)
                close(c->fd);
        joiners.clear();
        if (host && host->fd >= 0)
            close(host->fd);
        host.reset();
        if (listenFd >= 0)
            close(listenFd);
        if (discoveryFd >= 0)
            close(discoveryFd);
        listenFd = discoveryFd = -1;
        // Entries are only marked here; each waiting CreatePlayer erases its own after waking.
        for (auto& [request, pending] : creates) {
            pending->done = true;
            pending->result = DPERR_SESSIONLOST;
        }
        locals.clear();
        serverPlayer = 0;
        currentPlayers = 0;
        role = Role::None;
        cv.notify_all();
        Wake();
    }

    // --- browsing
    std::vector<SessionEntry> Remember(const std::vector<SessionEntry>& found)
    {
        std::lock_guard guard(mu);
        for (const SessionEntry& e : found)
            Cache(e);
        return found;
    }

    // Caller holds mu.
    void Cache(const SessionEntry& e)
    {
        // A full cache gives up the entry not heard from for the longest time. A session already
        // listed is just refreshed and pushes nothing out.
        if (cache.size() >= kMaxCachedSessions && !cache.count(Key(e.instance))) {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->second.seen < oldest->second.seen)
                    oldest = it;
            cache.erase(oldest);
        }
        cache[Key(e.instance)] = e;
    }

    // The nonce comes back in each answer and marks it as belonging to this browse; ReadReply
    // discards answers that carry another one.
    static std::vector<BYTE> EnumRequest(const GUID& application, DWORD nonce)
    {
        std::vector<BYTE> m;
        DatagramHeader(m, dgEnumRequest);
        PutGuid(m, application);
        Put32(m, nonce);
        return m;
    }

    // A reply or refusal for one of our requests; false for anything else.
    static bool ReadReply(const BYTE* bytes, std::size_t n, const sockaddr_in& from, const GUID& application,
                          DWORD nonce, bool& none, SessionEntry& e)
    {
        BYTE kind;
        const char* why = nullptr;
        if (!ParseDatagram(bytes, n, kind, &why)) {
            dplay::Log("dplay: datagram from %s dropped: %s", AddressText(from).c_str(), why);
            return false;
        }
        if (kind != dgEnumReply && kind != dgEnumNone)
            return false;
        // The fields sit at application 0, nonce 16, instance 20, port 36, flags 40, limit 44,
        // count 48 and name 52, in the order AnswerEnumerations writes them. A refusal ends after
        // the nonce, so the rest is read only for a real reply.
        const BYTE* b = bytes + kDatagramHeader;
        GUID app = GetGuid(b);
        if (Get32(b + 16) != nonce || (!(application == GUID_NULL) && !(app == application)))
            return false;
        none = kind == dgEnumNone;
        if (none)
            return true;
        e.application = app;
        e.instance = GetGuid(b + 20);
        WORD port = Get16(b + 36);
        e.flags = Get32(b + 40);
        e.maxPlayers = Get32(b + 44);
        e.currentPlayers = Get32(b + 48);
        e.name = GetName(b + 52);
        // The reply carries just a port. The address is the one the datagram came from, which is
        // an address this machine can evidently hear from. A reply with port 0 is rejected, as
        // nobody could connect to it.
        e.host = from;
        e.host.sin_port = htons(port);
        e.seen = Clock::now();
        return port != 0;
    }

    // Browses on a socket of its own and without mu, so the object stays usable meanwhile. With
    // one known target the first answer ends it; with broadcasts it listens for the full time, as
    // more hosts may follow.
    std::vector<SessionEntry> EnumerateSync(const std::vector<sockaddr_in>& targets, bool unicast,
                                            const GUID& application, DWORD timeout)
    {
        std::vector<SessionEntry> found;
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 || targets.empty()) {
            if (fd >= 0)
                close(fd);
            return found;
        }
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // A connected socket hears the refusal of a machine without a host.
        if (unicast)
            connect(fd, reinterpret_cast<const sockaddr*>(&targets[0]), sizeof targets[0]);
        DWORD nonce = static_cast<DWORD>(Mix(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count())));
        std::vector<BYTE> request = EnumRequest(application, nonce);
        auto deadline = Clock::now() + Ms(timeout);
        auto nextSend = Clock::now();
        bool answered = false;
        while (!answered) {
            auto now = Clock::now();
            if (now >= deadline)
                break;
            if (now >= nextSend) {
                for (const sockaddr_in& t : targets)
                    sendto(fd, request.data(), request.size(), MSG_NOSIGNAL,
                           unicast ? nullptr : reinterpret_cast<const sockaddr*>(&t), unicast ? 0 : sizeof t);
                // Datagrams can get lost, so the request is repeated every 300 ms. A timeout of
                // 2000 gives up to seven rounds, at about 0, 300, 600 and so on to 1800 ms.
                nextSend = now + Ms(300);
            }
            auto wait = std::min(deadline, nextSend) - now;
            pollfd p{fd, POLLIN, 0};
            // The cast rounds down, and a remainder of 0.4 ms would become 0 and make the loop
            // spin. Adding 1 makes it sleep past the due time instead.
            poll(&p, 1, static_cast<int>(std::chrono::duration_cast<Ms>(wait).count()) + 1);
            for (;;) {
                BYTE buffer[512];
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n < 0) {
                    // The target machine answered that nothing listens on the port. That is a
                    // final answer, so the rest of the timeout is not waited out.
                    if (errno == ECONNREFUSED && unicast)
                        answered = true;
                    if (errno == EINTR)
                        continue;
                    break;
                }
                bool none = false;
                SessionEntry e;
                if (!ReadReply(buffer, static_cast<std::size_t>(n), from, application, nonce, none, e))
                    continue;
                if (!none) {
                    // The same host answers each repeat and each broadcast address it hears, so
                    // instances already found are skipped.
                    bool known = false;
                    for (auto& f : found)
                        known = known || f.instance == e.instance;
                    if (!known && found.size() < kMaxCachedSessions)
                        found.push_back(e);
                }
                if (unicast)
                    answered = true;
            }
        }
        close(fd);
        return Remember(found);
    }

    // Keeps one browse running in the background and returns what the cache holds now. The I/O
    // thread repeats the requests and stores the answers between calls.
    std::vector<SessionEntry> EnumerateAsync(const std::vector<sockaddr_in>& targets, const GUID& application,
                                             DWORD interval)
    {
        std::unique_lock guard(mu);
        bool first = false;
        // Only the first call, or one for another application, opens a socket. Later calls keep
        // the targets and interval of the running browse, whatever they pass.
        if (asyncFd < 0 || !(asyncApplication == application)) {
            CloseAsyncLocked();
            asyncFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (asyncFd < 0)
                return {};
            int on = 1;
            setsockopt(asyncFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            asyncTargets = targets;
            asyncApplication = application;
            // Not below 250 ms, however short a timeout the application gives, so the network is
            // not flooded with requests.
            asyncInterval = std::max<DWORD>(interval, 250);
            asyncNonce = static_cast<DWORD>(Mix(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^ 0x5A5A));
            asyncReplies = 0;
            asyncSince = Clock::now();
            SendAsyncRequests();
            EnsureThread();
            Wake();
            first = true;
        }
        if (first) {
            // Let the first round of answers come in before reporting.
            auto until = Clock::now() + Ms(250);
            // Waits up to 250 ms for a first answer, then 30 ms more so that other hosts answering
            // the same round are included. Both waits release mu, which the I/O thread needs to
            // store answers.
            if (cv.wait_until(guard, until, [&] { return asyncReplies > 0; }))
                cv.wait_for(guard, Ms(30), [] { return false; });
        }
        std::vector<SessionEntry> found;
        // A host may miss a few rounds before it disappears: an interval of 2000 ms allows 6000 ms
        // of silence, one of 500 ms allows the minimum of 3000. Expired entries leave the cache
        // and can no longer be joined.
        auto expiry = Clock::now() - Ms(std::max<DWORD>(3 * asyncInterval, 3000));
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.seen < expiry) {
                it = cache.erase(it);
                continue;
            }
            // Entries last seen before this browse began are held back, so an old result is not
            // shown as a fresh answer.
            if ((application == GUID_NULL || it->second.application == application) && it->second.seen >= asyncSince)
                found.push_back(it->second);
            ++it;
        }
        return found;
    }

    // Caller holds mu.
    void SendAsyncRequests()
    {
        std::vector<BYTE> request = EnumRequest(asyncApplication, asyncNonce);
        for (const sockaddr_in& t : asyncTargets)
            sendto(asyncFd, request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&t), sizeof t);
        asyncNextSend = Clock::now() + Ms(asyncInterval);
    }

    void CloseAsync()
    {
        std::lock_guard guard(mu);
        CloseAsyncLocked();
    }

    // Caller holds mu. The epoch stays as it is, because no Connection is tied to this socket.
    void CloseAsyncLocked()
    {
        if (asyncFd >= 0)
            close(asyncFd);
        asyncFd = -1;
    }

    // --- the I/O thread
    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<Connection*> owners;
        std::unique_lock guard(mu);
        while (!stopping) {
            fds.clear();
            owners.clear();
            auto add = [&](int fd, short events, Connection* owner) {
                fds.push_back({fd, events, 0});
                owners.push_back(owner);
            };
            add(wake, POLLIN, nullptr);
            if (listenFd >= 0)
                add(listenFd, POLLIN, nullptr);
            if (discoveryFd >= 0)
                add(discoveryFd, POLLIN, nullptr);
            if (asyncFd >= 0)
                add(asyncFd, POLLIN, nullptr);
            // POLLOUT is asked for only while a connect or unsent bytes wait for it. An idle
            // socket is nearly always writable, and poll would return without pause.
            auto watch = [&](Connection& c) {
                if (c.dead)
                    return;
                short events = POLLIN;
                if (c.connecting || c.outAt < c.out.size())
                    events |= POLLOUT;
                add(c.fd, events, &c);
            };
            for (auto& c : joiners)
                watch(*c);
            if (host)
                watch(*host);
            // While mu is free a caller may mark a connection dead, which leaves the pointer
            // valid, or free it, which changes the epoch. Comparing the two values afterwards
            // tells whether the pointers in owners may be used.
            unsigned seen = epoch;
            guard.unlock();
            // The limit of 100 ms also sets how often Timers runs, so pings and timeouts can come
            // about that much late.
            poll(fds.data(), fds.size(), 100);
            guard.lock();
            if (stopping)
                break;
            // Nothing is lost by skipping the round: poll reports a socket again for as long as
            // its data has not been read.
            if (seen != epoch)
                continue;  // connections were closed or replaced meanwhile
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                int fd = fds[i].fd;
                if (fd == wake) {
                    std::uint64_t value;
                    [[maybe_unused]] ssize_t n = read(wake, &value, sizeof value);
                } else if (owners[i]) {
                    Connection& c = *owners[i];
                    // An earlier entry of this round, or a caller during the poll, may have
                    // dropped the connection.
                    if (c.dead || c.fd != fd)
                        continue;
                    if (c.connecting && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                        // Writable only says that the connect has ended. SO_ERROR tells how: 0 is
                        // success, anything else is the reason it failed.
                        int error = 0;
                        socklen_t n = sizeof error;
                        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &n);
                        if (error) {
                            DropConnection(c, std::strerror(error));
                            continue;
                        }
                        c.connecting = false;
                    }
                    // Hang-ups and errors are taken to the read path too, where recv returns what
                    // is still buffered and then the end or the error that drops the connection.
                    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                        ReadConnection(c);
                    if (!c.dead && !c.connecting && (fds[i].revents & POLLOUT))
                        Flush(c);
                } else if (fd == listenFd) {
                    Accept();
                } else if (fd == discoveryFd) {
                    AnswerEnumerations();
                } else if (fd == asyncFd) {
                    ReadAsyncReplies();
                }
            }
            Timers();
            // Must come after the loop and the timers, which still use the pointers in owners and
            // the joiners list.
            Sweep();
        }
    }

    // Takes all waiting connections until accept4 finds none. A new one counts as no member yet;
    // its hello has to arrive first.
    void Accept()
    {
        for (;;) {
            sockaddr_in peer{};
            socklen_t n = sizeof peer;
            int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // The connection is accepted and closed instead of being left waiting, since a pending
            // one would keep the listening socket readable and wake the thread without end.
            if (joiners.size() >= kMaxConnections) {
                dplay::Log("dplay: connection from %s refused: too many", AddressText(peer).c_str());
                close(fd);
                continue;
            }
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->peer = peer;
            c->opened = c->lastRecv = c->lastSend = Clock::now();
            joiners.push_back(std::move(c));
        }
    }

    void AnswerEnumerations()
    {
        // At most 64 datagrams a round, so a burst of requests cannot keep the thread from the
        // connections. The rest is reported by the next poll.
        for (int i = 0; i < 64; ++i) {
            BYTE buffer[512];
            sockaddr_in from{};
            socklen_t n = sizeof from;
            ssize_t got = recvfrom(discoveryFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got < 0)
                return;
            BYTE kind;
            const char* why = nullptr;
            if (!ParseDatagram(buffer, static_cast<std::size_t>(got), kind, &why)) {
                dplay::Log("dplay: datagram from %s dropped: %s", AddressText(from).c_str(), why);
                continue;
            }
            if (kind != dgEnumRequest)
                continue;
            const BYTE* b = buffer + kDatagramHeader;
            GUID app = GetGuid(b);
            DWORD nonce = Get32(b + 16);
            std::vector<BYTE> reply;
            // A request with a null application matches any session. One that does not match still
            // gets an answer, with its own application id and nonce, so a browser asking this
            // machine directly need not wait for its timeout.
            if (role == Role::Host && (app == GUID_NULL || app == application)) {
                DatagramHeader(reply, dgEnumReply);
                PutGuid(reply, application);
                Put32(reply, nonce);
                PutGuid(reply, instance);
                Put16(reply, listenPort);
                Put16(reply, 0);
                Put32(reply, sessionFlags);
                Put32(reply, maxPlayers);
                Put32(reply, currentPlayers);
                PutName(reply, sessionName.c_str());
            } else {
                DatagramHeader(reply, dgEnumNone);
                PutGuid(reply, app);
                Put32(reply, nonce);
            }
            sendto(discoveryFd, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), n);
        }
    }

    void ReadAsyncReplies()
    {
        for (int i = 0; i < 64; ++i) {
            BYTE buffer[512];
            sockaddr_in from{};
            socklen_t n = sizeof from;
            ssize_t got = recvfrom(asyncFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got < 0)
                return;
            bool none = false;
            SessionEntry e;
            if (ReadReply(buffer, static_cast<std::size_t>(got), from, asyncApplication, asyncNonce, none, e) && !none) {
                Cache(e);
                ++asyncReplies;
                // Wakes the first EnumerateAsync call, which waits for the reply count to rise.
                cv.notify_all();
            }
        }
    }

    void ReadConnection(Connection& c)
    {
        BYTE buffer[16384];
        // Up to 8 reads of 16384 bytes, so one connection gets at most 128 KiB a round before the
        // others have their turn.
        for (int pass = 0; pass < 8 && !c.dead; ++pass) {
            ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) {
                DropConnection(c, "closed");
                return;
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    break;
                DropConnection(c, std::strerror(errno));
                return;
            }
            c.lastRecv = Clock::now();
            c.reader.Feed(buffer, static_cast<std::size_t>(n));
            BYTE kind;
            const BYTE* body;
            std::size_t size;
            // One read can hold several messages or just part of one. Whole ones are handled in
            // order, and the reader keeps the rest until more bytes come.
            for (;;) {
                ReadResult r = c.reader.Next(kind, body, size);
                if (r == ReadResult::NeedMore)
                    break;
                if (r == ReadResult::Bad) {
                    DropConnection(c, c.reader.Error());
                    return;
                }
                const char* why = nullptr;
                // The handlers read fields at fixed offsets without looking at the length, so a
                // message has to pass this check before it gets to them.
                if (!CheckStreamMessage(kind, body, size, &why)) {
                    DropConnection(c, why);
                    return;
                }
                if (role == Role::Host)
                    HostMessage(c, kind, body, size);
                else
                    JoinerMessage(c, kind, body, size);
                // The handler may have dropped the connection, and messages left in the reader
                // must not be acted on after that.
                if (c.dead)
                    return;
            }
            // A short read means the socket was probably empty, which saves another call.
            if (static_cast<std::size_t>(n) < sizeof buffer)
                break;
        }
    }

    void HostMessage(Connection& c, BYTE kind, const BYTE* body, std::size_t size)
    {
        // A ping has no content to handle; its arrival has already renewed lastRecv.
        if (kind == smPing)
            return;
        if (!c.joined) {
            if (kind != smHello) {
                DropConnection(c, "no hello");
                return;
            }
            GUID app = GetGuid(body + 8);
            GUID wanted = GetGuid(body + 24);
            HRESULT refusal = DP_OK;
            // The application must match exactly. The instance may be null, which accepts whatever
            // session is running here.
            if (!(app == application) || (!(wanted == GUID_NULL) && !(wanted == instance)))
                refusal = DPERR_NOSESSIONS;
            else if ((maxPlayers && currentPlayers >= maxPlayers) ||
                     (sessionFlags & (DPSESSION_JOINDISABLED | DPSESSION_NEWPLAYERSDISABLED)))
                refusal = DPERR_NONEWPLAYERS;
            std::vector<BYTE> m;
            if (refusal != DP_OK) {
                auto at = BeginStream(m, smRefused);
                Put32(m, static_cast<DWORD>(refusal));
                FinishStream(m, at);
                // The refusal has to be sent before the drop, which closes the socket; whatever is
                // left in the buffer then does not go out.
                Write(c, m);
                Flush(c);
                DropConnection(c, "refused");
                return;
            }
            auto at = BeginStream(m, smWelcome);
            // Body layout: magic 0, version 4, filler, instance 8, server player 24, flags 28,
            // limit 32, count 36, name 40. JoinerMessage reads the instance, the server player and
            // the name at these offsets.
            Put32(m, kMagic);
            m.push_back(kVersion);
            m.insert(m.end(), 3, 0);
            PutGuid(m, instance);
            Put32(m, serverPlayer);
            Put32(m, sessionFlags);
            Put32(m, maxPlayers);
            Put32(m, currentPlayers);
            PutName(m, sessionName.c_str());
            FinishStream(m, at);
            c.joined = true;
            Write(c, m);
            return;
        }
        auto owns = [&](DPID id) {
            for (DPID p : c.players)
                if (p == id)
                    return true;
            return false;
        };
        switch (kind) {
        case smCreatePlayer: {
            DWORD request = Get32(body);
            DWORD flags = Get32(body + 4) & DPPLAYER_SPECTATOR;
            HRESULT hr = DP_OK;
            DPID id = 0;
            // The limit is tested again although the hello passed it. With a limit of 8 and 7
            // players two joiners can both be welcomed; the first request takes the last place and
            // the second is refused.
            if (c.players.size() >= kMaxPlayersPerConnection || (maxPlayers && currentPlayers >= maxPlayers)) {
                hr = DPERR_CANTADDPLAYER;
            } else {
                id = NextId();
                c.players.push_back(id);
                ++currentPlayers;
            }
            // Failure is answered as well, with id 0, so the joiner's CreatePlayer returns at once
            // instead of waiting for its timeout.
            std::vector<BYTE> m;
            auto at = BeginStream(m, smPlayerCreated);
            Put32(m, request);
            Put32(m, static_cast<DWORD>(hr));
            Put32(m, id);
            FinishStream(m, at);
            Write(c, m);
            if (SUCCEEDED(hr))
                for (auto& [local, player] : locals)
                    QueueCreated(local, id, flags);
            return;
        }
        case smDestroyPlayer: {
            DPID id = Get32(body);
            for (auto it = c.players.begin(); it != c.players.end(); ++it)
                if (*it == id) {
                    c.players.erase(it);
                    if (currentPlayers)
                        --currentPlayers;
                    for (auto& [local, player] : locals)
                        QueueDestroyed(local, id);
                    return;
                }
            dplay::Log("dplay: joiner %s destroyed a player it does not own", AddressText(c.peer).c_str());
            return;
        }
        case smData: {
            DPID from = Get32(body);
            DPID to = Get32(body + 4);
            // A joiner may speak only for players it created, so the sender id that the
            // application sees is one the host itself gave to this connection.
            if (!owns(from)) {
                dplay::Log("dplay: data from %s as player %u, which it does not own, dropped",
                           AddressText(c.peer).c_str(), from);
                return;
            }
            QueueData(from, to, std::vector<BYTE>(body + kDataHeader, body + size));
            return;
        }
        default:
            dplay::Log("dplay: message %u from joiner %s dropped", kind, AddressText(c.peer).c_str());
        }
    }

    void JoinerMessage(Connection& c, BYTE kind, const BYTE* body, std::size_t size)
    {
        if (kind == smPing)
            return;
        if (role == Role::Joining) {
            if (kind == smWelcome) {
                // The session may have been replaced since it was browsed, with a new one at the
                // same address and port. Its different instance ends the join.
                if (!(GetGuid(body + 8) == instance)) {
                    joinResult = DPERR_NOSESSIONS;
                    role = Role::None;
                    DropConnection(c, "another session answered");
                } else {
                    serverPlayer = Get32(body + 24);
                    joinedName = GetName(body + 40);
                    c.joined = true;
                    role = Role::Client;
                }
            } else if (kind == smRefused) {
                joinResult = static_cast<HRESULT>(Get32(body));
                // Open returns this value as it is. A success code inside a refusal would make the
                // application believe it had joined.
                if (SUCCEEDED(joinResult))
                    joinResult = DPERR_NOSESSIONS;
                // The role changes before the drop so that DropConnection does not replace the
                // host's reason with DPERR_NOSESSIONS.
                role = Role::None;
                DropConnection(c, "refused");
            } else {
                DropConnection(c, "no welcome");
            }
            cv.notify_all();
            return;
        }
        switch (kind) {
        case smPlayerCreated: {
            // No entry means that the caller gave up waiting.
            auto it = creates.find(Get32(body));
            if (it == creates.end())
                return;
            PendingCreate& p = *it->second;
            p.result = static_cast<HRESULT>(Get32(body + 4));
            p.id = Get32(body + 8);
            // Checks the granted id before it becomes a key: reserved ids, DPID_UNKNOWN and an id
            // already used here turn the answer into a failure.
            if (SUCCEEDED(p.result) && (p.id <= 0x1FF || p.id == DPID_UNKNOWN || locals.count(p.id)))
                p.result = DPERR_CANTCREATEPLAYER;
            // The player is entered here and not by the waiting thread. Data for it may follow in
            // the same read, and Queue would discard that if the id were still unknown.
            if (SUCCEEDED(p.result))
                locals[p.id] = {p.event, p.flags};
            p.done = true;
            cv.notify_all();
            return;
        }
        case smServerPlayer:
            serverPlayer = Get32(body);
            return;
        case smDestroyPlayer: {
            DPID id = Get32(body);
            if (id && id == serverPlayer) {
                for (auto& [local, player] : locals)
                    QueueDestroyed(local, id);
                serverPlayer = 0;
            }
            return;
        }
        case smData: {
            // The host is the only peer a joiner has, so its word on the sender holds.
            DPID from = Get32(body);
            DPID to = Get32(body + 4);
            // Applications recognise system messages by this sender id and read the bytes as a
            // DPMSG structure, so those are made locally only.
            if (from == DPID_SYSMSG) {
                dplay::Log("dplay: data from the host as the system dropped");
                return;
            }
            QueueData(from, to, std::vector<BYTE>(body + kDataHeader, body + size));
            return;
        }
        default:
            dplay::Log("dplay: message %u from the host dropped", kind);
        }
    }

    // Runs once a round under mu. It drops silent connections, keeps quiet ones alive, and repeats
    // the browse request when it is due.
    void Timers()
    {
        auto now = Clock::now();
        auto ping = [&](Connection& c) {
            if (c.dead || c.connecting)
                return;
            if (now - c.lastRecv > Ms(settings.timeout)) {
                DropConnection(c, "silent past the keep-alive time");
                return;
            }
            // Pings are accepted before the hello and renew lastRecv, so silence alone would not
            // end such a connection. Its age since opening does.
            if (!c.joined && now - c.opened > Ms(settings.timeout)) {
                DropConnection(c, "no hello in time");
                return;
            }
            // Write renews lastSend for every message, so a ping goes out only after an interval
            // in which nothing else was sent.
            if (c.joined && now - c.lastSend >= Ms(settings.pingInterval)) {
                std::vector<BYTE> m;
                auto at = BeginStream(m, smPing);
                FinishStream(m, at);
                Write(c, m);
            }
        };
        for (auto& c : joiners)
            ping(*c);
        if (host)
            ping(*host);
        if (asyncFd >= 0 && now >= asyncNextSend)
            SendAsyncRequests();
    }

    // Frees dead joiners. The epoch need not change, because the only pointers kept outside the
    // lock belong to this same thread. A dead host stays, so that calls can report the lost
    // session.
    void Sweep()
    {
        for (auto it = joiners.begin(); it != joiners.end();)
            it = (*it)->dead ? joiners.erase(it) : it + 1;
    }

    // Guards all the members below that change after construction. The private helpers expect it
    // to be held, except CloseSession, CloseAsync, Remember, EnumerateSync and EnumerateAsync,
    // which lock it themselves or work without it; locking twice would deadlock.
    std::mutex mu;
    // Shared by Open, CreatePlayer and EnumerateAsync, which wait for different things, so it is
    // signalled with notify_all and each waiter tests its own condition.
    std::condition_variable cv;
    dplay::SettingsView settings;
    std::thread io;
    int wake = -1;
    bool stopping = false;
    unsigned epoch = 0;  // changes whenever connections the I/O thread may hold go away

    bool initialized = false;
    std::string target;
    WORD targetPort = 0;

    Role role = Role::None;
    GUID instance{};
    GUID application{};
    DWORD sessionFlags = 0;
    DWORD maxPlayers = 0;
    // Kept only while hosting: the host's own players apart from the server player, plus those of
    // all joiners.
    DWORD currentPlayers = 0;
    std::string sessionName;
    DPID serverPlayer = 0;
    DPID nextId = kFirstPlayerId;
    // The players made through this object, in either role. Only these can send, receive or be
    // destroyed here.
    std::map<DPID, LocalPlayer> locals;
    std::deque<Message> inbox;
    // Sum of the sizes of all messages in inbox; whoever adds or removes one has to adjust it.
    std::size_t inboxBytes = 0;

    int listenFd = -1;
    int discoveryFd = -1;
    WORD listenPort = 0;
    std::vector<std::unique_ptr<Connection>> joiners;

    // Set only when joining. It can point to a dead connection, so users check both the pointer
    // and dead.
    std::unique_ptr<Connection> host;
    HRESULT joinResult = DP_OK;
    TimePoint joinDeadline;
    // Holds the name from browsing at first, then the one in the welcome. Open copies it to
    // sessionName once the join has succeeded.
    std::string joinedName;
    DWORD nextRequest = 0;
    std::map<DWORD, std::shared_ptr<PendingCreate>> creates;

    // Sessions seen by either kind of browse, by instance. It outlives Close, so a session can be
    // joined again without a new browse.
    std::map<std::string, SessionEntry> cache;
    int asyncFd = -1;
    std::vector<sockaddr_in> asyncTargets;
    GUID asyncApplication{};
    DWORD asyncInterval = 2000;
    DWORD asyncNonce = 0;
    int asyncReplies = 0;
    TimePoint asyncSince, asyncNextSend;
};

// Stateless: it only offers the address builder and walker through the lobby interface, and needs
// no lock.
class Lobby final : public ComRefCounted<IDirectPlayLobby3A> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirectPlayLobby3A) {
            *object = static_cast<IDirectPlayLobby3A*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* address,
                                  DWORD* size) override
    {
        return dplay::BuildAddress(elements, count, address, size);
    }
    HRESULT EnumAddress(LPDPENUMADDRESSCALLBACK callback, const void* address, DWORD size, void* context) override
    {
        return dplay::WalkAddress(callback, address, size, context);
    }
};

}  // namespace

// Creates the object for a class id and hands out the interface asked for. On failure *object is
// null.
HRESULT DirectPlayCreateInstance(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* created = nullptr;
    if (clsid == CLSID_DirectPlay)
        created = static_cast<IDirectPlay4A*>(new DirectPlay);
    else if (clsid == CLSID_DirectPlayLobby)
        created = static_cast<IDirectPlayLobby3A*>(new Lobby);
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    HRESULT hr = created->QueryInterface(iid, object);
    // Gives back the reference from creation. After a successful query the caller's reference
    // keeps the object alive; after a failed one this release destroys it.
    created->Release();
    return hr;
}
