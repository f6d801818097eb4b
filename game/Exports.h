// The plain functions the game program exports by name, for the menu library
// and any other module loaded into its process. They forward to the program's
// global objects and run on the game's thread; they check nothing, since they
// are called only while those objects exist.
#pragma once

#include "engine/Export.h"

#include <platform/ddraw.h>
#include <platform/gdi.h>
#include <platform/types.h>

#include <cstdint>

struct SessionNode;

extern "C" {
KELVOR_EXPORT int _net_bConnected();
KELVOR_EXPORT int _net_bHost();
KELVOR_EXPORT const char* _net_psProtocolName();
KELVOR_EXPORT bool _net_SelectProtocol(int kind);
KELVOR_EXPORT bool _net_ApplyProtocol();
KELVOR_EXPORT int _net_EnumSessions(SessionNode** head);
KELVOR_EXPORT HRESULT _net_RefreshSessions(SessionNode** head);
KELVOR_EXPORT bool _net_Create(char* name);
KELVOR_EXPORT bool _net_Join(char* name, GUID session, char* address);
KELVOR_EXPORT void _net_Disconnect();
KELVOR_EXPORT void _OnFrame();
KELVOR_EXPORT void _Msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
KELVOR_EXPORT IDirectDrawSurface7* _GetBackBuffer();
// The bitmap of menu background picture `index` (0..5) behind the handle that
// byte 862 of the settings record carries: a 64-bit address does not fit
// there. Null for a stale handle or an index out of range.
KELVOR_EXPORT HBITMAP _GetMenuBackground(std::uint32_t pictures, int index);
}

// Referenced by the program entry so that the linker keeps the exports.
void KeepExports();
