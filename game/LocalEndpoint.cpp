/*
 * Carries messages between endpoints of one process through queues of copied buffers. Each
 * endpoint enters the global list when constructed and leaves it when destroyed, and the session
 * list and lookups by id walk that list. Host or Connect sets the role and name, Send appends to
 * the peer's queue, and Receive takes from the endpoint's own.
 */
#include "game/LocalEndpoint.h"

#include "game/GameMessage.h"

#include <cstdlib>
#include <cstring>

CDynArray<CLocalEndpoint*> g_localEndpoints;

namespace {

std::uint32_t g_nextEndpointId = 1;

} // namespace

CLocalEndpoint::CLocalEndpoint() : id(g_nextEndpointId++)
{
    // When the counter wraps it skips 0, which session ids use for no endpoint.
    if (g_nextEndpointId == 0)
        g_nextEndpointId = 1;
    g_localEndpoints.Append(this);
}

CLocalEndpoint::~CLocalEndpoint()
{
    // Send allocates the buffers with malloc, so they are released with free and not delete.
    for (Buffer* b : queue)
        std::free(b);
    queue.count = 0;
    delete[] name;
    // No survivor may send into a destroyed endpoint: besides the peer, an
    // earlier joiner of a host that took a second one still points here.
    for (CLocalEndpoint* e : g_localEndpoints)
        if (e->peer == this)
            e->peer = nullptr;
    for (int i = 0; i < g_localEndpoints.count; ++i) {
        if (g_localEndpoints[i] == this) {
            g_localEndpoints.RemoveAt(i);
            g_localEndpoints.SetCount(g_localEndpoints.count);
            break;
        }
    }
}

bool CLocalEndpoint::Host(const char* newName)
{
    delete[] name;
    name = CopyText(newName);
    hosting = true;
    return true;
}

bool CLocalEndpoint::Connect(const char* newName, CLocalEndpoint* host)
{
    delete[] name;
    name = CopyText(newName);
    peer = host;
    // A later joiner replaces the earlier one here, so the host's sends go to the newest.
    if (host)
        host->peer = this;
    hosting = false;
    return true;
}

bool CLocalEndpoint::GetEndpoint(int index, LocalEndpointInfo& info)
{
    if (index < 0 || index >= g_localEndpoints.count)
        return false;
    CLocalEndpoint* e = g_localEndpoints[index];
    info = {e->name, e->hosting, e};
    return true;
}

CLocalEndpoint* CLocalEndpoint::FindEndpoint(std::uint32_t wanted)
{
    for (CLocalEndpoint* e : g_localEndpoints)
        if (e->id == wanted)
            return e;
    return nullptr;
}

const char* CLocalEndpoint::GetPeerName() const
{
    return peer ? peer->name : nullptr;
}

bool CLocalEndpoint::Send(const void* buffer, std::size_t size)
{
    // The host has no peer until a joiner connects: the buffer is dropped.
    if (!peer || (!buffer && size))
        return true;
    // The header offset plus the payload, with at least one payload byte even for an empty buffer.
    auto* b = static_cast<Buffer*>(std::malloc(offsetof(Buffer, bytes) + (size ? size : 1)));
    if (!b)
        return true;
    b->size = size;
    if (size)
        std::memcpy(b->bytes, buffer, size);
    // The peer now owns the buffer and frees it in Receive or in its destructor.
    peer->queue.Append(b);
    return true;
}

bool CLocalEndpoint::Receive(void* destination, std::size_t capacity, std::size_t* received)
{
    if (queue.count == 0)
        return false;
    Buffer* b = queue[0];
    queue.RemoveAt(0);
    std::size_t n = b->size;
    // A code-only message queued with 20 bytes is delivered as 4, since DecodeGameMessage rejects
    // extra bytes after such a code. The length test keeps the read inside the buffer.
    if (n >= 4 && IsCodeOnly(static_cast<std::int32_t>(GetU32(b->bytes))))
        n = 4;
    // Never more than the buffer holds, never more than the caller offered.
    if (n > capacity)
        n = capacity;
    if (n)
        std::memcpy(destination, b->bytes, n);
    if (received)
        *received = n;
    // The whole buffer goes, so bytes beyond capacity are lost and not kept for the next call.
    std::free(b);
    return true;
}

LocalSessionNode* BuildLocalSessionList()
{
    LocalSessionNode* head = nullptr;
    for (CLocalEndpoint* e : g_localEndpoints) {
        if (!e->hosting)
            continue;
        auto* node = new LocalSessionNode;
        node->id = SessionIdOf(e);
        if (e->name)
            CopyRecordText(node->name, sizeof node->name, e->name);
        node->next = head;
        head = node;
    }
    return head;
}

GUID SessionIdOf(const CLocalEndpoint* endpoint)
{
    GUID g{};
    g.Data1 = endpoint ? endpoint->id : 0;
    return g;
}

CLocalEndpoint* EndpointFromSessionId(const GUID& id)
{
    // An id of zero is what SessionIdOf gives for a null endpoint, so it maps back to null.
    return id.Data1 ? CLocalEndpoint::FindEndpoint(id.Data1) : nullptr;
}
