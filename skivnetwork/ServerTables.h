// The server role's two tables: up to 1024 players and 1024 groups of two
// competitors and any number of spectators. Plain data and pure operations;
// the network object that owns them uses them on its dispatch thread only.
#pragma once

#include "skivnetwork/NetMessage.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int kTableRows = 1024;
constexpr std::uint32_t kGroupCompetitors = 2;

// One row of the group table: the group, whether its game runs, the last
// skivSetState payload a member sent.
struct GroupRecord {
    std::uint32_t id = 0xFFFFFFFFu;
    std::uint32_t started = 0;
    std::uint32_t maxCompetitors = kGroupCompetitors;
    GroupInfo info{};
    std::vector<std::uint8_t> state;
};

inline GroupRecord EmptyGroupRecord()
{
    return GroupRecord{};
}

// The word the server's log lines use for a player's kind.
inline const char* RoleWord(std::uint32_t kind)
{
    return kind == kPlayerCompetitor ? "player" : kind == kPlayerSpectator ? "spectator" : "server";
}

class CServerTables {
public:
    std::array<PlayerRecord, kTableRows> players;
    int playerCount = 0;
    std::array<GroupRecord, kTableRows> groups;
    int groupCount = 0;

    CServerTables()
    {
        players.fill(EmptyPlayerRecord());
    }

    PlayerRecord* FindPlayer(std::uint32_t id)
    {
        for (int i = 0; i < playerCount; ++i)
            if (players[i].id == id)
                return &players[i];
        return nullptr;
    }

    GroupRecord* FindGroup(std::uint32_t id)
    {
        for (int i = 0; i < groupCount; ++i)
            if (groups[i].id == id)
                return &groups[i];
        return nullptr;
    }

    int CountCompetitors(std::uint32_t group) const
    {
        int n = 0;
        for (int i = 0; i < playerCount; ++i)
            if (players[i].group == group && players[i].kind == kPlayerCompetitor)
                ++n;
        return n;
    }

    // False when the table had no room (the player was not added).
    bool AddPlayer(const PlayerRecord& record)
    {
        if (playerCount > kTableRows - 1)
            return false;
        if (PlayerRecord* same = FindPlayer(record.id)) {
            *same = record;
            return true;
        }
        players[playerCount++] = record;
        GroupRecord g;
        g.id = record.group;
        AddGroup(g);
        return true;
    }

    void AddGroup(const GroupRecord& group)
    {
        if (groupCount >= kTableRows || FindGroup(group.id))
            return;
        groups[groupCount++] = group;
    }

    void RemovePlayer(std::uint32_t id)
    {
        for (int i = 0; i < playerCount; ++i) {
            if (players[i].id != id)
                continue;
            std::uint32_t group = players[i].group;
            for (int j = i; j + 1 < playerCount; ++j)
                players[j] = players[j + 1];
            players[--playerCount] = EmptyPlayerRecord();
            bool used = false;
            for (int j = 0; j < playerCount && !used; ++j)
                used = players[j].group == group;
            if (!used)
                RemoveGroup(group);
            return;
        }
    }

    void RemoveGroup(std::uint32_t id)
    {
        for (int i = 0; i < groupCount; ++i) {
            if (groups[i].id != id)
                continue;
            for (int j = i; j + 1 < groupCount; ++j)
                groups[j] = std::move(groups[j + 1]);
            groups[--groupCount] = EmptyGroupRecord();
            return;
        }
    }
};
