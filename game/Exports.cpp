/*
 * Passes calls from modules in the process on to the program's global objects. The _net_ functions
 * go to pGlobalSession without testing it, so the session must exist before the first of them is
 * called, whereas the sound and picture functions tolerate a missing object. Among the _net_
 * functions only _net_Disconnect adds work of its own: it first ends whatever plays on this
 * machine.
 */
#include "game/Exports.h"

#include "engine/BitmapImage.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "game/Application.h"
#include "game/Computer.h"
#include "game/Demo.h"
#include "game/HandleTable.h"
#include "game/MenuPictures.h"
#include "game/NetworkSession.h"

#include <cstdarg>
#include <cstdio>

int _net_bConnected()
{
    return pGlobalSession->bConnected;
}

int _net_bHost()
{
    return pGlobalSession->bHost;
}

const char* _net_psProtocolName()
{
    return pGlobalSession->psProtocolName;
}

bool _net_SelectProtocol(int kind)
{
    return pGlobalSession->SelectProtocol(kind);
}

bool _net_ApplyProtocol()
{
    return pGlobalSession->ApplyProtocol();
}

int _net_EnumSessions(SessionNode** head)
{
    return pGlobalSession->EnumSessions(head);
}

HRESULT _net_RefreshSessions(SessionNode** head)
{
    return pGlobalSession->RefreshSessions(head);
}

bool _net_Create(char* name)
{
    return pGlobalSession->Create(name);
}

bool _net_Join(char* name, GUID session, char* address)
{
    return pGlobalSession->Join(name, session, address);
}

void _net_Disconnect()
{
    // The demo and the computer opponent are stopped before the session closes, so neither is left
    // playing without one. Clearing the pointer keeps a second call from deleting the demo twice.
    if (pApplication && pApplication->pDemo) {
        delete pApplication->pDemo;
        pApplication->pDemo = nullptr;
    }
    StopComputerGame();
    pGlobalSession->Disconnect();
}

void _OnFrame()
{
    if (pApplication && pApplication->pSoundManager)
        pApplication->pSoundManager->OnFrame();
}

void _Msg(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogLine(line);
}

IDirectDrawSurface7* _GetBackBuffer()
{
    return pBackBuffer;
}

HBITMAP _GetMenuBackground(std::uint32_t pictures, int index)
{
    auto* array = static_cast<CBitmapImage* const*>(HandleTarget(pictures));
    // An empty slot gives null too; otherwise the caller gets the picture's own bitmap, not a
    // copy.
    if (!array || index < 0 || index >= CMenuPictures::kCount || !array[index])
        return nullptr;
    return array[index]->bitmap;
}

void KeepExports()
{
    // Taking the addresses is enough for the linker to keep this file.
    static void* const kExports[] = {
        reinterpret_cast<void*>(&_net_bConnected), reinterpret_cast<void*>(&_OnFrame),
        reinterpret_cast<void*>(&_Msg), reinterpret_cast<void*>(&_GetBackBuffer),
        reinterpret_cast<void*>(&_GetMenuBackground)};
    (void)kExports;
}
