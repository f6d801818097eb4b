// CLocalEndpoint: the in-process transport of one-machine games. Each
// session of connection kind dpLOCAL owns one; a joining endpoint and its host
// are linked as peers, and Send copies a wire buffer into the peer's queue,
// which the peer's session polls once per frame. Game thread only, no locks.
#pragma once

#include "engine/DynArray.h"

#include <platform/types.h>

#include <cstddef>
#include <cstdint>

class CLocalEndpoint;

struct LocalEndpointInfo {
    const char* name; // the endpoint's own name, not a copy
    bool hosting;
    CLocalEndpoint* endpoint;
};

// One hosting endpoint in a loopback session list. The identifier's first 4
// bytes hold the endpoint's id (an address does not fit); the other bytes
// mean nothing. Deleting a node deletes the rest of its list.
struct LocalSessionNode {
    GUID id{};
    char name[256]{};
    LocalSessionNode* next = nullptr;

    LocalSessionNode() = default;
    LocalSessionNode(const LocalSessionNode&) = delete;
    LocalSessionNode& operator=(const LocalSessionNode&) = delete;
    ~LocalSessionNode() { delete next; }
};

class CLocalEndpoint {
public:
    // One queued buffer: its size, then its bytes.
    struct Buffer {
        std::size_t size;
        std::uint8_t bytes[1];
    };

    char* name = nullptr;
    CDynArray<Buffer*> queue;
    bool hosting = false;
    CLocalEndpoint* peer = nullptr;
    std::uint32_t id; // unique while the process runs; never 0

    CLocalEndpoint();
    CLocalEndpoint(const CLocalEndpoint&) = delete;
    CLocalEndpoint& operator=(const CLocalEndpoint&) = delete;
    ~CLocalEndpoint();

    bool Host(const char* name);
    bool Connect(const char* name, CLocalEndpoint* host);
    static bool GetEndpoint(int index, LocalEndpointInfo& info);
    // The live endpoint with this id, or null.
    static CLocalEndpoint* FindEndpoint(std::uint32_t id);
    // The peer's name; null without a peer.
    const char* GetPeerName() const;
    bool Send(const void* buffer, std::size_t size);
    // The oldest buffer: 4 bytes when its first word is a code-only code, else
    // as much of it as fits in capacity. received (when given) gets the count.
    bool Receive(void* destination, std::size_t capacity, std::size_t* received = nullptr);
};

// Every live endpoint, oldest first.
extern CDynArray<CLocalEndpoint*> g_localEndpoints;

// The session list of every hosting endpoint, the last one first.
LocalSessionNode* BuildLocalSessionList();
// The endpoint a node's identifier names, when it still lives.
CLocalEndpoint* EndpointFromSessionId(const GUID& id);
GUID SessionIdOf(const CLocalEndpoint* endpoint);
