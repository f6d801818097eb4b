// The DirectPlay subset the network library calls: client-server sessions on
// the TCP/IP provider (host, browse, join), players with receive events, a
// server player, guaranteed ordered sends, and the system messages "player
// created", "player destroyed" and "session lost". It is our own session
// layer: sessions are found by UDP (broadcast or unicast), each joiner keeps
// one TCP connection to the host, and a keep-alive notices a vanished peer.
// The wire protocol is in docs/network-protocol.md.
#pragma once

#include <platform/api.h>
#include <platform/com.h>
#include <platform/types.h>

using DPID = DWORD;
constexpr DPID DPID_SYSMSG = 0;
constexpr DPID DPID_ALLPLAYERS = 0;
constexpr DPID DPID_SERVERPLAYER = 1;
constexpr DPID DPID_UNKNOWN = 0xFFFFFFFF;

// --- result codes
constexpr HRESULT DP_OK = S_OK;
constexpr HRESULT DPERR_ALREADYINITIALIZED = MakeHResult(0x88770005);
constexpr HRESULT DPERR_ACCESSDENIED = MakeHResult(0x8877000A);
constexpr HRESULT DPERR_BUFFERTOOSMALL = MakeHResult(0x8877001E);
constexpr HRESULT DPERR_CANTADDPLAYER = MakeHResult(0x88770028);
constexpr HRESULT DPERR_CANTCREATEPLAYER = MakeHResult(0x8877003C);
constexpr HRESULT DPERR_INVALIDFLAGS = MakeHResult(0x88770078);
constexpr HRESULT DPERR_INVALIDOBJECT = MakeHResult(0x88770082);
constexpr HRESULT DPERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DPERR_INVALIDPLAYER = MakeHResult(0x88770096);
constexpr HRESULT DPERR_INVALIDGROUP = MakeHResult(0x8877009B);
constexpr HRESULT DPERR_NOCONNECTION = MakeHResult(0x887700AA);
constexpr HRESULT DPERR_NOMESSAGES = MakeHResult(0x887700BE);
constexpr HRESULT DPERR_NOSESSIONS = MakeHResult(0x887700DC);
constexpr HRESULT DPERR_SENDTOOBIG = MakeHResult(0x887700E6);
constexpr HRESULT DPERR_TIMEOUT = MakeHResult(0x887700F0);
constexpr HRESULT DPERR_UNAVAILABLE = MakeHResult(0x887700FA);
constexpr HRESULT DPERR_CANNOTCREATESERVER = MakeHResult(0x88770122);
constexpr HRESULT DPERR_SESSIONLOST = MakeHResult(0x88770136);
constexpr HRESULT DPERR_UNINITIALIZED = MakeHResult(0x88770140);
constexpr HRESULT DPERR_NONEWPLAYERS = MakeHResult(0x8877014A);
constexpr HRESULT DPERR_CONNECTING = MakeHResult(0x8877015E);

// --- flags
constexpr DWORD DPSESSION_NEWPLAYERSDISABLED = 0x1;
constexpr DWORD DPSESSION_JOINDISABLED = 0x20;
constexpr DWORD DPSESSION_KEEPALIVE = 0x40;
constexpr DWORD DPSESSION_CLIENTSERVER = 0x1000;
constexpr DWORD DPSESSION_DIRECTPLAYPROTOCOL = 0x2000;

constexpr DWORD DPOPEN_JOIN = 0x1;
constexpr DWORD DPOPEN_CREATE = 0x2;
constexpr DWORD DPOPEN_RETURNSTATUS = 0x80;

constexpr DWORD DPENUMSESSIONS_AVAILABLE = 0x1;
constexpr DWORD DPENUMSESSIONS_ALL = 0x2;
constexpr DWORD DPENUMSESSIONS_ASYNC = 0x10;
constexpr DWORD DPENUMSESSIONS_STOPASYNC = 0x20;
constexpr DWORD DPENUMSESSIONS_RETURNSTATUS = 0x80;
constexpr DWORD DPESC_TIMEDOUT = 0x1;

constexpr DWORD DPCONNECTION_DIRECTPLAY = 0x1;
constexpr DWORD DPGETCAPS_GUARANTEED = 0x1;

constexpr DWORD DPPLAYER_SERVERPLAYER = 0x100;
constexpr DWORD DPPLAYER_SPECTATOR = 0x200;
constexpr DWORD DPPLAYER_LOCAL = 0x8;

constexpr DWORD DPSEND_GUARANTEED = 0x1;
constexpr DWORD DPSEND_ASYNC = 0x200;
constexpr DWORD DPSEND_NOSENDCOMPLETEMSG = 0x400;

constexpr DWORD DPRECEIVE_ALL = 0x1;
constexpr DWORD DPRECEIVE_TOPLAYER = 0x2;
constexpr DWORD DPRECEIVE_FROMPLAYER = 0x4;
constexpr DWORD DPRECEIVE_PEEK = 0x8;

// --- system messages (from DPID_SYSMSG); the first DWORD is the type
constexpr DWORD DPSYS_CREATEPLAYERORGROUP = 0x0003;
constexpr DWORD DPSYS_DESTROYPLAYERORGROUP = 0x0005;
constexpr DWORD DPSYS_SESSIONLOST = 0x0031;
constexpr DWORD DPPLAYERTYPE_GROUP = 0;
constexpr DWORD DPPLAYERTYPE_PLAYER = 1;

// --- identifiers
constexpr GUID CLSID_DirectPlay = {0xD1EB6D20, 0x8923, 0x11D0, {0x9D, 0x97, 0x00, 0xA0, 0xC9, 0x0A, 0x43, 0xCB}};
constexpr GUID CLSID_DirectPlayLobby = {0x2FE8F810, 0xB2A5, 0x11D0, {0xA7, 0x87, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
constexpr IID IID_IDirectPlay4A = {0x0AB1C531, 0x4745, 0x11D1, {0xA7, 0xA1, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
constexpr IID IID_IDirectPlayLobby3A = {0x2DB72491, 0x652C, 0x11D1, {0xA7, 0xA8, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
constexpr GUID DPSPGUID_TCPIP = {0x36E95EE0, 0x8577, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82}};
constexpr GUID DPSPGUID_IPX = {0x685BC400, 0x9D2C, 0x11CF, {0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3}};
constexpr GUID DPAID_TotalSize = {0x1318F560, 0x912C, 0x11D0, {0x9D, 0xAA, 0x00, 0xA0, 0xC9, 0x0A, 0x43, 0xCB}};
constexpr GUID DPAID_ServiceProvider = {0x07D916C0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
constexpr GUID DPAID_INet = {0xC4A54DA0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
constexpr GUID DPAID_INetPort = {0xE4524541, 0x8EA5, 0x11D1, {0x8A, 0x96, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};

// A 32-bit reference to a text. The session description keeps its 80 bytes on
// a 64-bit build, so its two text fields cannot hold addresses; they hold one
// of these (0 is no text). A reference made by DPTextMake lives until
// DPTextFree; one the layer hands to a callback lives during the callback.
using DPTEXT = DWORD;
PLATFORM_API DPTEXT DPTextMake(const char* text);
PLATFORM_API const char* DPTextGet(DPTEXT text);  // "" for 0 or an unknown reference
PLATFORM_API void DPTextFree(DPTEXT text);

#pragma pack(push, 4)
struct DPSESSIONDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers;  // 0: no limit
    DWORD dwCurrentPlayers;
    DPTEXT lpszSessionNameA;
    DPTEXT lpszPasswordA;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwUser1;
    DWORD dwUser2;
    DWORD dwUser3;
    DWORD dwUser4;
};
#pragma pack(pop)
static_assert(sizeof(DPSESSIONDESC2) == 80);

struct DPNAME {
    DWORD dwSize;
    DWORD dwFlags;
    const char* lpszShortNameA;
    const char* lpszLongNameA;
};

struct DPCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxBufferSize;
    DWORD dwMaxQueueSize;
    DWORD dwMaxPlayers;
    DWORD dwHundredBaud;
    DWORD dwLatency;
    DWORD dwMaxLocalPlayers;
    DWORD dwHeaderLength;
    DWORD dwTimeout;
};

struct DPCOMPOUNDADDRESSELEMENT {
    GUID guidDataType;
    DWORD dwDataSize;
    const void* lpData;
};

struct DPMSG_GENERIC {
    DWORD dwType;
};

struct DPMSG_CREATEPLAYERORGROUP {
    DWORD dwType;
    DWORD dwPlayerType;
    DPID dpId;
    DWORD dwCurrentPlayers;
    void* lpData;
    DWORD dwDataSize;
    DPNAME dpnName;
    DPID dpIdParent;
    DWORD dwFlags;
};

struct DPMSG_DESTROYPLAYERORGROUP {
    DWORD dwType;
    DWORD dwPlayerType;
    DPID dpId;
    void* lpLocalData;
    DWORD dwLocalDataSize;
    void* lpRemoteData;
    DWORD dwRemoteDataSize;
    DPNAME dpnName;
    DPID dpIdParent;
    DWORD dwFlags;
};

struct DPMSG_SESSIONLOST {
    DWORD dwType;
};

// Callbacks return TRUE to go on. For EnumSessions a TRUE answer to the
// DPESC_TIMEDOUT call waits for another time-out period.
using LPDPENUMSESSIONSCALLBACK2 = BOOL (*)(const DPSESSIONDESC2* session, DWORD* timeout, DWORD flags,
                                           void* context);
using LPDPENUMCONNECTIONSCALLBACK = BOOL (*)(const GUID* serviceProvider, void* connection, DWORD size,
                                             const DPNAME* name, DWORD flags, void* context);
using LPDPENUMADDRESSCALLBACK = BOOL (*)(REFGUID dataType, DWORD size, const void* data, void* context);

struct IDirectPlay4A : IUnknown {
    virtual HRESULT EnumConnections(const GUID* application, LPDPENUMCONNECTIONSCALLBACK callback,
                                    void* context, DWORD flags) = 0;
    // The address is a compound address with the TCP/IP provider and an
    // INet text: "" browses the local networks, else one host name or
    // dotted address, optionally with ":port" for the discovery port.
    virtual HRESULT InitializeConnection(const void* connection, DWORD flags) = 0;
    virtual HRESULT GetCaps(DPCAPS* caps, DWORD flags) = 0;
    virtual HRESULT EnumSessions(DPSESSIONDESC2* session, DWORD timeout, LPDPENUMSESSIONSCALLBACK2 callback,
                                 void* context, DWORD flags) = 0;
    virtual HRESULT Open(DPSESSIONDESC2* session, DWORD flags) = 0;
    virtual HRESULT CreatePlayer(DPID* id, DPNAME* name, HANDLE event, void* data, DWORD dataSize,
                                 DWORD flags) = 0;
    virtual HRESULT GetPlayerAddress(DPID id, void* address, DWORD* size) = 0;
    virtual HRESULT SendEx(DPID from, DPID to, DWORD flags, const void* data, DWORD size, DWORD priority,
                           DWORD timeout, void* context, DWORD* messageId) = 0;
    // from is the player the transport received the message from (never
    // a value the sender wrote), DPID_SYSMSG for system messages.
    virtual HRESULT Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size) = 0;
    virtual HRESULT DeletePlayerFromGroup(DPID group, DPID player) = 0;
    virtual HRESULT DestroyPlayer(DPID id) = 0;
    virtual HRESULT Close() = 0;
};

struct IDirectPlayLobby3A : IUnknown {
    // With address null (or *size too small) only *size is set and
    // DPERR_BUFFERTOOSMALL returned.
    virtual HRESULT CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count,
                                          void* address, DWORD* size) = 0;
    virtual HRESULT EnumAddress(LPDPENUMADDRESSCALLBACK callback, const void* address, DWORD size,
                                void* context) = 0;
};

// DirectPlay's class (CLSID_DirectPlay, IID_IDirectPlay4A) or the lobby's
// (CLSID_DirectPlayLobby, IID_IDirectPlayLobby3A), in-process.
PLATFORM_API HRESULT DirectPlayCreateInstance(REFCLSID clsid, REFIID iid, void** object);

// --- settings of the session layer, process-wide. Each also has an
// environment variable, read when the first object is created.
// KELVOR_DPLAY_PORT: the UDP port hosts answer enumerations on (default 28800).
PLATFORM_API void DirectPlaySetDiscoveryPort(WORD port);
PLATFORM_API WORD DirectPlayDiscoveryPort();
// KELVOR_DPLAY_BROADCAST: comma-separated addresses a browse ("" INet) asks
// instead of the broadcast addresses of the local networks.
PLATFORM_API void DirectPlaySetBrowseTargets(const char* addresses);
// KELVOR_DPLAY_BIND: the local address hosts listen on (default every one).
PLATFORM_API void DirectPlaySetBindAddress(const char* address);
// Keep-alive: a ping after intervalMs without traffic; a peer silent for
// timeoutMs is gone. Defaults 1000 and 8000.
PLATFORM_API void DirectPlaySetKeepAlive(DWORD intervalMs, DWORD timeoutMs);
// Where the layer's log lines go (default: the debugger output).
using DirectPlayLogHandler = void (*)(const char* line);
PLATFORM_API void DirectPlaySetLogHandler(DirectPlayLogHandler handler);

// --- the wire readers, exported so that tests can feed them hostile bytes.
namespace dpwire {

// The largest user message a SendEx carries; larger ones get DPERR_SENDTOOBIG.
constexpr DWORD kMaxMessage = 65536;

enum class ReadResult { NeedMore, Message, Bad };

// Splits the TCP byte stream into messages {kind, body}. After Bad the
// reader stays bad: the connection is dropped.
class PLATFORM_API StreamReader {
public:
    StreamReader();
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    void Feed(const BYTE* bytes, std::size_t count);
    // On Message, kind and body (valid until the next call) are set.
    ReadResult Next(BYTE& kind, const BYTE*& body, std::size_t& size);
    const char* Error() const;
    std::size_t Buffered() const;

private:
    struct State;
    State* state;
};

// Checks a datagram; on true its kind is set (the body follows a 8-byte header).
PLATFORM_API bool ParseDatagram(const BYTE* bytes, std::size_t count, BYTE& kind, const char** error);

// Every TCP message body the layer understands, checked as the layer checks
// it; false with a reason for anything it would drop.
PLATFORM_API bool CheckStreamMessage(BYTE kind, const BYTE* body, std::size_t size, const char** error);

}  // namespace dpwire
