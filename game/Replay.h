// CReplay: every shot and answer of the current game (Fire, Miss, Hit from
// both sides, in the order they passed), kept in memory and acted out again
// on the same boards at a calm pace once a game on one machine is over. One
// object for the whole run, made by the application's loader.
#pragma once

#include "engine/DynArray.h"
#include "engine/Registrator.h"

struct ReplayEntry {
    std::int32_t side; // 0 own, 1 enemy
    std::int32_t code;
    std::int32_t a;
    std::int32_t b;
};
static_assert(sizeof(ReplayEntry) == 16);

class CReplay : public CFrameListener {
public:
    static constexpr float kEntryPause = 2.5f;
    static constexpr float kAfterFire = 0.5f;

    CReplay();
    ~CReplay() override;
    CReplay(const CReplay&) = delete;
    CReplay& operator=(const CReplay&) = delete;

    void RecordOwn(int code, int a, int b);
    void RecordEnemy(int code, int a, int b);
    void Reset();
    void Start();
    void OnFrame() override;
    bool PlayNext();
    void Dump() const;

    bool IsPlaying() const { return playing != 0; }
    int EntryCount() const { return entries.count; }
    const ReplayEntry& EntryAt(int i) const { return entries[i]; }

private:
    void Record(int side, int code, int a, int b);

    CDynArray<ReplayEntry> entries;
    std::uint8_t playing = 0;
    float timer = 0.0f;
    int index = -1;
    int enemyTargetX = 0, enemyTargetY = 0;
    int ownTargetX = 0, ownTargetY = 0;
    std::uint8_t waiting = 0;
};

extern CReplay* pReplay;
